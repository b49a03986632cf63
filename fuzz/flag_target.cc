// The option parser's fuzz target, with the tool's own two options.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets.h"
#include "platform/flag/flag.h"

namespace quorlet::fuzz {
namespace {

using Outcome = platform::flag::FlagSet::Outcome;

// Compared byte for byte with the parser's listing, so it must change together with the options
// registered in FuzzFlag.
constexpr std::string_view kUsage =
    "Usage of quorlet:\n"
    "  -f\tpass -f to allow tool to overwrite exist functions and service structure\n"
    "  -p string\n"
    "    \tproject path (default \".\")\n";

// Compared as prefixes, since the offending text follows. Only -p can lack an argument, because -f
// is boolean.
constexpr std::string_view kMessages[] = {
    "bad flag syntax: ",
    "flag provided but not defined: -",
    "invalid boolean value ",
    "flag needs an argument: -p",
};

// The option name of an argument that is an option: what follows its one or
// two dashes, up to an "=".
std::string_view OptionName(std::string_view arg) {
  // The caller must pass at least one character, or the prefix removal would run past the end.
  arg.remove_prefix(arg.substr(0, 2) == "--" ? 2 : 1);
  // Searching from index 1 keeps a leading "=" in the name: "-=x" gives "=x", while "--help=1"
  // gives "help".
  return arg.substr(0, arg.find('=', 1));
}

}  // namespace

// Splits the input at NUL bytes into arguments, parses them and checks the result against the
// outcome. Returns an empty string if all holds, otherwise a description of the violation.
std::string FuzzFlag(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t from = 0;
  // A trailing NUL yields a last, empty argument. Empty input yields no arguments, which the size
  // test ensures.
  while (from <= in.size() && size > 0) {
    size_t nul = in.find('\0', from);
    if (nul == std::string_view::npos) nul = in.size();
    args.emplace_back(in.substr(from, nul - from));
    from = nul + 1;
  }

  // Both variables start with values other than the defaults, so registration has to overwrite
  // them.
  std::string projectPath = "unset";
  bool reimplement = true;
  platform::flag::FlagSet flags("quorlet");
  flags.String(&projectPath, "p", ".", "project path");
  flags.Bool(&reimplement, "f", false, "pass -f to allow tool to overwrite exist functions and service structure");
  if (projectPath != "." || reimplement) return "defaults not applied";
  if (flags.Usage() != kUsage) return "usage listing changed";

  std::string diagnostics = "unset";
  const Outcome outcome = flags.Parse(args, &diagnostics);
  switch (outcome) {
    case Outcome::kOk: {
      if (!diagnostics.empty()) return "diagnostics on success";
      const std::vector<std::string>& rest = flags.Args();
      if (rest.size() > args.size()) return "more arguments left than given";
      // The arguments left must be the tail of the input: with "-f", "x", "y" two remain and first
      // is 1.
      const size_t first = args.size() - rest.size();
      for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != args[first + i]) return "arguments left are not the given ones";
      }
      // What stopped the parse: the end, "--" (consumed), or a non-option.
      if (!rest.empty() && rest[0].size() >= 2 && rest[0][0] == '-' &&
          !(first > 0 && args[first - 1] == "--")) {
        return "stopped before an option: " + rest[0];
      }
      return {};
    }
    case Outcome::kHelp: {
      if (diagnostics != kUsage) return "help request without the usage listing alone";
      bool asked = false;
      // Checks one direction only, since "-h" may also be the value of -p and then asks for
      // nothing.
      for (const std::string& arg : args) {
        if (arg.size() >= 2 && arg[0] == '-' && (OptionName(arg) == "h" || OptionName(arg) == "help")) asked = true;
      }
      if (!asked) return "help without -h or -help";
      return {};
    }
    case Outcome::kError: {
      // Requiring more than the listing's length leaves a non-empty message, which back() below
      // depends on.
      if (diagnostics.size() <= kUsage.size() ||
          diagnostics.compare(diagnostics.size() - kUsage.size(), kUsage.size(), kUsage) != 0) {
        return "error without the usage listing at the end";
      }
      const std::string_view message(diagnostics.data(), diagnostics.size() - kUsage.size());
      if (message.back() != '\n') return "message line without a newline";
      for (std::string_view known : kMessages) {
        if (message.substr(0, known.size()) == known) return {};
      }
      return "unknown message: " + std::string(message);
    }
  }
  // Every case above returns, so only a value outside the enumerators gets here.
  return "outcome out of range: " + std::to_string(static_cast<int>(outcome));
}

}  // namespace quorlet::fuzz
