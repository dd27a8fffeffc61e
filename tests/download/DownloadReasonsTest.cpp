// The second lines of a download's failures: what happened, then what to
// do, for each kind of code.
#include "download/DownloadReasons.h"

#include <gtest/gtest.h>

#include "comlink/FileEngine.h"
#include "comlink/FileTransfer.h"
#include "comlink/LinkErrors.h"

namespace kestrova {
namespace {

// Pins the exact wording of the texts shown when a download fails. Each function turns its
// arguments, such as a code, a path or a list of refused offers, into one line of text, so the
// tests need no port, file or transfer. Most of the expected lines give the cause, then a colon
// and the step the user can take; the refused offers are only listed with their reasons.
TEST(DownloadReasons, ReceiveCodes) {
  struct Case {
    int code;
    // Chooses between the two texts of kErrorLimit: false gives the missing answer within 10 s,
    // true the errors on the line. The other codes are tried with true alone.
    bool heard;
    std::string text;
  };
  // Three codes, kOpenFailed, kShortDiskWrite and kSeekFailed, share one text, since the user's
  // remedy is the same. The unknown code -999 takes the fallback, which prints the number itself.
  const std::vector<Case> cases = {
      {xfer::kErrorLimit, false,
       "no answer from the data logger within 10 s: start the transfer on the logger, then choose Download again"},
      {xfer::kErrorLimit, true, "too many errors on the line: check the cable, then choose Download again"},
      {xfer::kCancelled, true,
       "the sender cancelled: start the transfer on the logger again, then choose Download again"},
      {-1, true, "the download was cancelled"},
      {linkerr::kNoByte, true, "the data logger stopped sending: check the cable, then choose Download again"},
      {xfer::kWriteBufferTimeout, true,
       "the line stopped taking bytes: check the cable and the port setting, then choose Download again"},
      {xfer::kCarrierLost, true, "the carrier was lost: check the cable, then choose Download again"},
      {xfer::kOpenFailed, true,
       "a received file could not be written into the download folder: check its free space and permissions, then "
       "choose Download again"},
      {xfer::kShortDiskWrite, true,
       "a received file could not be written into the download folder: check its free space and permissions, then "
       "choose Download again"},
      {fileerr::kSeekFailed, true,
       "a received file could not be written into the download folder: check its free space and permissions, then "
       "choose Download again"},
      {xfer::kNoBuffer, true, "the program ran out of memory: close other programs, then choose Download again"},
      {-999, true, "the transfer failed with code -999: choose Download again"},
  };
  // The code is printed on a mismatch; both kErrorLimit rows print the same number, so the
  // compared texts tell them apart.
  for (const Case& c : cases) EXPECT_EQ(ReceiveReason(c.code, c.heard), c.text) << c.code;
}

TEST(DownloadReasons, PortCodes) {
  EXPECT_EQ(PortReason(linkerr::kPortNotAvailable, "/dev/ttyUSB3", "No such file or directory"),
            "/dev/ttyUSB3: No such file or directory: check the port setting or the Serial Devices dialog");
  // The line's name is the device already: not named twice.
  EXPECT_EQ(PortReason(linkerr::kPortNotAvailable, "", "No such file or directory"),
            "No such file or directory: check the port setting or the Serial Devices dialog");
  // With neither a device name nor a system message, a general sentence takes the place of the
  // cause, and the advice still follows.
  EXPECT_EQ(PortReason(linkerr::kPortNotAvailable, "", ""),
            "the port is not available: check the port setting or the Serial Devices dialog");
  // Other causes keep the system's own words (which say who may use the
  // device, when that is the cause).
  EXPECT_EQ(
      PortReason(linkerr::kGeneral, "/dev/ttyS0", "Permission denied (the group 'dialout' gives access to /dev/ttyS0)"),
      "/dev/ttyS0: Permission denied (the group 'dialout' gives access to /dev/ttyS0)");
}

TEST(DownloadReasons, OutputFile) {
  // The second argument is a negated errno value: -28 is ENOSPC on Linux, whose system text goes
  // into the brackets. The flag picks the verb and the advice: true means writing failed, false
  // that the file could not be created.
  EXPECT_EQ(OutputFileReason("/c/data.qn", -28, true),
            "/c/data.qn could not be written (No space left on device): check the free space of the download "
            "folder, then choose Download again");
  EXPECT_EQ(OutputFileReason("/c/data.qn", -13, false),
            "/c/data.qn could not be created (Permission denied): check that the download folder can be written");
}

// The long list below has seven offers: five are written out and 7 - 5 = 2 are only counted. The
// name of 50 characters keeps 40 before the dots, and the byte E9 becomes the two bytes C3 A9.
TEST(DownloadReasons, RefusedNames) {
  using Offer = TransferStatus::RefusedOffer;
  EXPECT_EQ(RefusedNamesText({}), "");
  // A single offer takes the singular wording, "a file that was", without a count.
  EXPECT_EQ(RefusedNamesText({Offer{"..", "the name of a folder, not of a file"}}),
            "the logger offered a file that was not taken: \"..\" (the name of a folder, not of a file)");
  // Control bytes are shown, Windows-1252 text comes out as UTF-8, long
  // names are cut, and the list ends after five.
  EXPECT_EQ(RefusedNamesText({Offer{std::string("a\x01\x7F", 3), "r1"}, Offer{"caf\xE9", "r2"},
                              Offer{std::string(50, 'x'), "r3"}, Offer{"1", "r4"}, Offer{"2", "r5"}, Offer{"3", "r6"},
                              Offer{"4", "r7"}}),
            "the logger offered files that were not taken: \"a\\x01\\x7F\" (r1), \"caf\xC3\xA9\" (r2), \"" +
                std::string(40, 'x') + "...\" (r3), \"1\" (r4), \"2\" (r5) and 2 more");
  // An empty name still gets its quotes, so the entry doesn't start with a bare reason.
  EXPECT_EQ(RefusedOfferText(Offer{"", "an empty name"}), "\"\" (an empty name)");
}

}  // namespace
}  // namespace kestrova
