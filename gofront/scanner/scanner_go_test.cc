// Differential test: every .go file of the installed Go tree is scanned by
// our scanner and by Go's go/scanner (through a small dump program that the
// test writes and builds), and the two token streams must agree exactly:
// kinds, literals, raw and adjusted positions, errors and line counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "gofront/scanner/scanner.h"
#include "testsupport/testsupport.h"

namespace gofront::scanner {
namespace {

// Reads file names from standard input. Without arguments it prints one
// line per file, "<hash with comments> <hash without> <name>"; with -v it
// prints the dumps themselves (comments mode first).
constexpr std::string_view kDumpProgram = R"go(package main

import (
	"bufio"
	"fmt"
	"go/scanner"
	"go/token"
	"hash/fnv"
	"os"
	"runtime"
	"strconv"
	"sync"
)

func dump(name string, src []byte, mode scanner.Mode) []byte {
	b := make([]byte, 0, 16*len(src)+64)
	fset := token.NewFileSet()
	f := fset.AddFile(name, -1, len(src))
	var s scanner.Scanner
	s.Init(f, src, func(pos token.Position, msg string) {
		b = append(b, "ERR "...)
		b = append(b, pos.String()...)
		b = append(b, ": "...)
		b = append(b, msg...)
		b = append(b, '\n')
	}, mode)
	for {
		pos, tok, lit := s.Scan()
		p := fset.PositionFor(pos, true)
		u := fset.PositionFor(pos, false)
		b = strconv.AppendInt(b, int64(f.Offset(pos)), 10)
		b = append(b, ' ')
		b = append(b, p.Filename...)
		if p.IsValid() {
			if p.Filename != "" {
				b = append(b, ':')
			}
			b = strconv.AppendInt(b, int64(p.Line), 10)
			if p.Column != 0 {
				b = append(b, ':')
				b = strconv.AppendInt(b, int64(p.Column), 10)
			}
		}
		if !p.IsValid() && p.Filename == "" {
			b = append(b, '-')
		}
		b = append(b, ' ')
		b = strconv.AppendInt(b, int64(u.Line), 10)
		b = append(b, ':')
		b = strconv.AppendInt(b, int64(u.Column), 10)
		b = append(b, ' ')
		b = append(b, tok.String()...)
		b = append(b, ' ')
		b = strconv.AppendInt(b, int64(len(lit)), 10)
		b = append(b, ' ')
		b = append(b, lit...)
		b = append(b, '\n')
		if tok == token.EOF {
			break
		}
	}
	b = append(b, "LINES "...)
	b = strconv.AppendInt(b, int64(f.LineCount()), 10)
	b = append(b, '\n')
	return b
}

func hash(b []byte) uint64 {
	h := fnv.New64a()
	h.Write(b)
	return h.Sum64()
}

func main() {
	verbose := len(os.Args) > 1 && os.Args[1] == "-v"
	var names []string
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		names = append(names, in.Text())
	}
	out := make([]string, len(names))
	var wg sync.WaitGroup
	next := make(chan int)
	workers := runtime.NumCPU()
	if workers > 6 {
		workers = 6
	}
	for w := 0; w < workers; w++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for i := range next {
				src, err := os.ReadFile(names[i])
				if err != nil {
					out[i] = "SKIP " + names[i] + "\n"
					continue
				}
				a, b := dump(names[i], src, scanner.ScanComments), dump(names[i], src, 0)
				if verbose {
					out[i] = string(a) + string(b)
				} else {
					out[i] = fmt.Sprintf("%016x %016x %s\n", hash(a), hash(b), names[i])
				}
			}
		}()
	}
	for i := range names {
		next <- i
	}
	close(next)
	wg.Wait()
	w := bufio.NewWriter(os.Stdout)
	for _, s := range out {
		w.WriteString(s)
	}
	w.Flush()
}
)go";

// The text must match that of the Go program's dump function byte for byte, since Compare hashes
// both. A token's line holds its offset, adjusted position, raw position, kind, literal length and
// literal. For the source "x" in a file f.go the first line is "0 f.go:1:1 1:1 IDENT 1 x". A
// literal is written as it stands, newlines included, so one token may spread over several lines
// of the dump.
std::string Dump(const std::string& name, std::string_view src, unsigned mode) {
  std::string out;
  token::FileSet fset;
  token::File* file = fset.AddFile(name, static_cast<int>(src.size()));
  Scanner s;
  s.Init(
      file, src,
      [&out](token::Position pos, std::string_view msg) {
        // The handler appends while Scan runs, so an ERR line stands before the line of the token
        // whose scan reported it. That puts the order of errors and tokens into the comparison
        // too.
        out.append("ERR ").append(pos.String()).append(": ").append(msg).append("\n");
      },
      mode);
  for (;;) {
    token::Pos pos;
    std::string_view lit;
    const token::Tok tok = s.Scan(&pos, &lit);
    // PositionFor with false leaves line directives out, while PositionOf below applies them. Both
    // are written, so that a directive handled wrongly shows even where the byte offsets agree.
    const token::Position raw = fset.PositionFor(pos, false);
    out.append(std::to_string(file->Offset(pos))).append(" ").append(fset.PositionOf(pos).String()).append(" ");
    out.append(std::to_string(raw.line)).append(":").append(std::to_string(raw.column)).append(" ");
    out.append(token::String(tok)).append(" ").append(std::to_string(lit.size())).append(" ").append(lit);
    out.append("\n");
    // The test comes after the line is written, so the position of the end of file is compared as
    // well.
    if (tok == token::Tok::END_OF_FILE) break;
  }
  out.append("LINES ").append(std::to_string(file->LineCount())).append("\n");
  return out;
}

// This has to compute what hash/fnv's New64a does: xor the byte in first, then multiply, with
// unsigned overflow wrapping modulo 2^64. The cast matters where char is signed: a byte such as
// 0xff would otherwise be sign-extended and flip the upper 56 bits of h. An empty text yields the
// starting value.
uint64_t Fnv64a(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Sixteen lower-case digits padded with zeros, as Go's %016x prints them; the buffer has one more
// byte for the terminating NUL.
std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The first line where two dumps differ, for the failure message.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    // Both reads are done on each pass, before any test, so that the two streams stay on the same
    // line number.
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) return "dumps differ only in line ends";
    // Comparing the text alone is not enough, because a read that fails at the end leaves an empty
    // or an old line behind. With "a\n" against "a\n\n" the second pass has two empty strings, and
    // just the flags tell that one dump has ended.
    if (la != lb || more_a != more_b) return "line " + std::to_string(line) + ":\n  go:   " + la + "\n  ours: " + lb;
  }
}

class GoScannerDiffTest : public ::testing::Test {
 protected:
  // Builds the Go dump program anew for each test. A skip or a failed assertion here returns at
  // once and the test body does not run, but TearDown still does.
  void SetUp() override {
    if (testsupport::GoRoot().empty()) GTEST_SKIP() << "no go command";
    dir_ = testsupport::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    testsupport::WriteFile(dir_ + "/main.go", kDumpProgram);
    // An empty GOFLAGS keeps flags from the caller's environment out of the build. The assignments
    // have to stand before the command name, which is why "go" and its arguments are appended
    // last.
    std::vector<std::string> argv = {"env", "GOFLAGS="};
    const char* home = std::getenv("HOME");
    // The go command needs a directory for its build cache and commonly derives it from HOME. With
    // neither variable usable, the cache goes below dir_ and is removed with it.
    if (std::getenv("GOCACHE") == nullptr && (home == nullptr || *home == '\0')) {
      argv.push_back("GOCACHE=" + dir_ + "/cache");
    }
    for (const char* a : {"go", "build", "-o", "dump", "main.go"}) argv.push_back(a);
    const testsupport::RunResult r = testsupport::Run(argv, {}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void TearDown() override {
    // After a skip in SetUp the directory was not made and dir_ is still empty.
    if (!dir_.empty()) testsupport::RemoveAll(dir_);
  }
  void Compare(const std::vector<std::string>& files);

  // Empty until SetUp has made the directory. It holds the dump program and the sources that
  // RandomFragments writes.
  std::string dir_;
};

// Compare scans every file with both scanners and fails for those whose
// dumps differ, showing the first differing line of the first few.
void GoScannerDiffTest::Compare(const std::vector<std::string>& files) {
  std::string list;
  for (const std::string& f : files) list.append(f).append("\n");
  const testsupport::RunResult go = testsupport::Run({dir_ + "/dump"}, list);
  ASSERT_EQ(go.status, 0) << go.err;

  // The Go program stores its results by input index, so line i of its output belongs to files[i]
  // although several goroutines do the work. If the output is short, the remaining entries stay
  // empty, match no result of ours and count as mismatches.
  std::vector<std::string> want(files.size());
  {
    std::istringstream in(go.out);
    std::string line;
    for (size_t i = 0; i < files.size() && std::getline(in, line); ++i) want[i] = line;
  }

  std::mutex mu;
  std::vector<size_t> mismatches;
  std::atomic<size_t> skipped = 0;
  // The body may run on several threads at once: want and files are just read, skipped is atomic,
  // and mismatches is guarded by mu.
  testsupport::ParallelFor(files.size(), [&](size_t i) {
    if (want[i].rfind("SKIP ", 0) == 0) {
      ++skipped;
      return;
    }
    const std::string src = testsupport::ReadFile(files[i]);
    // The same form as the Go program's Sprintf: hash with comments, hash without, name. Swapping
    // the two modes would make nearly all files differ.
    const std::string got = Hex(Fnv64a(Dump(files[i], src, kScanComments))) + " " +
                            Hex(Fnv64a(Dump(files[i], src, 0))) + " " + files[i];
    if (got != want[i]) {
      std::lock_guard<std::mutex> lock(mu);
      mismatches.push_back(i);
    }
  });
  // A few files that Go could not read are tolerated, about one in a hundred. With 3000 files the
  // bound is 31, so 30 may be skipped; with fewer than 100 it is 1, so none may.
  EXPECT_LT(skipped.load(), files.size() / 100 + 1);

  // The threads append in no fixed order; sorting makes the reported files the same from run to
  // run.
  std::sort(mismatches.begin(), mismatches.end());
  for (size_t k = 0; k < mismatches.size() && k < 5; ++k) {
    const std::string& name = files[mismatches[k]];
    // The hashes tell that a file differs but not where, so it is dumped again in full by both
    // sides. With -v the Go program prints the dump with comments first, and the concatenation
    // below follows that order.
    const testsupport::RunResult v = testsupport::Run({dir_ + "/dump", "-v"}, name + "\n");
    const std::string src = testsupport::ReadFile(name);
    ADD_FAILURE() << name << ": " << FirstDifference(v.out, Dump(name, src, kScanComments) + Dump(name, src, 0));
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << files.size() << " files differ";
}

TEST_F(GoScannerDiffTest, AllFilesOfTheGoTree) {
  std::vector<std::string> files;
  for (const char* sub : {"/src", "/test"}) {
    for (std::string& f : testsupport::GoFiles(testsupport::GoRoot() + sub)) files.push_back(std::move(f));
  }
  // Guards against a pass that compared nothing, should the tree be found but hold hardly any
  // files.
  ASSERT_GT(files.size(), 1000u);
  Compare(files);
}

// Real code has few lexical errors; random strings of troublesome pieces
// (bad bytes, broken literals and escapes, directives, CR, BOM) reach the
// error paths and their positions.
TEST_F(GoScannerDiffTest, RandomFragments) {
  // The pieces are meant to join up: "//line ", "foo.go", ":5" and "\n" in a row make a directive,
  // and "0x" before "p" a broken number. The NUL needs its explicit length, since a view made from
  // a plain C string would end before it.
  static const std::string_view kFragments[] = {
      "x", "y1", "_", "\xc3\xa9", "\xe2\x84\x82", "\xd9\xa3", "0", "1", "9", "8", "7", "0x", "0X", "0b", "0o",
      ".", "e", "E", "p", "P", "+", "-", "i", "a", "f", "'", "\"", "`", "\\", "\\x", "\\u", "\\U", "\\0", "\\'",
      "\\\"", "n", "\n", "\r", "\r\n", " ", "\t", "/", "*", "//", "/*", "*/", "*\r/", "//line ", "/*line ", ":",
      "10", ":5", ":0", "foo.go", "../b.go", "/abs.go", std::string_view("\0", 1), "\xff", "\xef\xbb\xbf", "\xc3",
      "@", "#", "~", "&^", "<<=", "...", "..", "<-", ":=", "++", "return", "break", "func", "{", "}", "(", ")",
      ";", ",", "\xc2\xa0", "\xf0\x9f\x98\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\x80", "\x01",
      "\xef\xbf\xbd", "99999999999999999999", "1073741823",
  };
  static const std::string_view kDirectives[] = {
      "//line a.go:3\n", "//line :4:2\n", "/*line x/y.go:7:9*/", "x /*line q.go:2*/ y\n",
  };
  constexpr size_t kCount = std::size(kFragments);
  // The seed is fixed, so a run writes the same 3000 files and a failure can be repeated. The low
  // bits of such a generator have short periods; the shift drops them before the remainder is
  // taken.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto random = [&state](uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % n;
  };
  std::vector<std::string> files;
  for (int i = 0; i < 3000; ++i) {
    std::string src;
    // Three files in ten start with a complete directive, as the random pieces seldom form one at
    // the start of a line. Between 1 and 40 pieces follow.
    if (random(10) < 3) src += kDirectives[random(std::size(kDirectives))];
    for (uint64_t k = 1 + random(40); k > 0; --k) src += kFragments[random(kCount)];
    files.push_back(dir_ + "/f" + std::to_string(i) + ".go");
    testsupport::WriteFile(files.back(), src);
  }
  Compare(files);
}

}  // namespace
}  // namespace gofront::scanner
