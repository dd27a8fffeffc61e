#pragma once

#include <string>
#include <vector>

#include "comlink/FileTransfer.h"

namespace kestrova {

// The second line under a download's status text: what happened, then,
// after a colon, what to do. The status text itself stays as the download
// has always said it ("Zmodem download error (-908)"); these words are the
// one place where its codes become sentences, for the desktop dialog and
// the command line alike. All texts are UTF-8.

// The port could not be opened or set up: `code` is the link code,
// `device` the device the port stands for, `systemReason` the system's
// own words when there were any.
std::string PortReason(int code, const std::string& device, const std::string& systemReason);

// The data logger's receive ended with `code` (not 0). `senderHeard`:
// whether the logger sent anything at all.
std::string ReceiveReason(int code, bool senderHeard);

// "data.qn" could not be created (writing false) or written: `error` is a
// negative errno value.
std::string OutputFileReason(const std::string& path, int error, bool writing);

// One offer the receiver refused, in UTF-8: its name as offered, shown
// safely and cut when long, then why.
std::string RefusedOfferText(const TransferStatus::RefusedOffer& offer);
// The offers the logger made that the receiver refused: empty when there
// were none.
std::string RefusedNamesText(const std::vector<TransferStatus::RefusedOffer>& offers);

// The request-protocol equipment has not given a valid reply for a while.
std::string NoValidReplyHint(int seconds);

}  // namespace kestrova
