/*
 * Turns result codes and refused offers into the sentences of a download's second line. Most are
 * built by Joined as what happened, a colon and what to do; the system's own words or the bare
 * code fill in where there is no fixed sentence.
 */
#include "download/DownloadReasons.h"

#include <cstring>

#include "comlink/FileEngine.h"
#include "comlink/FileTransfer.h"
#include "comlink/LinkErrors.h"
#include "download/QuilletReceive.h"
#include "platform/Printf.h"
#include "platform/TextEncoding.h"

namespace kestrova {
namespace {

// Follows a first piece of advice that ends in a comma and a space.
constexpr const char* kAgain = "then choose Download again";
// Offered names are shown in full up to this length, and this many of them.
constexpr std::size_t kNameShown = 40;
constexpr std::size_t kNamesShown = 5;

std::string Joined(const std::string& what, const std::string& todo) {
  return what + ": " + todo;
}

// A name as the user can read it: UTF-8, control bytes written as \xNN,
// cut when long.
std::string Shown(const std::string& name) {
  std::string safe;
  // Cut before escaping and conversion, while one byte is still one character, so no UTF-8
  // sequence is split. Escapes can make the result longer than 40 characters.
  for (const char c : name.substr(0, kNameShown)) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    safe += byte < 0x20 || byte == 0x7F ? Printf("\\x%02X", byte) : std::string(1, c);
  }
  // A name of 41 bytes shows 40 and then dots inside the closing quote.
  return "\"" + Cp1252ToUtf8(safe) + (name.size() > kNameShown ? "...\"" : "\"");
}

}  // namespace

std::string PortReason(int code, const std::string& device, const std::string& systemReason) {
  // The system's words take precedence; the text for the code is used only when there are none.
  std::string what = systemReason;
  if (what.empty()) what = LinkErrorText(code);
  if (!device.empty()) what = device + ": " + what;
  switch (code) {
    case linkerr::kPortNotAvailable:
      return Joined(what, "check the port setting or the Serial Devices dialog");
    case linkerr::kPortInUse:
      return Joined(what, std::string("wait until its other transfer has ended, ") + kAgain);
    default:
      return what;
  }
}

std::string ReceiveReason(int code, bool senderHeard) {
  // Codes from several sets share this switch, so their values must stay distinct: duplicate case
  // labels do not compile.
  switch (code) {
    case xfer::kErrorLimit:
      // The same code covers two situations: a logger that was never heard, and a line that failed
      // after it had been.
      if (!senderHeard) {
        return Joined("no answer from the data logger within 10 s",
                      std::string("start the transfer on the logger, ") + kAgain);
      }
      return Joined("too many errors on the line", std::string("check the cable, ") + kAgain);
    case xfer::kCancelled:
      return Joined("the sender cancelled", std::string("start the transfer on the logger again, ") + kAgain);
    case QuilletReceive::kCancelledByUser:
      return "the download was cancelled";
    case linkerr::kNoByte:
      return Joined("the data logger stopped sending", std::string("check the cable, ") + kAgain);
    case xfer::kWriteCharTimeout:
    case xfer::kWriteBufferTimeout:
      return Joined("the line stopped taking bytes", std::string("check the cable and the port setting, ") + kAgain);
    case xfer::kCarrierLost:
      return Joined("the carrier was lost", std::string("check the cable, ") + kAgain);
    case xfer::kMalformed:
    case xfer::kWrongFrame:
      return Joined("the data logger's frames could not be read", std::string("check the cable, ") + kAgain);
    case xfer::kNoBuffer:
    case xfer::kNoEngine:
    case fileerr::kNoMemory:
      return Joined("the program ran out of memory", std::string("close other programs, ") + kAgain);
    case xfer::kOpenFailed:
    case xfer::kShortDiskWrite:
    case fileerr::kAlreadyOpen:
    case fileerr::kOpenFailed:
    case fileerr::kCloseFailed:
    case fileerr::kNotOpen:
    case fileerr::kSeekFailed:
    case fileerr::kTellFailed:
      return Joined("a received file could not be written into the download folder",
                    std::string("check its free space and permissions, ") + kAgain);
    default:
      // A code without a sentence of its own is put into the text, so it can still be told apart.
      return Joined(Printf("the transfer failed with code %d", code), "choose Download again");
  }
}

std::string OutputFileReason(const std::string& path, int error, bool writing) {
  // The callers pass a negative errno, which strerror needs positive: -EACCES becomes EACCES.
  const std::string system = std::strerror(-error);
  if (!writing) {
    return Joined(path + " could not be created (" + system + ")", "check that the download folder can be written");
  }
  return Joined(path + " could not be written (" + system + ")",
                std::string("check the free space of the download folder, ") + kAgain);
}

std::string RefusedOfferText(const TransferStatus::RefusedOffer& offer) {
  return Shown(offer.name) + " (" + offer.reason + ")";
}

std::string RefusedNamesText(const std::vector<TransferStatus::RefusedOffer>& offers) {
  if (offers.empty()) return {};
  std::string list;
  // Seven offers list five names and then " and 2 more"; exactly five get no such ending.
  for (std::size_t i = 0; i < offers.size() && i < kNamesShown; ++i) {
    list += (i == 0 ? "" : ", ") + RefusedOfferText(offers[i]);
  }
  if (offers.size() > kNamesShown) list += Printf(" and %zu more", offers.size() - kNamesShown);
  // Only the opening words depend on the count, which is at least one here.
  return (offers.size() == 1 ? "the logger offered a file that was not taken: "
                             : "the logger offered files that were not taken: ") +
         list;
}

std::string NoValidReplyHint(int seconds) {
  return Joined(Printf("no valid reply from the equipment for over %d s", seconds),
                "check the cable, the port setting and that the equipment is switched on");
}

}  // namespace kestrova
