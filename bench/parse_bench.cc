// Parser throughput: reads the given .go files (or a list of them on stdin)
// into memory once, then parses all of them on one thread, several rounds,
// and reports MB/s of the best round. -comments keeps comments; -scan only
// runs the scanner (with comments and semicolons, as the parser has it);
// -format formats each file as quorlet-fmt does (parse, sort imports,
// print); -rounds N sets the number of rounds (5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "gofront/format/format.h"
#include "gofront/parser/parser.h"
#include "gofront/scanner/scanner.h"
#include "platform/fs/fs.h"
#include "platform/stack/stack.h"

int main(int argc, char** argv) {
  std::vector<std::string> paths(argv + 1, argv + argc);
  bool comments = false;
  bool scan_only = false;
  bool format = false;
  int rounds = 5;
  while (!paths.empty() &&
         (paths[0] == "-comments" || paths[0] == "-scan" || paths[0] == "-format" || paths[0] == "-rounds")) {
    if (paths[0] == "-rounds" && paths.size() > 1) {
      rounds = std::max(1, std::atoi(paths[1].c_str()));
      paths.erase(paths.begin());
    } else if (paths[0] == "-format") {
      format = true;
    } else {
      (paths[0] == "-scan" ? scan_only : comments) = true;
    }
    paths.erase(paths.begin());
  }
  if (paths.empty()) {
    for (std::string line; std::getline(std::cin, line);) paths.push_back(line);
  }
  std::vector<std::string> sources(paths.size());
  size_t bytes = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    platform::fs::ReadFile(paths[i], &sources[i]);
    bytes += sources[i].size();
  }
  unsigned mode = comments ? gofront::parser::kParseComments : gofront::parser::kAllErrors;
  double best = 1e9;
  size_t failed = 0;
  size_t arena_bytes = 0;
  size_t arena_peak = 0;
  size_t arena_used = 0;
  size_t tokens = 0;
  // The rounds run on a large stack, as quorlet-fmt's workers do: printing
  // on a small one would hand each file to a new thread.
  platform::stack::RunWithLargeStack([&] {
    for (int round = 0; round < rounds; ++round) {
      failed = 0;
      arena_bytes = 0;
      arena_used = 0;
      tokens = 0;
      auto start = std::chrono::steady_clock::now();
      for (size_t i = 0; i < paths.size(); ++i) {
        if (format) {
          std::string out;
          failed += !gofront::format::Source(paths[i], sources[i], gofront::format::SourceOptions{}, &out, nullptr);
          continue;
        }
        gofront::token::FileSet fset;
        if (scan_only) {
          gofront::token::File* file = fset.AddFile(paths[i], static_cast<int>(sources[i].size()));
          gofront::scanner::Scanner s;
          s.Init(file, sources[i], nullptr, gofront::scanner::kScanComments);
          gofront::token::Pos pos;
          std::string_view lit;
          while (s.Scan(&pos, &lit) != gofront::token::Tok::END_OF_FILE) ++tokens;
          failed += s.ErrorCount() > 0;
          continue;
        }
        gofront::ast::Arena arena;
        gofront::scanner::ErrorList errors;
        gofront::parser::ParseFile(fset, paths[i], sources[i], arena, mode, &errors);
        failed += !errors.empty();
        arena_bytes += arena.BytesAllocated();
        arena_used += arena.BytesUsed();
        if (arena.BytesAllocated() > arena_peak) arena_peak = arena.BytesAllocated();
      }
      double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (secs < best) best = secs;
    }
  });
  std::printf("files %zu (rejected %zu), %.1f MB, best of %d: %.3f s, %.1f MB/s\n", paths.size(), failed, bytes / 1e6,
              rounds, best, bytes / 1e6 / best);
  if (scan_only) {
    std::printf("tokens: %zu, %.1f ns per token\n", tokens, best * 1e9 / static_cast<double>(tokens));
  } else if (!format) {
    std::printf("arena: %.2f bytes per source byte (%.2f used), largest %.1f MB\n",
                static_cast<double>(arena_bytes) / bytes, static_cast<double>(arena_used) / bytes, arena_peak / 1e6);
  }
}
