#pragma once

#include "platform/DeviceContext.h"

namespace kestrova {

// Where a print run's pages go: a printer, print preview, a PDF file, or a
// recording in tests. Pages are started one after the other and drawn in
// page units through the device context each start answers.
class PrintSurface {
 public:
  virtual ~PrintSurface() = default;
  // Starts the document's next page (the first one, or a new sheet after
  // the last) and answers where to draw it.
  virtual DeviceContext& StartPage() = 0;
  // Ends the document early: the page under way and every later one are
  // left out. Pages already finished stay, since neither a printer queue
  // nor a PDF file can take them back.
  virtual void Abort() = 0;
  // The device has refused a page; the run ends.
  virtual bool Failed() const = 0;
};

}  // namespace kestrova
