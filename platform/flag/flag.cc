// Option parsing and the usage listing, matching Go's flag package byte for
// byte so that scripts and users see the messages they know.
#include "platform/flag/flag.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/text/text.h"

namespace platform::flag {
namespace {

// ParseBool accepts the spellings of Go's strconv.ParseBool.
bool ParseBool(std::string_view value, bool* out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == t) {
      *out = true;
      return true;
    }
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == f) {
      *out = false;
      return true;
    }
  }
  return false;
}

// UnquoteUsage splits off the first back-quoted word of usage as the name
// of the option's value and removes those back quotes from the text. It
// returns false when there is no such word; an empty one ("``") counts.
bool UnquoteUsage(std::string_view usage, std::string* value_name, std::string* text) {
  const size_t open = usage.find('`');
  const size_t close = open == std::string_view::npos ? open : usage.find('`', open + 1);
  if (close == std::string_view::npos) {
    *text = std::string(usage);
    return false;
  }
  *value_name = std::string(usage.substr(open + 1, close - open - 1));
  *text = std::string(usage.substr(0, open));
  text->append(*value_name);
  text->append(usage.substr(close + 1));
  return true;
}

}  // namespace

FlagSet::FlagSet(std::string invocation_name) : usage_header_("Usage of " + invocation_name + ":\n") {}

void FlagSet::Define(Option option) {
  if (Find(option.name) != nullptr) {
    // Defining an option twice is a programming error, as in Go.
    std::fprintf(stderr, "flag redefined: %s\n", option.name.c_str());
    std::abort();
  }
  const auto at = std::lower_bound(options_.begin(), options_.end(), option.name,
                                   [](const Option& o, const std::string& name) { return o.name < name; });
  options_.insert(at, std::move(option));
}

void FlagSet::String(std::string* target, std::string name, std::string default_value, std::string usage) {
  *target = default_value;
  Option option;
  option.name = std::move(name);
  option.usage = std::move(usage);
  if (!default_value.empty()) option.default_text = text::Quote(default_value);
  option.string_target = target;
  Define(std::move(option));
}

void FlagSet::Bool(bool* target, std::string name, bool default_value, std::string usage) {
  *target = default_value;
  Option option;
  option.name = std::move(name);
  option.usage = std::move(usage);
  if (default_value) option.default_text = "true";
  option.bool_target = target;
  Define(std::move(option));
}

FlagSet::Option* FlagSet::Find(std::string_view name) {
  for (Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args, std::string* diagnostics) {
  diagnostics->clear();
  args_.clear();
  const auto fail = [&](std::string message) {
    *diagnostics = std::move(message);
    diagnostics->push_back('\n');
    diagnostics->append(Usage());
    return Outcome::kError;
  };

  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {
        ++next;
        break;
      }
      dashes = 2;
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    ++next;

    // An "=" as the first character was rejected above, so the name is
    // never empty.
    bool has_value = false;
    std::string_view value;
    if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }

    Option* option = Find(name);
    if (option == nullptr) {
      if (name == "help" || name == "h") {
        *diagnostics = Usage();
        return Outcome::kHelp;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    if (option->bool_target != nullptr) {
      bool on = true;
      if (has_value && !ParseBool(value, &on)) {
        return fail("invalid boolean value " + text::Quote(value) + " for -" + std::string(name) + ": parse error");
      }
      *option->bool_target = on;
      continue;
    }
    if (!has_value) {
      if (next == args.size()) return fail("flag needs an argument: -" + std::string(name));
      value = args[next++];
    }
    *option->string_target = std::string(value);
  }
  args_.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return Outcome::kOk;
}

std::string FlagSet::Usage() const { return usage_header_ + Defaults(); }

std::string FlagSet::Defaults() const {
  std::string out;
  for (const Option& option : options_) {
    std::string value_name;
    std::string usage;
    if (!UnquoteUsage(option.usage, &value_name, &usage) && option.string_target != nullptr) value_name = "string";

    std::string head = "  -" + option.name;
    if (!value_name.empty()) head += " " + value_name;
    out += head;
    // A one-letter switch keeps its usage on the same line.
    out += head.size() <= 4 ? "\t" : "\n    \t";
    for (char c : usage) {
      if (c == '\n') {
        out += "\n    \t";
      } else {
        out.push_back(c);
      }
    }
    if (!option.default_text.empty()) out += " (default " + option.default_text + ")";
    out.push_back('\n');
  }
  return out;
}

}  // namespace platform::flag
