#pragma once

#include <string>

namespace kestrova {

// Status codes of the serial link: negative, 0 meaning success. The
// download shows them as numbers, so the values are fixed.
namespace linkerr {
inline constexpr int kGeneral = -801;  // also every system error without an entry below
inline constexpr int kNoByte = -802;   // no byte available / read time-out
inline constexpr int kNotSupported = -803;
inline constexpr int kShortWrite = -805;  // a write queued fewer bytes than asked
inline constexpr int kBreakFailed = -827;
inline constexpr int kPortNotAvailable = -828;  // bad port, hardware missing, not open
inline constexpr int kCloseFailed = -829;
inline constexpr int kRxFlowUnknown = -830;
inline constexpr int kTxFlowUnknown = -832;
inline constexpr int kOutOfMemory = -836;
inline constexpr int kPortInUse = -838;  // held by another port object of this program
inline constexpr int kBadBaud = -839;
inline constexpr int kBadParity = -840;
inline constexpr int kBadStopBits = -841;
inline constexpr int kBadDataBits = -842;
}  // namespace linkerr

// A short English text for a link code, for the command line and logs.
std::string LinkErrorText(int code);

}  // namespace kestrova
