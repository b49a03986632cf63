// The differential test: every .go file of the Go distribution's src and
// test trees, and perturbed copies of them, formatted by gofmt and by us;
// the texts must be byte for byte identical (or both must fail), and our
// output must be a fixed point of our formatting.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gofront/format/format.h"
#include "gofront/scanner/scanner.h"
#include "testsupport/testsupport.h"

namespace gofront::format {
namespace {

// Collects mismatching files; the failure message lists the first few.
class Mismatches {
 public:
  // Workers of ParallelFor call this concurrently, hence the lock. size() and Report() take none,
  // so call them only once the parallel loop that fills the list has returned.
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mu_);
    list_.push_back(what);
  }
  size_t size() const { return list_.size(); }
  // Workers add in no fixed order, so the list is sorted, in place, to give the same message from
  // run to run. At most 25 entries are printed; size() still gives the full count.
  std::string Report() {
    std::sort(list_.begin(), list_.end());
    std::string s;
    for (size_t i = 0; i < list_.size() && i < 25; ++i) s += "  " + list_[i] + "\n";
    if (list_.size() > 25) s += "  ...\n";
    return s;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> list_;
};

// Drops the error text: the tests compare only whether formatting succeeds, not how a failure is
// worded.
bool Format(const std::string& src, bool fragment_ok, std::string* out) {
  SourceOptions opts;
  opts.fragment_ok = fragment_ok;
  std::string errors;
  return Source("input.go", src, opts, out, &errors);
}

// Empty when there is no Go toolchain, which both callers turn into a skipped test rather than a
// pass.
std::vector<std::string> Corpus(const char* sub) {
  const std::string& root = testsupport::GoRoot();
  if (root.empty()) return {};
  return testsupport::GoFiles(root + "/" + sub);
}

void CheckCorpus(const char* sub) {
  std::vector<std::string> files = Corpus(sub);
  if (files.empty()) GTEST_SKIP() << "no Go toolchain";
  Mismatches bad, unstable;
  std::atomic<size_t> identical{0}, both_fail{0}, as_gofmt{0};
  testsupport::ParallelFor(files.size(), [&](size_t i) {
    const std::string& path = files[i];
    testsupport::RunResult g = testsupport::Run({"gofmt", path});
    std::string src = testsupport::ReadFile(path);
    std::string ours;
    // No fragments here: gofmt was given a path, and it accepts fragments only from standard
    // input.
    bool ok = Format(src, false, &ours);
    // A file that both sides refuse counts as agreement; only a one-sided failure is a mismatch.
    if (g.status != 0) {
      if (ok) {
        bad.Add(path + " (gofmt fails, we do not)");
      } else {
        ++both_fail;
      }
      return;
    }
    if (!ok) {
      bad.Add(path + " (we fail)");
      return;
    }
    if (ours != g.out) {
      bad.Add(path);
      return;
    }
    ++identical;
    std::string again;
    // The fixed-point check runs only on output already equal to gofmt's, so a change here comes
    // from the second pass alone.
    if (!Format(ours, false, &again) || again != ours) {
      // gofmt is not idempotent everywhere either; there we must do as it.
      testsupport::RunResult g2 = testsupport::Run({"gofmt"}, ours);
      if (g2.status == 0 && g2.out == again) {
        ++as_gofmt;
      } else {
        unstable.Add(path);
      }
    }
  });
  std::cout << "[ corpus " << sub << " ] identical " << identical << "/"
            << files.size() - both_fail << ", both fail " << both_fail << ", not idempotent "
            << unstable.size() << " (and " << as_gofmt << " where gofmt is not either)\n";
  EXPECT_EQ(bad.size(), 0u) << bad.size() << " of " << files.size() << " files differ from gofmt:\n"
                            << bad.Report();
  EXPECT_EQ(unstable.size(), 0u) << unstable.size() << " outputs change when formatted again:\n"
                                 << unstable.Report();
}

TEST(FormatGofmtTest, GoRootSrc) { CheckCorpus("src"); }
TEST(FormatGofmtTest, GoRootTest) { CheckCorpus("test"); }

// ---- perturbations ---------------------------------------------------------

struct TokenSpan {
  // The range is half open: src[begin, end) is the token as it stands in the source, so the gap
  // between neighbours a and b is src[a.end, b.begin).
  token::Tok tok;
  size_t begin, end;
};

// The tokens of src with their byte ranges (inserted semicolons left out);
// empty when src does not scan cleanly.
std::vector<TokenSpan> Tokens(const std::string& src) {
  token::FileSet fset;
  token::File* f = fset.AddFile("x.go", static_cast<int>(src.size()));
  scanner::Scanner s;
  bool failed = false;
  // An error only sets the flag. Scanning goes on to the end of the file, and the whole list is
  // thrown away afterwards.
  s.Init(f, src, [&failed](token::Position, std::string_view) { failed = true; }, scanner::kScanComments);
  std::vector<TokenSpan> out;
  for (;;) {
    token::Pos pos;
    std::string_view lit;
    token::Tok t = s.Scan(&pos, &lit);
    if (t == token::Tok::END_OF_FILE) break;
    // An inserted semicolon carries "\n" as its literal, a written one does not. Kept, it would
    // pose as a token where the source has only a line end, and AddSpaces and RemoveSpaces would
    // edit around it.
    if (t == token::Tok::SEMICOLON && lit == "\n") continue;
    size_t b = static_cast<size_t>(f->Offset(pos));
    // Operators and delimiters may come without a literal; their length is then that of their
    // fixed spelling.
    size_t len = lit.empty() ? token::String(t).size() : lit.size();
    if (t == token::Tok::COMMENT || token::IsLiteral(t)) {
      // Comment texts may have lost carriage returns: find the real end.
      len = lit.size();
      if (t == token::Tok::COMMENT && src.compare(b, 2, "/*") == 0) {
        size_t e = src.find("*/", b + 2);
        len = e == std::string::npos ? src.size() - b : e + 2 - b;
      } else if (t == token::Tok::COMMENT) {
        size_t e = src.find('\n', b);
        len = (e == std::string::npos ? src.size() : e) - b;
        // The carriage return of a CRLF line end belongs to the gap, not to the comment.
        if (len > 0 && src[b + len - 1] == '\r') --len;
      } else if (t == token::Tok::STRING && src[b] == '`') {
        size_t e = src.find('`', b + 1);
        len = e == std::string::npos ? src.size() - b : e + 1 - b;
      }
    }
    out.push_back({t, b, b + len});
  }
  // The perturbations hand back src unchanged for an empty list, and CheckPerturbed then leaves
  // the file out.
  if (failed) return {};
  return out;
}

// A line break is not blank here. RemoveSpaces must keep it, since Go may insert a semicolon
// there.
bool IsBlankOnly(const std::string& s, size_t b, size_t e) {
  for (size_t i = b; i < e; ++i)
    if (s[i] != ' ' && s[i] != '\t') return false;
  return true;
}

bool IsDelimiter(token::Tok t) {
  switch (t) {
    case token::Tok::LPAREN:
    case token::Tok::RPAREN:
    case token::Tok::LBRACK:
    case token::Tok::RBRACK:
    case token::Tok::LBRACE:
    case token::Tok::RBRACE:
    case token::Tok::COMMA:
    case token::Tok::SEMICOLON:
      return true;
    default:
      return false;
  }
}

// Drops a gap only next to a delimiter, so that no two words or operators fuse: "f( x , y )"
// becomes "f(x,y)", but "a b" stays. Throughout, at is the first byte of src not yet copied or
// dropped.
std::string RemoveSpaces(const std::string& src) {
  std::vector<TokenSpan> toks = Tokens(src);
  if (toks.empty()) return src;
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i + 1 < toks.size(); ++i) {
    const TokenSpan& a = toks[i];
    const TokenSpan& b = toks[i + 1];
    if (a.end < b.begin && IsBlankOnly(src, a.end, b.begin) && (IsDelimiter(a.tok) || IsDelimiter(b.tok))) {
      out.append(src, at, a.end - at);
      at = b.begin;
    }
  }
  out.append(src, at, std::string::npos);
  return out;
}

// Puts a space only where two tokens touch: "f(x)" becomes "f ( x )". Existing gaps stay as they
// are.
std::string AddSpaces(const std::string& src) {
  std::vector<TokenSpan> toks = Tokens(src);
  if (toks.empty()) return src;
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i + 1 < toks.size(); ++i) {
    if (toks[i].end == toks[i + 1].begin) {
      out.append(src, at, toks[i].end - at);
      out.push_back(' ');
      at = toks[i].end;
    }
  }
  out.append(src, at, std::string::npos);
  return out;
}

// Works on bytes, not tokens, so lines inside raw strings and block comments lose their
// indentation too. That is fine for the comparison, as both formatters get the same altered text.
std::string StripIndentation(const std::string& src) {
  std::string out;
  bool line_start = true;
  for (char c : src) {
    if (line_start && (c == ' ' || c == '\t')) continue;
    line_start = c == '\n';
    out.push_back(c);
  }
  return out;
}

// Comparing with the last byte written shrinks a run of any length: "a\n\n\nb" becomes "a\nb". A
// line holding only spaces or tabs breaks the run and stays.
std::string CollapseBlankLines(const std::string& src) {
  std::string out;
  for (char c : src) {
    if (c == '\n' && !out.empty() && out.back() == '\n') continue;
    out.push_back(c);
  }
  return out;
}

// Each newline followed by another is written twice, so a run of n becomes 2n-1: two newlines (one
// blank line) become three (two blank lines).
std::string DoubleBlankLines(const std::string& src) {
  std::string out;
  for (size_t i = 0; i < src.size(); ++i) {
    out.push_back(src[i]);
    if (src[i] == '\n' && i + 1 < src.size() && src[i + 1] == '\n') out.push_back('\n');
  }
  return out;
}

std::string CrLf(const std::string& src) {
  std::string out;
  for (char c : src) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Reverses the lines of every "import (" block.
std::string ShuffleImports(const std::string& src) {
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t open = src.find("\nimport (\n", at);
    if (open == std::string::npos) break;
    size_t body = open + 10;
    // The search starts at the newline that ends the "import (" line, 10 bytes being the length of
    // the pattern. An empty block thus finds its own ")" and not that of a later block.
    size_t close = src.find("\n)", body - 1);
    if (close == std::string::npos) break;
    std::vector<std::string> lines;
    size_t p = body;
    // close is the newline of the last line in the block, so that line is still taken and the loop
    // stops at the ")". Blank lines and comments are reversed like the rest.
    while (p <= close) {
      size_t nl = src.find('\n', p);
      lines.push_back(src.substr(p, nl - p));
      p = nl + 1;
    }
    std::reverse(lines.begin(), lines.end());
    out.append(src, at, body - at);
    for (const std::string& l : lines) out += l + "\n";
    at = close + 1;
  }
  out.append(src, at, std::string::npos);
  return out;
}

struct Perturbation {
  // Also serves as directory name and as the key in QUORLET_PERTURB, so it must be unique and hold
  // no comma or slash.
  const char* name;
  std::string (*apply)(const std::string&);
};

const Perturbation kPerturbations[] = {
    {"strip-indent", StripIndentation}, {"collapse-blank", CollapseBlankLines},
    {"double-blank", DoubleBlankLines}, {"remove-spaces", RemoveSpaces},
    {"add-spaces", AddSpaces},          {"crlf", CrLf},
    {"shuffle-imports", ShuffleImports},
};

// Each perturbation of the corpus is written to a directory that one
// gofmt -w run formats in place; gofmt's errors name the files it could not
// format. A sample also goes through both formatters' standard input.
void CheckPerturbed(const char* sub) {
  std::vector<std::string> files = Corpus(sub);
  if (files.empty()) GTEST_SKIP() << "no Go toolchain";
  std::vector<std::string> originals(files.size());
  testsupport::ParallelFor(files.size(), [&](size_t i) { originals[i] = testsupport::ReadFile(files[i]); });
  std::string tmp = testsupport::MakeTempDir();
  size_t total_bad = 0;
  std::string report;
  // QUORLET_PERTURB=name,name limits the run to some perturbations.
  const char* only = std::getenv("QUORLET_PERTURB");
  for (const Perturbation& pert : kPerturbations) {
    // Commas around both sides make only whole names match: "crlf,add-spaces" becomes
    // ",crlf,add-spaces,", in which ",crlf," is found but ",spaces," would not be.
    if (only && std::string(",") .append(only).append(",").find(std::string(",") + pert.name + ",") == std::string::npos)
      continue;
    std::string dir = tmp + "/" + pert.name;
    testsupport::Run({"mkdir", "-p", dir});
    std::vector<std::string> inputs(files.size());
    // Elements are char, not bool: vector<bool> packs its elements into shared words, so workers
    // setting neighbouring flags would race.
    std::vector<char> changed(files.size(), 0);
    testsupport::ParallelFor(files.size(), [&](size_t i) {
      inputs[i] = pert.apply(originals[i]);
      if (inputs[i] != originals[i]) {
        changed[i] = 1;
        // The index is the file name, which keeps equal base names apart and lets gofmt's messages
        // be mapped back to files[i].
        testsupport::WriteFile(dir + "/" + std::to_string(i) + ".go", inputs[i]);
      }
    });
    testsupport::RunResult g = testsupport::Run({"gofmt", "-w", dir});
    std::set<size_t> failed;
    size_t pos = 0;
    while (pos < g.err.size()) {
      size_t nl = g.err.find('\n', pos);
      std::string line = g.err.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? g.err.size() : nl + 1;
      if (line.compare(0, dir.size() + 1, dir + "/") != 0) continue;
      char* end = nullptr;
      // For "<dir>/12.go:3:1: ..." this reads 12 and leaves end at ".go:3:1: ...", which the next
      // test requires before it trusts the number.
      unsigned long index = std::strtoul(line.c_str() + dir.size() + 1, &end, 10);
      if (end && std::string_view(end).substr(0, 4) == ".go:") failed.insert(index);
    }
    Mismatches bad;
    std::atomic<size_t> identical{0}, both_fail{0}, count{0};
    testsupport::ParallelFor(files.size(), [&](size_t i) {
      if (!changed[i]) return;
      ++count;
      std::string gofmt = testsupport::ReadFile(dir + "/" + std::to_string(i) + ".go");
      std::string ours;
      bool ok = Format(inputs[i], false, &ours);
      bool gofmt_failed = failed.count(i) > 0;
      // gofmt -w leaves a file it cannot format as it was. So when we fail, the file is unchanged
      // and no message named it, gofmt may have failed as well.
      if (!ok && !gofmt_failed && gofmt == inputs[i]) {
        // gofmt may name the file after a //line directive: ask it again.
        gofmt_failed = testsupport::Run({"gofmt"}, inputs[i]).status != 0;
      }
      if (!ok || gofmt_failed) {
        // True when just one side failed: ok with gofmt_failed, or neither.
        if (ok != !gofmt_failed) {
          bad.Add(files[i] + (ok ? " (gofmt fails, we do not)" : " (we fail)"));
        } else {
          ++both_fail;
        }
        return;
      }
      if (ours != gofmt) {
        bad.Add(files[i]);
        return;
      }
      std::string again;
      if (!Format(ours, false, &again) || again != ours) {
        testsupport::RunResult g2 = testsupport::Run({"gofmt"}, ours);
        if (g2.status != 0 || g2.out != again) {
          bad.Add(files[i] + " (not idempotent)");
          return;
        }
      }
      // Counted before the sample below, so a file that differs only through standard input is
      // both identical and in bad.
      ++identical;
      // A sample through standard input, where fragments are accepted.
      if (i % 29 == 0) {
        testsupport::RunResult gs = testsupport::Run({"gofmt"}, inputs[i]);
        std::string stdin_ours;
        bool sok = Format(inputs[i], true, &stdin_ours);
        if (sok != (gs.status == 0) || (sok && stdin_ours != gs.out)) bad.Add(files[i] + " (stdin)");
      }
    });
    std::cout << "[ perturbed " << sub << " " << pert.name << " ] identical " << identical << "/"
              << count - both_fail << ", both fail " << both_fail << "\n";
    // Differences are gathered over all perturbations and asserted once at the end, so one bad
    // perturbation does not hide the others.
    if (bad.size() > 0) {
      total_bad += bad.size();
      report += std::string(pert.name) + ": " + std::to_string(bad.size()) + " of " +
                std::to_string(count) + " differ\n" + bad.Report();
    }
  }
  testsupport::RemoveAll(tmp);
  EXPECT_EQ(total_bad, 0u) << report;
}

TEST(FormatGofmtTest, PerturbedGoRootSrc) { CheckPerturbed("src"); }
TEST(FormatGofmtTest, PerturbedGoRootTest) { CheckPerturbed("test"); }

}  // namespace
}  // namespace gofront::format
