#include "line-sim/Options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/OptionWalk.h"

namespace kestrova::linesim {
namespace {

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

using tools::ParseUnsigned;

// An option that takes a value; `set` returns an error text, or "" when the
// value is taken.
struct ValueOption {
  std::string name;
  std::function<std::string(Options&, std::string_view)> set;
};

using RateField = double FaultRates::*;

struct RateKind {
  std::string_view name;
  RateField field;
  double max;
  std::string_view maxText;
};

ValueOption RateOption(const RateKind& kind, std::string_view suffix, bool aToB, bool bToA) {
  std::string name = std::string(kind.name) + std::string(suffix);
  return {name, [=](Options& options, std::string_view text) -> std::string {
            const std::optional<double> rate = ParseDouble(text);
            if (!rate || *rate < 0.0 || *rate > kind.max) {
              return name + " takes a rate from 0 to " + std::string(kind.maxText) + ", not \"" + std::string(text) +
                     "\"";
            }
            if (aToB) options.aToB.*kind.field = *rate;
            if (bToA) options.bToA.*kind.field = *rate;
            return "";
          }};
}

std::vector<ValueOption> ValueOptions() {
  std::vector<ValueOption> table;
  table.push_back({"--baud", [](Options& options, std::string_view text) -> std::string {
                     const std::optional<std::uint64_t> baud = ParseUnsigned(text);
                     if (!baud || *baud < kMinBaud || *baud > kMaxBaud) {
                       return "--baud takes a rate from " + std::to_string(kMinBaud) + " to " +
                              std::to_string(kMaxBaud) + ", not \"" + std::string(text) + "\"";
                     }
                     options.baud = static_cast<std::uint32_t>(*baud);
                     return "";
                   }});
  const RateKind rates[] = {{"--bit-error-rate", &FaultRates::bitError, kMaxBitErrorRate, "0.125"},
                            {"--drop-rate", &FaultRates::drop, 1.0, "1"},
                            {"--dup-rate", &FaultRates::duplicate, 1.0, "1"}};
  for (const RateKind& kind : rates) {
    table.push_back(RateOption(kind, "", true, true));
    table.push_back(RateOption(kind, "-ab", true, false));
    table.push_back(RateOption(kind, "-ba", false, true));
  }
  table.push_back({"--stall-every", [](Options& options, std::string_view text) -> std::string {
                     const std::optional<double> seconds = ParseDouble(text);
                     if (!seconds || *seconds <= 0.0 || *seconds > 86400.0) {
                       return "--stall-every takes seconds above 0, not \"" + std::string(text) + "\"";
                     }
                     options.stallEvery = LineTime(static_cast<LineTime::rep>(std::llround(*seconds * 1e9)));
                     return "";
                   }});
  table.push_back({"--stall-for", [](Options& options, std::string_view text) -> std::string {
                     const std::optional<double> ms = ParseDouble(text);
                     if (!ms || *ms <= 0.0 || *ms > 86400e3) {
                       return "--stall-for takes milliseconds above 0, not \"" + std::string(text) + "\"";
                     }
                     options.stallFor = LineTime(static_cast<LineTime::rep>(std::llround(*ms * 1e6)));
                     return "";
                   }});
  table.push_back({"--seed", [](Options& options, std::string_view text) -> std::string {
                     const std::optional<std::uint64_t> seed = ParseUnsigned(text);
                     if (!seed) return "--seed takes an unsigned number, not \"" + std::string(text) + "\"";
                     options.seed = *seed;
                     return "";
                   }});
  table.push_back({"--link", [](Options& options, std::string_view text) -> std::string {
                     if (text.empty()) return "--link takes a path";
                     if (options.linkA.empty()) {
                       options.linkA = text;
                     } else if (options.linkB.empty()) {
                       options.linkB = text;
                     } else {
                       return "--link is given at most twice (end A, then end B)";
                     }
                     return "";
                   }});
  return table;
}

ParsedOptions Fail(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> args) {
  std::vector<tools::OptionEntry<Options>> table;
  for (ValueOption& option : ValueOptions()) table.push_back({std::move(option.name), true, std::move(option.set)});
  Options options;
  std::vector<std::string> given;
  if (std::string error = tools::WalkOptions(args, table, options, given); !error.empty())
    return Fail(std::move(error));
  const bool stallEveryGiven = tools::Given(given, "--stall-every");
  const bool stallForGiven = tools::Given(given, "--stall-for");
  if (stallEveryGiven != stallForGiven) return Fail("--stall-every and --stall-for go together");
  if (stallForGiven && options.stallFor >= options.stallEvery) {
    return Fail("--stall-for must be shorter than --stall-every, or the line never carries a byte");
  }
  return {options, ""};
}

std::string HelpText() {
  return R"(Usage: line-sim [OPTION]...
Relays bytes between two pseudo-terminals at the pace of a serial line
(8N1: 10 bits a byte, so 960 bytes/s at 9600 baud), in both directions,
with injected faults. Prints the two ends, one a line:
  A /dev/pts/N
  B /dev/pts/M
then runs until SIGTERM, SIGINT or SIGHUP (exit status 0; a summary of what
each direction did goes to stderr). Open the two device paths from the two
programs under test; both are raw (8-bit clean, no echo, no translation).

  --baud N               line rate, 50 to 10000000 (default 9600)
  --bit-error-rate R     per bit, 0 to 0.125: a byte is hit with probability
                         8R and then has exactly one bit flipped
  --drop-rate R          per byte, 0 to 1: the byte never arrives
  --dup-rate R           per byte, 0 to 1: the byte arrives twice
      Each rate applies to both directions, drawn independently; add -ab
      (A to B) or -ba (B to A) to the option name to set one direction only,
      e.g. --drop-rate-ab 0.01.
  --stall-every SECONDS  with --stall-for: the line stops at SECONDS,
  --stall-for MS         2*SECONDS, ... after the start for MS milliseconds,
                         in both directions; bytes sent meanwhile wait
  --seed N               seed of the faults (default 1); the same seed and
                         rates fault the same bytes
  --link PATH            a symbolic link to end A; given again, to end B
                         (an existing symbolic link there is replaced; the
                         links are removed at exit)
  -h, --help             this text

Exit status: 0 stopped by a signal or --help; 1 could not set up the
pseudo-terminals or links; 2 bad usage.
)";
}

}  // namespace kestrova::linesim
