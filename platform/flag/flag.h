// A command-line option parser with the syntax, messages and usage listing
// of Go's flag package, for text and boolean options.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::flag {

// A set of defined options and the result of parsing arguments against
// them. It writes nothing itself: Parse hands back the text that the caller
// writes to standard error before exiting.
class FlagSet {
 public:
  // invocation_name appears in the usage header "Usage of NAME:".
  explicit FlagSet(std::string invocation_name);

  // String defines a text option -name; *target gets default_value now and
  // the option's value when it is given. The usage text may name the value
  // in back quotes ("load `file`"), which the listing shows after the name.
  void String(std::string* target, std::string name, std::string default_value, std::string usage);
  // Bool defines a switch -name, which takes a value only after "=".
  void Bool(bool* target, std::string name, bool default_value, std::string usage);

  enum class Outcome {
    kOk,     // options parsed; Args() holds the positional arguments
    kHelp,   // -h or -help was given: exit with status 0
    kError,  // an option error: exit with status 2
  };
  // Parse reads args (without the invocation name). On kError *diagnostics
  // is the message line followed by Usage(), on kHelp it is Usage() alone,
  // on kOk it is empty. Parsing stops at the first non-option argument or
  // after "--".
  Outcome Parse(const std::vector<std::string>& args, std::string* diagnostics);

  // Args are the arguments left after the options.
  const std::vector<std::string>& Args() const { return args_; }

  // SetUsageHeader replaces the first line of Usage(), "Usage of NAME:\n";
  // header should end with a newline.
  void SetUsageHeader(std::string header) { usage_header_ = std::move(header); }
  // Usage is the usage header followed by Defaults().
  std::string Usage() const;
  // Defaults lists every option in name order as Go's PrintDefaults does.
  std::string Defaults() const;

 private:
  struct Option {
    std::string name;
    std::string usage;
    std::string default_text;  // the default as the listing shows it
    std::string* string_target = nullptr;
    bool* bool_target = nullptr;
  };
  Option* Find(std::string_view name);
  void Define(Option option);

  std::string usage_header_;
  std::vector<Option> options_;  // sorted by name
  std::vector<std::string> args_;
};

}  // namespace platform::flag
