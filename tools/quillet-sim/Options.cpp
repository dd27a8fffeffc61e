/*
 * Turns the command line into either a filled Options or one error message. ParseOptions passes
 * the arguments and the option table to WalkOptions; the table's handlers each check one value,
 * store it in the shared Options and return an empty string for success or the message to show.
 * Rules that involve more than one option are checked only after the walk, so the order of the
 * arguments does not matter to them.
 */
#include "quillet-sim/Options.h"

#include <charconv>
#include <system_error>
#include <vector>

#include "common/OptionWalk.h"

namespace kestrova::quilletsim {
namespace {

std::optional<int> ParseCount(std::string_view text, int min, int max) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" yields 12 with end short of
  // the text and is refused here. A leading "+" or a number too large for int comes back as an
  // error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

using tools::Quoted;

ParsedOptions Fail(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

bool IsPlainBaseName(std::string_view base) {
  // "." and ".." hold none of the characters refused below, so they need their own test.
  if (base.empty() || base == "." || base == "..") return false;
  return base.find_first_of("/\\:\"*?[") == std::string_view::npos;
}

namespace {

std::vector<tools::OptionEntry<Options>> Table() {
  return {
      tools::DeviceOption<Options>(),
      tools::BaudOption<Options>(),
      {"--dir", true,
       [](Options& options, std::string_view value) -> std::string {
         if (value.empty()) return "--dir takes a folder";
         options.dir = value;
         return "";
       }},
      {"--records", true,
       [](Options& options, std::string_view value) -> std::string {
         options.records = ParseCount(value, 0, kMaxRecords);
         // Tests whether a count is present, not its value: "--records 0" is accepted.
         if (!options.records) {
           return "--records takes a count from 0 to " + std::to_string(kMaxRecords) + ", not " + Quoted(value);
         }
         return "";
       }},
      {"--name", true,
       [](Options& options, std::string_view value) -> std::string {
         if (!IsPlainBaseName(value)) return "--name takes a plain file name without wildcards, not " + Quoted(value);
         options.base = value;
         return "";
       }},
      {"--no-version", false,
       [](Options& options, std::string_view) -> std::string {
         options.noVersion = true;
         return "";
       }},
  };
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> args) {
  Options options;
  std::vector<std::string> given;
  if (std::string error = tools::WalkOptions(args, Table(), options, given); !error.empty())
    return Fail(std::move(error));
  // Comes before the checks below so that --help works without --device, though an error from the
  // walk still wins.
  if (options.help) return {options, ""};
  if (options.device.empty()) return Fail("--device PATH is needed");
  // The two sides are equal when both options or neither were given. With only "--records 0" they
  // are false and true, which passes.
  if (options.dir.empty() == !options.records.has_value()) return Fail("give either --dir DIR or --records N");
  if (options.noVersion && !options.records) return Fail("--no-version goes with --records");
  return {options, ""};
}

std::string HelpText() {
  // The limit 1000 and the name Report are typed out here, so they must be changed along with
  // kMaxRecords and the default of Options::base.
  return R"(Usage: quillet-sim --device PATH [--baud N] (--dir DIR | --records N [--no-version]) [--name BASE]
The data logger's side of a download: it offers its report set by ZMODEM
on a tty device - BASE.dat (the records), BASE.inx (their index) and
BASE.v~~ (the identification block) - and exits when the transfer ends.
The line is 8N1 without flow control.

  --device PATH   the tty to send on (a serial port, or one end of a
                  pseudo-terminal pair such as line-sim's)
  --baud N        line rate (default 9600)
  --dir DIR       offer DIR/BASE.dat, DIR/BASE.inx and DIR/BASE.v~~, those
                  of them that are there (none there: the session offers
                  no file)
  --records N     offer a set built here of N packed data-logger records,
                  0 to 1000, joint numbers 1 to N; it is written into a
                  private temporary folder and removed afterwards
  --no-version    with --records: leave out BASE.v~~
  --name BASE     base name of the files (default Report)
  -h, --help      this text

Exit status: 0 the transfer succeeded (or --help); 1 it failed (the
transfer code on stderr), or the device or folder could not be used;
2 bad usage.
)";
}

}  // namespace kestrova::quilletsim
