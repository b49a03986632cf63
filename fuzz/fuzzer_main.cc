// libFuzzer entry, built once per target with QUORLET_FUZZ_ENTRY naming
// the target's body (FuzzScanner, FuzzParser, ...).
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const std::string violation = quorlet::fuzz::QUORLET_FUZZ_ENTRY(data, size); !violation.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
    std::abort();
  }
  return 0;
}
