/*
 * Turns the command line into an Options value or one error message. Table pairs option names with
 * setters, which store a value and return an empty string, or return the message that refuses it.
 * ParseOptions has WalkOptions run those setters on a single Options object, then checks the
 * combinations that no setter can judge alone.
 */
#include "quarn-sim/Options.h"

#include <charconv>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/OptionWalk.h"
#include "quarn-sim/FamilyFile.h"

namespace kestrova::quarnsim {
namespace {

using tools::ParseUnsigned;

using Option = tools::OptionEntry<Options>;
using tools::Quoted;

// Makes the setter shared by the "every Nth" options; the member pointer picks the FaultOptions
// field to fill. Zero is refused although the field uses it for "off", so a fault is turned off by
// leaving its option out.
std::function<std::string(Options&, std::string_view)> Every(std::string_view name,
                                                             std::uint32_t FaultOptions::*field) {
  // The capture copies the string_view, not its characters, so `name` must outlive the returned
  // function; the string literals passed in Table do.
  return [=](Options& options, std::string_view text) -> std::string {
    const auto every = ParseUnsigned(text, 0xFFFFFFFFu);
    if (!every || *every == 0) return std::string(name) + " takes a count from 1, not " + Quoted(text);
    options.faults.*field = static_cast<std::uint32_t>(*every);
    return "";
  };
}

// The flag after the name says whether the option takes a value; setters of options without one
// ignore their text argument.
std::vector<Option> Table() {
  return {
      tools::DeviceOption<Options>(),
      tools::BaudOption<Options>(),
      {"--data", true,
       [](Options& options, std::string_view text) -> std::string {
         // An empty name has to be refused here, because ParseOptions reads an empty dataFile as
         // "--data not given".
         if (text.empty()) return "--data takes a file";
         options.dataFile = text;
         return "";
       }},
      {"--family", true,
       [](Options& options, std::string_view text) -> std::string {
         // The names in this message are written out by hand, so a change to kFamilies needs one
         // here and in HelpText.
         if (!IsFamily(text)) return "--family takes \"QBX KE\", \"QBX YF\" or \"Zvk KE\", not " + Quoted(text);
         options.family = text;
         return "";
       }},
      {"--records", true,
       [](Options& options, std::string_view text) -> std::string {
         // Zero is accepted and builds a memory without joints. The limit also keeps the later
         // cast to int in range.
         const auto records = ParseUnsigned(text, kMaxRecords);
         if (!records)
           return "--records takes a count from 0 to " + std::to_string(kMaxRecords) + ", not " + Quoted(text);
         options.records = static_cast<int>(*records);
         return "";
       }},
      {"--bad-checksum-every", true, Every("--bad-checksum-every", &FaultOptions::badChecksumEvery)},
      {"--silent-every", true, Every("--silent-every", &FaultOptions::silentEvery)},
      {"--drop-byte-every", true, Every("--drop-byte-every", &FaultOptions::dropByteEvery)},
      {"--pieces", false,
       [](Options& options, std::string_view) -> std::string {
         options.faults.pieces = true;
         return "";
       }},
      {"--seed", true,
       [](Options& options, std::string_view text) -> std::string {
         // The whole 64-bit range is allowed, zero included.
         const auto seed = ParseUnsigned(text, UINT64_MAX);
         if (!seed) return "--seed takes an unsigned number, not " + Quoted(text);
         options.faults.seed = *seed;
         return "";
       }},
      {"--serve-again", false,
       [](Options& options, std::string_view) -> std::string {
         options.serveAgain = true;
         return "";
       }},
  };
}

// Leaves `options` empty, which is how main tells a failure from a result; it prints the error and
// exits with 2.
ParsedOptions Fail(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> args) {
  Options options;
  std::vector<std::string> given;
  if (std::string error = tools::WalkOptions(args, Table(), options, given); !error.empty())
    return Fail(std::move(error));
  // Asks whether the option was typed, not what it holds: records has a default, so its value
  // can't show that, and "--records 5" would look the same as no option.
  const bool recordsGiven = tools::Given(given, "--records");
  // Comes before the checks for required options, so that --help works alone, without a device.
  if (options.help) return {options, ""};
  if (options.device.empty()) return Fail("--device PATH is needed");
  // Equal emptiness means both or neither were given: with --data and --family together it is
  // false == false, with neither true == true, and both cases fail. Exactly one passes.
  if (options.dataFile.empty() == options.family.empty()) return Fail("give either --data FILE or --family NAME");
  // A count has no meaning for a file served from --data, so it is refused rather than silently
  // ignored.
  if (recordsGiven && options.family.empty()) return Fail("--records goes with --family");
  return {options, ""};
}

// The limits and defaults in this text are typed in, not taken from kMaxRecords or the gap
// constants, so they must be changed together. Inside the raw string a closing parenthesis
// directly followed by a double quote would end the literal.
std::string HelpText() {
  return R"(Usage: quarn-sim --device PATH [--baud N] (--data FILE | --family NAME [--records N])
                 [--bad-checksum-every N] [--pieces] [--silent-every N]
                 [--drop-byte-every N] [--seed S] [--serve-again]
The equipment's side of the request protocol on a tty device: it answers
"PCreqH00" with the data status header, "PCreqI" + block with a block of
the index table and "PCreqD" + block with a block of the record data, each
in a 209-byte reply ("QRN", the request letter H/I/D, the block number as
u16 LE, 200 payload bytes, 0x03, the u16 LE sum of bytes 0 to 206). After
"PCreqEnd" it exits. The line is 8N1 without flow control.

  --device PATH           the tty to answer on (a serial port, or one end of
                          a pseudo-terminal pair such as line-sim's)
  --baud N                line rate (default 9600)
  --data FILE             serve this "data.qn": 80-byte header, T index bytes
                          and D data bytes, T and D from header offsets 54
                          (u16) and 56 (u32); a short file is served as if
                          zeros followed it
  --family NAME           serve a memory built here: "QBX KE", "QBX YF" (fixed
                          data-logger records) or "Zvk KE" (machine-controller
                          records); quote the blank
  --records N             joints in the built memory, 0 to 1000 (default 5)
  --bad-checksum-every N  every Nth reply carries a wrong checksum
  --silent-every N        every Nth request gets no reply
  --drop-byte-every N     every Nth reply goes out one byte short
  --pieces                every reply goes out in 2 to 4 pieces, 5 to 100 ms
                          apart (at most 200 ms per reply)
  --seed S                seed of the faults' details: which byte, which cut,
                          which gap (default 1); the replies hit stay the same
  --serve-again           after "PCreqEnd", wait for the next "PCreqH00" and
                          serve the same memory again, until a signal
  -h, --help              this text

At exit a summary of the requests, replies and faults goes to stderr.
Exit status: 0 after "PCreqEnd", SIGTERM or SIGINT, or --help; 1 the device
or the data file could not be opened; 2 bad usage.
)";
}

}  // namespace kestrova::quarnsim
