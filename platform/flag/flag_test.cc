/*
 * Checks the parser and its usage listing against literal expected values, from argument vectors
 * to the variables they set. Two table-driven tests feed cases to a small two-option fixture, and
 * a last test defines a wider set of options to check layout. Parse writes through the pointers
 * given at definition and does not put defaults back, so each table case builds a new fixture;
 * otherwise a value from one case would show up in the next.
 */
#include "platform/flag/flag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::flag {
namespace {

using Outcome = FlagSet::Outcome;

constexpr char kForceUsage[] = "pass -f to allow tool to overwrite exist functions and service structure";

// The tool's listing, as Go's flag package prints it for the same options.
const std::string kUsage =
    "Usage of ./bin/quorlet:\n"
    "  -f\tpass -f to allow tool to overwrite exist functions and service structure\n"
    "  -p string\n"
    "    \tproject path (default \".\")\n";

// The tool's two options, defined as its entry does.
struct ToolFlags {
  // The set keeps the addresses of project and force, so a copied ToolFlags would still parse into
  // the original's members. The body runs after all three members are initialized, so the defaults
  // written here stick.
  ToolFlags() : set("./bin/quorlet") {
    // Defined before "f" although the listing shows "f" first: Define inserts by name, not in call
    // order.
    set.String(&project, "p", ".", "project path");
    set.Bool(&force, "f", false, kForceUsage);
  }
  FlagSet set;
  std::string project;
  // Starts as the opposite of the default, so a false value after construction proves that Bool
  // wrote it.
  bool force = true;
};

TEST(FlagSetTest, UsageListing) {
  ToolFlags flags;
  EXPECT_EQ(flags.project, ".");
  EXPECT_FALSE(flags.force);
  // The head "  -f" is four bytes, so its usage follows a tab on the same line; "  -p string" is
  // longer and wraps. The false default of -f prints no "(default ...)" part.
  EXPECT_EQ(flags.set.Usage(), kUsage);
}

TEST(FlagSetTest, ParsesLikeGo) {
  struct Case {
    std::vector<std::string> args;
    std::string project;
    bool force;
    std::vector<std::string> rest;
  };
  // A switch never consumes the next argument, so "-f false" sets it and leaves "false"
  // positional, while -p takes whatever follows, even "-f" or "--". Only the first "=" splits:
  // "-p=a=b" yields "a=b".
  const Case cases[] = {
      {{}, ".", false, {}},
      {{"-p="}, "", false, {}},
      {{"-p", ""}, "", false, {}},
      {{"-p", "../shop"}, "../shop", false, {}},
      {{"--p", "x"}, "x", false, {}},
      {{"-p=a=b"}, "a=b", false, {}},
      {{"../shop"}, ".", false, {"../shop"}},
      {{"../shop", "-f"}, ".", false, {"../shop", "-f"}},
      {{"-f", "false"}, ".", true, {"false"}},
      {{"-f=false"}, ".", false, {}},
      {{"-f=0"}, ".", false, {}},
      {{"--f=F"}, ".", false, {}},
      {{"-f=FALSE"}, ".", false, {}},
      {{"-f"}, ".", true, {}},
      {{"--f"}, ".", true, {}},
      {{"-f=1"}, ".", true, {}},
      {{"-f=True"}, ".", true, {}},
      {{"-f=t", "-f=f"}, ".", false, {}},  // the last value wins
      {{"-p", "-f"}, "-f", false, {}},
      {{"-p", "--"}, "--", false, {}},
      {{"--", "-f"}, ".", false, {"-f"}},
      {{"--", "--", "-f"}, ".", false, {"--", "-f"}},
      {{"-f", "--", "-p"}, ".", true, {"-p"}},
      {{"-p", "a", "-p", "b"}, "b", false, {}},
      {{"-"}, ".", false, {"-"}},
      {{"-", "-f"}, ".", false, {"-", "-f"}},
      {{"--"}, ".", false, {}},
      {{"-p=x", "y", "-f"}, "x", false, {"y", "-f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ToolFlags flags;
    // Text left over from earlier must be gone after a successful parse.
    std::string diagnostics = "stale";
    EXPECT_EQ(flags.set.Parse(c.args, &diagnostics), Outcome::kOk);
    EXPECT_EQ(diagnostics, "");
    EXPECT_EQ(flags.project, c.project);
    EXPECT_EQ(flags.force, c.force);
    EXPECT_EQ(flags.set.Args(), c.rest);
  }
}

TEST(FlagSetTest, ErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    std::string message;  // the line before the listing, for kError
  };
  // Parsing ends at the first error or help request, so the order of arguments decides the
  // outcome. In "---p" two dashes are stripped and the remaining "-p" is refused as a name.
  // "-help=1" still asks for help because the value is split off before the lookup.
  const Case cases[] = {
      {{"-f=yes"}, Outcome::kError, R"(invalid boolean value "yes" for -f: parse error)"},
      {{"-f="}, Outcome::kError, R"(invalid boolean value "" for -f: parse error)"},
      {{"-f=tRUE"}, Outcome::kError, R"(invalid boolean value "tRUE" for -f: parse error)"},
      {{"-f=\xff\x01"}, Outcome::kError, R"(invalid boolean value "\xff\x01" for -f: parse error)"},
      {{"-p"}, Outcome::kError, "flag needs an argument: -p"},
      {{"-f=", "-p"}, Outcome::kError, R"(invalid boolean value "" for -f: parse error)"},  // the first error
      {{"-x"}, Outcome::kError, "flag provided but not defined: -x"},
      {{"--x=1"}, Outcome::kError, "flag provided but not defined: -x"},
      {{"-P", "x"}, Outcome::kError, "flag provided but not defined: -P"},
      {{"-x", "-h"}, Outcome::kError, "flag provided but not defined: -x"},
      {{"---p"}, Outcome::kError, "bad flag syntax: ---p"},
      {{"-=x"}, Outcome::kError, "bad flag syntax: -=x"},
      {{"--="}, Outcome::kError, "bad flag syntax: --="},
      {{"-h"}, Outcome::kHelp, ""},
      {{"-help"}, Outcome::kHelp, ""},
      {{"--help"}, Outcome::kHelp, ""},
      {{"-help=1"}, Outcome::kHelp, ""},
      {{"-h", "-x"}, Outcome::kHelp, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ToolFlags flags;
    std::string diagnostics;
    EXPECT_EQ(flags.set.Parse(c.args, &diagnostics), c.outcome);
    EXPECT_EQ(diagnostics, c.outcome == Outcome::kHelp ? kUsage : c.message + "\n" + kUsage);
  }
}

TEST(FlagSetTest, DefaultsListing) {
  // Options in the style of gofmt's, plus the layout rules' corner cases;
  // the expected text is Go's PrintDefaults output for the same definitions.
  FlagSet set("gofmt");
  std::string rule, profile, multi, empty_word;
  bool list = false, long_switch = false, accented = false;
  set.String(&rule, "r", "", "rewrite rule (e.g., 'a[b:len(a)] -> a[b:]')");
  set.String(&profile, "cpuprofile", "", "write cpu profile to this `file`");
  // Only the first back-quoted word names the value; the later pair stays in the text. The newline
  // in the usage becomes an indented line, whereas the one in the default is escaped.
  set.String(&multi, "multi", "x\"y\u00e9\n", "line one\nline two `word` and `more`");
  // The empty quoted word counts as a name, which suppresses the fallback "string" and leaves two
  // spaces between "a" and "b".
  set.String(&empty_word, "emptyq", "", "a `` b");
  set.Bool(&list, "l", false, "list files whose formatting differs from gofmt's");
  set.Bool(&long_switch, "long", true, "a long `bool`");
  // Sorts after "r" because names compare by unsigned bytes.
  set.Bool(&accented, "\u00e9", false, "non-ASCII");
  EXPECT_TRUE(long_switch);
  EXPECT_EQ(multi, "x\"y\u00e9\n");
  EXPECT_EQ(set.Defaults(),
            "  -cpuprofile file\n"
            "    \twrite cpu profile to this file\n"
            "  -emptyq\n"
            "    \ta  b\n"
            "  -l\tlist files whose formatting differs from gofmt's\n"
            "  -long bool\n"
            "    \ta long bool (default true)\n"
            "  -multi word\n"
            "    \tline one\n"
            "    \tline two word and `more` (default \"x\\\"y\u00e9\\n\")\n"
            "  -r string\n"
            "    \trewrite rule (e.g., 'a[b:len(a)] -> a[b:]')\n"
            "  -\u00e9\n"  // two bytes: too long for the same line
            "    \tnon-ASCII\n");

  set.SetUsageHeader("usage: gofmt [flags] [path ...]\n");
  std::string diagnostics;
  EXPECT_EQ(set.Parse({"-r", "a -> b", "-l", "x.go"}, &diagnostics), Outcome::kOk);
  EXPECT_EQ(rule, "a -> b");
  EXPECT_TRUE(list);
  EXPECT_EQ(set.Args(), std::vector<std::string>{"x.go"});
  // Parses again with the same set, whose targets still hold the values from the call before.
  EXPECT_EQ(set.Parse({"-nope"}, &diagnostics), Outcome::kError);
  // The listing is unaffected by the parsed "a -> b", since default texts are fixed at definition.
  EXPECT_EQ(diagnostics, "flag provided but not defined: -nope\nusage: gofmt [flags] [path ...]\n" + set.Defaults());
}

}  // namespace
}  // namespace platform::flag
