// The fuzz targets' bodies. Each takes one input and returns the first
// broken invariant as a message, or empty when all hold; crashes, hangs and
// sanitizer reports are the other findings. The libFuzzer programs
// (<name>_fuzzer.cc) abort on a message, and fuzz_regression_test replays
// the saved findings under fuzz/regressions/<name>/ through the same bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorlet::fuzz {

// Scans the input to the end with and without comment tokens: token
// positions advance, literals are the source text at their position (or
// that text without carriage returns), both modes agree on every other
// token and on the errors, and the line table matches the newlines.
std::string FuzzScanner(const uint8_t* data, size_t size);

// Parses the input with kAllErrors and with kParseComments: the error list
// is sorted, both modes agree on whether the file parses, and a parsed
// file's tree lies within the file, holds each identifier and literal
// token once, and has the same shape in both modes.
std::string FuzzParser(const uint8_t* data, size_t size);

// Splits the input at NUL bytes into arguments for the tool's -p and -f
// options: the outcome is one of the three, and the diagnostics are empty,
// the usage listing alone, or one known message line and the listing.
std::string FuzzFlag(const uint8_t* data, size_t size);

// Formats the input when it parses: the output parses, formatting it again
// changes nothing, its tokens are the input's (imports apart) and every
// comment's text survives.
std::string FuzzFormat(const uint8_t* data, size_t size);

// Adds the service imports and struct to the input when it parses, then
// formats: the result parses and imports each required path once.
std::string FuzzImports(const uint8_t* data, size_t size);

}  // namespace quorlet::fuzz
