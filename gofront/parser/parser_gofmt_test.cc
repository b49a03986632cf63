// Differential tests against the Go toolchain. Every .go file of
// $GOROOT/src and $GOROOT/test, plus seeded mutants of some of them that
// exercise error recovery, must be accepted or rejected as gofmt does, with
// gofmt's error lines in both of its modes; and for a sample of them, the
// tree (every node, position, token, comment group and attachment) must
// equal go/parser's, as dumped by a small Go program built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gofront/ast/ast.h"
#include "gofront/parser/parser.h"
#include "testsupport/testsupport.h"

namespace gofront::parser {
namespace {

// The Go side of the tree comparison: it prints, per file, exactly what
// ast::Dump prints for our tree (after the error lines), or a hash of it.
constexpr const char* kGoDumper = R"go(package main

import (
	"bufio"
	"flag"
	"fmt"
	"go/ast"
	"go/parser"
	"go/scanner"
	"go/token"
	"hash/fnv"
	"os"
	"reflect"
	"strings"
)

func main() {
	hash := flag.Bool("hash", false, "print one hash per file")
	flag.Parse()
	w := bufio.NewWriter(os.Stdout)
	defer w.Flush()
	for _, name := range flag.Args() {
		src, err := os.ReadFile(name)
		if err != nil {
			fmt.Fprintf(w, "FILE\t%s\tunreadable\n", name)
			continue
		}
		var b strings.Builder
		dump(&b, name, src)
		if *hash {
			h := fnv.New64a()
			h.Write([]byte(b.String()))
			fmt.Fprintf(w, "FILE\t%s\t%016x\n", name, h.Sum64())
		} else {
			w.WriteString(b.String())
		}
	}
}

func dump(b *strings.Builder, name string, src []byte) {
	fset := token.NewFileSet()
	mode := parser.SkipObjectResolution | parser.ParseComments | parser.AllErrors
	f, err := parser.ParseFile(fset, name, src, mode)
	if el, ok := err.(scanner.ErrorList); ok {
		for _, e := range el {
			fmt.Fprintf(b, "ERR %s\n", e)
		}
	}
	off := func(p token.Pos) string {
		if !p.IsValid() {
			return "-"
		}
		return fmt.Sprint(int(p) - 1)
	}
	depth := 0
	ast.Inspect(f, func(n ast.Node) bool {
		if n == nil {
			depth--
			return false
		}
		v := reflect.ValueOf(n).Elem()
		t := v.Type()
		fmt.Fprintf(b, "%s%s [%s,%s)", strings.Repeat(" ", depth), t.Name(), off(n.Pos()), off(n.End()))
		for i := 0; i < t.NumField(); i++ {
			fv := v.Field(i)
			fn := t.Field(i).Name
			switch x := fv.Interface().(type) {
			case token.Pos:
				fmt.Fprintf(b, " %s=%s", fn, off(x))
			case token.Token:
				fmt.Fprintf(b, " %s=%s", fn, x)
			case string:
				fmt.Fprintf(b, " %s=%q", fn, x)
			case bool:
				fmt.Fprintf(b, " %s=%v", fn, x)
			case ast.ChanDir:
				fmt.Fprintf(b, " %s=%d", fn, x)
			case *ast.Scope, *ast.Object:
			default:
				if fv.Kind() == reflect.Slice {
					if fn != "Unresolved" && fn != "Imports" && fn != "Comments" {
						fmt.Fprintf(b, " #%s=%d", fn, fv.Len())
					}
				} else if (fv.Kind() == reflect.Ptr || fv.Kind() == reflect.Interface) && fv.IsNil() {
					fmt.Fprintf(b, " %s=nil", fn)
				}
			}
		}
		b.WriteString("\n")
		depth++
		return true
	})
	fmt.Fprintf(b, "IMPORTS %d\n", len(f.Imports))
	for _, im := range f.Imports {
		fmt.Fprintf(b, " IMPORT %s end=%s\n", im.Path.Value, off(im.EndPos))
	}
	for _, g := range f.Comments {
		fmt.Fprintf(b, "GROUP [%s,%s)\n", off(g.Pos()), off(g.End()))
		for _, c := range g.List {
			fmt.Fprintf(b, " C %s %q\n", off(c.Slash), c.Text)
		}
	}
}
)go";

// Hashes with 64-bit FNV-1a, the same function as the dumper's fnv.New64a, so equal dumps give
// equal hashes on both sides. Iterating as unsigned char matters: a plain char may be signed, and
// a byte of 0x80 or more would then flip the upper bits of h as well.
uint64_t Fnv64a(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    // The XOR comes before the multiplication in the 1a variant; swapping the two steps gives
    // FNV-1, which would disagree with the Go side on nearly every input.
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Renders one newline-terminated line per error. Without a prefix the text compares directly with
// gofmt's standard error; with "ERR " it matches the head of the Go dumper's output.
std::string ErrorLines(const scanner::ErrorList& errors, std::string_view prefix = {}) {
  std::string out;
  for (const scanner::Error& e : errors.errors()) {
    out += prefix;
    out += e.String();
    out += '\n';
  }
  return out;
}

// OurDump is what the Go dumper prints for one file.
std::string OurDump(const std::string& path, const std::string& src) {
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  // Read the base before ParseFile adds the file to fset. Dump subtracts it to print offsets from
  // 0, as the Go side does with int(p) - 1, since a new Go FileSet starts at base 1.
  token::Pos base = fset.Base();
  ast::File* f = ParseFile(fset, path, src, arena, kParseComments | kAllErrors, &errors);
  return ErrorLines(errors, "ERR ") + ast::Dump(f, base);
}

// Mutants: seeded edits of real files (cuts, token insertions, copies and
// truncations), so that the comparison covers error recovery broadly.
std::vector<std::string> MakeMutants(const std::vector<std::string>& files, const std::string& dir, int count) {
  // Besides ordinary tokens the list holds lone quote characters, which open literals that may
  // swallow the text after them, a control byte, a byte that is invalid in UTF-8, and newlines,
  // which can trigger automatic semicolons.
  static const char* const kTokens[] = {
      "(", ")", "[", "]", "{", "}", ",", ";", ":", ".", "...", "=", ":=", "+", "*", "<-", "~", "|",
      "func", "type", "var", "const", "import", "package", "if", "else", "for", "range", "switch", "case",
      "default", "select", "go", "defer", "return", "struct", "interface", "map", "chan", "x", "1", "\"s\"",
      "\n", "//c\n", "/*c*/", "[]", "T[P]", "a.b", "&", "!", "++", "\"", "'", "`", "\x01", "\xff"};
  // A fixed seed makes the mutants repeatable for the same files in the same order. Taking rng()
  // modulo n keeps that true across standard libraries, whose distribution classes may differ.
  // Adding or reordering a draw changes all the later mutants.
  std::mt19937_64 rng(20221);
  // Returns a value from 0 to n - 1, so n must not be 0; files must therefore not be empty.
  // Positions are drawn with size() + 1, which stays valid even after an edit has emptied the
  // source.
  auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string src = testsupport::ReadFile(files[pick(files.size())]);
    if (src.size() > 8000) src.resize(8000);
    int edits = 1 + static_cast<int>(pick(3));
    for (int k = 0; k < edits; ++k) {
      size_t p = pick(src.size() + 1);
      // Of the ten values, 0 to 2 cut text, 3 to 7 insert tokens, 8 truncates the file at p and 9
      // copies a piece of the file to p.
      size_t op = pick(10);
      if (op < 3) {
        // Removes 1 to 30 bytes; erase stops at the end of the string, and p equal to the size
        // removes nothing.
        src.erase(p, 1 + pick(30));
      } else if (op < 8) {
        std::string ins;
        for (size_t t = 1 + pick(3); t > 0; --t) {
          ins += kTokens[pick(std::size(kTokens))];
          // The space keeps inserted tokens apart, so that "&" followed by "&" stays two tokens.
          // The first one may still join the text before p.
          ins += ' ';
        }
        src.insert(p, ins);
      } else if (op < 9) {
        src.resize(p);
      } else {
        size_t q = pick(src.size() + 1);
        // substr makes a copy first, so inserting into the same string is well defined. When q is
        // the size, the copy is empty and this edit changes nothing.
        src.insert(p, src.substr(q, 1 + pick(50)));
      }
    }
    std::string path = dir + "/m" + std::to_string(i) + ".go";
    testsupport::WriteFile(path, src);
    out.push_back(path);
  }
  return out;
}

// Collects the corpus and writes the mutants once for the whole suite, as both tests read the same
// lists. The tests must not change them.
class ParserGofmtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves the lists and dir_ empty when there is no Go toolchain; SetUp then skips each test
    // before its body can use them.
    if (testsupport::GoRoot().empty()) return;
    for (const char* sub : {"/src", "/test"}) {
      for (std::string& f : testsupport::GoFiles(testsupport::GoRoot() + sub)) corpus_->push_back(std::move(f));
    }
    *dir_ = testsupport::MakeTempDir();
    *mutants_ = MakeMutants(*corpus_, *dir_, 600);
  }
  static void TearDownTestSuite() {
    // An empty dir_ means that SetUpTestSuite returned early and made no directory to remove.
    if (!dir_->empty()) testsupport::RemoveAll(*dir_);
  }
  void SetUp() override {
    if (testsupport::GoRoot().empty()) GTEST_SKIP() << "no Go toolchain";
  }

  // The three objects are held by pointers and never deleted, so no destructor runs for them at
  // program exit.
  static inline std::vector<std::string>* corpus_ = new std::vector<std::string>;
  static inline std::vector<std::string>* mutants_ = new std::vector<std::string>;
  static inline std::string* dir_ = new std::string;
};

// Mismatches collects failing files for one report.
class Mismatches {
 public:
  // Called from the parallel workers, hence the lock. Every mismatch is counted, but only the
  // first 20 to arrive keep their text, in an order that depends on the threads.
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mu_);
    ++count_;
    if (list_.size() < 20) list_.push_back(what);
  }
  // Neither count nor Report takes the lock, so they may be called only when no worker can still
  // call Add, as the tests do after ParallelFor.
  size_t count() const { return count_; }
  std::string Report() const {
    std::string s = std::to_string(count_) + " mismatching files";
    for (const std::string& l : list_) s += "\n" + l;
    if (count_ > list_.size()) s += "\n...";
    return s;
  }

 private:
  std::mutex mu_;
  size_t count_ = 0;
  std::vector<std::string> list_;
};

TEST_F(ParserGofmtTest, ErrorsMatchGofmtInBothModes) {
  std::vector<std::string> files = *corpus_;
  // Mutants go after the corpus, so an index below corpus_->size() identifies a real file; the
  // rejection counters rely on this.
  files.insert(files.end(), mutants_->begin(), mutants_->end());
  // There are 600 mutants, so this demands at least 401 corpus files and keeps a nearly empty Go
  // tree from passing as a success.
  ASSERT_GT(files.size(), 1000u);
  Mismatches all_mode, filtered_mode;
  std::mutex mu;
  size_t rejected_corpus = 0, rejected_mutants = 0;
  testsupport::ParallelFor(files.size(), [&](size_t i) {
    const std::string& path = files[i];
    std::string src = testsupport::ReadFile(path);
    token::FileSet fset;
    ast::Arena arena;
    scanner::ErrorList errors;
    ParseFile(fset, path, src, arena, kParseComments | kAllErrors, &errors);
    // The -e flag corresponds to kAllErrors. With -l gofmt prints file names instead of formatted
    // source, and only its standard error is compared. The path is also the name given to
    // ParseFile, so the line prefixes agree.
    testsupport::RunResult go = testsupport::Run({"gofmt", "-e", "-l", path});
    std::string ours = ErrorLines(errors);
    if (ours != go.err) {
      all_mode.Add(path + "\n  gofmt -e:\n" + go.err + "  ours:\n" + ours);
    }
    if (!go.err.empty()) {
      std::lock_guard<std::mutex> lock(mu);
      ++(i < corpus_->size() ? rejected_corpus : rejected_mutants);
    }
    // When neither side reports an error there is nothing to filter, so the second parse and gofmt
    // run are saved. An error on either side alone still goes on to the filtered comparison.
    if (go.err.empty() && errors.empty()) return;
    token::FileSet fset2;
    ast::Arena arena2;
    scanner::ErrorList filtered;
    ParseFile(fset2, path, src, arena2, kParseComments, &filtered);
    testsupport::RunResult plain = testsupport::Run({"gofmt", "-l", path});
    std::string ours2 = ErrorLines(filtered);
    if (ours2 != plain.err) filtered_mode.Add(path + "\n  gofmt:\n" + plain.err + "  ours:\n" + ours2);
  });
  std::cout << corpus_->size() << " files, " << rejected_corpus << " rejected; " << mutants_->size()
            << " mutants, " << rejected_mutants << " rejected\n";
  EXPECT_EQ(all_mode.count(), 0u) << "all-errors mode: " << all_mode.Report();
  EXPECT_EQ(filtered_mode.count(), 0u) << "filtered mode: " << filtered_mode.Report();
}

// FirstDifference shows where two dumps part.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
    // Reached for texts that split into the same lines, which includes two that differ only in a
    // final newline.
    if (ea && eb) return "no difference";
    if (ea || eb || la != lb) {
      return "line " + std::to_string(line) + ":\n  go:   " + (ea ? "<end>" : la) + "\n  ours: " + (eb ? "<end>" : lb);
    }
  }
}

TEST_F(ParserGofmtTest, TreesMatchGoParser) {
  std::string dir = *dir_ + "/dumper";
  testsupport::RunResult mk = testsupport::Run({"mkdir", "-p", dir});
  ASSERT_EQ(mk.status, 0);
  testsupport::WriteFile(dir + "/main.go", kGoDumper);
  std::vector<std::string> build = {"go", "build", "-o", dir + "/godump", dir + "/main.go"};
  // The go command needs a place for its build cache, which it normally derives from the
  // environment. With neither variable set, env supplies one inside the temporary directory, which
  // is removed with the suite.
  if (!std::getenv("HOME") && !std::getenv("GOCACHE")) {
    build.insert(build.begin(), {"env", "GOCACHE=" + dir + "/cache"});
  }
  testsupport::RunResult b = testsupport::Run(build);
  if (b.status != 0) GTEST_SKIP() << "cannot build the Go dumper: " << b.err;

  // Every third file of the corpus keeps the run short; all mutants.
  std::vector<std::string> files;
  for (size_t i = 0; i < corpus_->size(); i += 3) files.push_back((*corpus_)[i]);
  files.insert(files.end(), mutants_->begin(), mutants_->end());
  constexpr size_t kBatch = 40;
  // Rounds up so that a partial batch is not lost: 81 files give (81 + 39) / 40 = 3 batches, the
  // last holding one file.
  size_t batches = (files.size() + kBatch - 1) / kBatch;
  Mismatches bad;
  testsupport::ParallelFor(batches, [&](size_t bi) {
    std::vector<std::string> argv = {dir + "/godump", "-hash"};
    size_t end = std::min(files.size(), (bi + 1) * kBatch);
    for (size_t i = bi * kBatch; i < end; ++i) argv.push_back(files[i]);
    testsupport::RunResult r = testsupport::Run(argv);
    std::istringstream lines(r.out);
    for (size_t i = bi * kBatch; i < end; ++i) {
      std::string line;
      // The dumper prints exactly one line per argument, in order and even for an unreadable file,
      // so line and file stay paired. If the output ends early, line stays empty and the file
      // counts as a mismatch.
      std::getline(lines, line);
      std::string ours = OurDump(files[i], testsupport::ReadFile(files[i]));
      // Holds 16 hexadecimal digits and the terminating NUL; the zero padding matches the %016x of
      // the dumper.
      char hash[17];
      std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv64a(ours)));
      if (line == "FILE\t" + files[i] + "\t" + hash) continue;
      // Only a mismatch pays for a second dumper run, which prints the whole tree instead of its
      // hash so that the first differing line can be shown.
      std::string want = testsupport::Run({dir + "/godump", files[i]}).out;
      bad.Add(files[i] + ": " + FirstDifference(want, ours));
    }
  });
  std::cout << files.size() << " trees compared\n";
  EXPECT_EQ(bad.count(), 0u) << bad.Report();
}

}  // namespace
}  // namespace gofront::parser
