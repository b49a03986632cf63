// Replays every saved fuzz finding (fuzz/regressions/<target>/*) and a few
// plain inputs through the fuzz targets built in this configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets.h"

namespace quorlet::fuzz {
namespace {

// A fuzz body under the name of its directory of saved findings. The body returns an empty string
// when its invariants hold, otherwise a description of the broken one.
struct Target {
  const char* name;
  std::string (*body)(const uint8_t*, size_t);
};

// The macros must match the targets linked in, and at least one has to be defined, as standard C++
// has no empty arrays. Each Finding points at an entry here.
const Target kTargets[] = {
#ifdef QUORLET_FUZZ_HAVE_SCANNER
    {"scanner", FuzzScanner},
#endif
#ifdef QUORLET_FUZZ_HAVE_PARSER
    {"parser", FuzzParser},
#endif
#ifdef QUORLET_FUZZ_HAVE_FLAG
    {"flag", FuzzFlag},
#endif
#ifdef QUORLET_FUZZ_HAVE_FORMAT
    {"format", FuzzFormat},
#endif
#ifdef QUORLET_FUZZ_HAVE_IMPORTS
    {"imports", FuzzImports},
#endif
};

std::string RunTarget(const Target& target, std::string_view input) {
  return target.body(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Every target takes every input; these are ones that each of them must
// get through with all invariants holding.
const std::string_view kPlainInputs[] = {
    "",
    "package p\n",
    "package p\n\nimport \"fmt\"\n\n// Hello greets.\nfunc Hello() { fmt.Println(\"hi\") }\n",
    "package services\n\nimport (\n\t\"b\"\n\t\"a\" // a\n)\n\ntype UserService struct{}\n",
    "package p; var x = [...]int{1, 2,\n 3} /* c\n */ // d",
    std::string_view("-p\0dir\0-f", 9),
    std::string_view("--f=false\0--\0-x", 15),
    "-help",
    "---p",
};

TEST(FuzzTargets, TakePlainInputs) {
  for (const Target& target : kTargets) {
    for (std::string_view input : kPlainInputs) {
      EXPECT_EQ(RunTarget(target, input), "") << target.name << " on " << testing::PrintToString(std::string(input));
    }
  }
}

struct Finding {
  const Target* target;
  std::filesystem::path path;
};

// Test listings name the file rather than dump the struct's bytes.
void PrintTo(const Finding& finding, std::ostream* os) { *os << finding.path.string(); }

// Lists the regular files of each target's directory. The error_code overload turns a directory
// that can't be opened into an empty range, so a target without findings adds no cases. Sorting is
// needed because directory order is unspecified.
std::vector<Finding> Findings() {
  std::vector<Finding> out;
  for (const Target& target : kTargets) {
    const std::filesystem::path dir = std::filesystem::path(QUORLET_FUZZ_REGRESSIONS) / target.name;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) out.push_back({&target, file});
  }
  return out;
}

class Regression : public testing::TestWithParam<Finding> {};

TEST_P(Regression, Holds) {
  // Binary mode keeps carriage returns and other bytes as they were saved.
  std::ifstream in(GetParam().path, std::ios::binary);
  // Must stop the test here: going on would run the target on an empty input instead of the
  // finding.
  ASSERT_TRUE(in) << GetParam().path;
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(RunTarget(*GetParam().target, input), "") << GetParam().path;
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique. The file "crash-1.go" of the parser becomes parser_crash_1_go, so files of one target
// must differ in more than punctuation.
std::string Name(const testing::TestParamInfo<Finding>& info) {
  std::string name = std::string(info.param.target->name) + "_" + info.param.path.filename().string();
  for (char& c : name) {
    // The cast matters because isalnum is undefined for negative char values, which non-ASCII file
    // names can hold.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Saved, Regression, testing::ValuesIn(Findings()), Name);
// Without this, GoogleTest reports a failure when no finding is saved and the suite has no cases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Regression);

}  // namespace
}  // namespace quorlet::fuzz
