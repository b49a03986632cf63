// The scanner's fuzz target.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets.h"
#include "gofront/scanner/scanner.h"
#include "gofront/token/position.h"
#include "gofront/token/token.h"

namespace quorlet::fuzz {
namespace {

namespace scanner = gofront::scanner;
namespace token = gofront::token;
using token::Tok;

struct Token {
  Tok tok;
  int offset;
  std::string_view lit;
};

// One mode's scan. It keeps the scanner, which owns the literals that it
// copied without carriage returns, for the comparison of the two modes.
struct Scan {
  token::FileSet fset;
  scanner::Scanner s;
  std::vector<Token> tokens;
  std::vector<std::string> errors;
  std::string violation;
};

std::string At(const Token& t) {
  return " (" + std::string(token::String(t.tok)) + " at offset " + std::to_string(t.offset) + ")";
}

bool IsView(std::string_view src, std::string_view lit) {
  return lit.data() >= src.data() && lit.data() + lit.size() <= src.data() + src.size();
}

// SourceLength is how many source bytes lit stands for when it is src at
// offset with some carriage returns left out, or -1 when it is not.
int SourceLength(std::string_view src, int offset, std::string_view lit, bool* dropped_cr) {
  size_t i = static_cast<size_t>(offset);
  size_t j = 0;
  *dropped_cr = false;
  while (j < lit.size()) {
    if (i >= src.size()) return -1;
    if (src[i] == lit[j]) {
      ++i;
      ++j;
    } else if (src[i] == '\r') {
      ++i;
      *dropped_cr = true;
    } else {
      return -1;
    }
  }
  // The text of a //-comment, or of a /*-comment or raw string that the
  // end of the file cuts off, leaves out the carriage returns that end it.
  const bool open = lit.substr(0, 2) == "//" ||
                    (lit.substr(0, 2) == "/*" && !(lit.size() >= 4 && lit.ends_with("*/"))) ||
                    (lit[0] == '`' && !(lit.size() >= 2 && lit.ends_with('`')));
  if (open) {
    for (; i < src.size() && src[i] == '\r'; ++i) *dropped_cr = true;
  }
  return static_cast<int>(i) - offset;
}

// Length checks one token against the source and returns how many source
// bytes it covers, or -1 with scan->violation set.
int Length(std::string_view src, const Token& t, Scan* scan) {
  const std::string_view rest = src.substr(static_cast<size_t>(t.offset));
  const auto fail = [&](const std::string& what) {
    scan->violation = what + At(t);
    return -1;
  };
  if (t.tok == Tok::END_OF_FILE) {
    if (!rest.empty()) return fail("end of file before the end");
    return 0;
  }
  if (t.tok == Tok::SEMICOLON && t.lit == "\n" && !IsView(src, t.lit)) {
    if (!rest.empty() && rest[0] != '\n' && rest[0] != '/') return fail("inserted semicolon before no newline or comment");
    return 0;
  }
  if (token::IsOperator(t.tok) && t.tok != Tok::SEMICOLON) {
    if (!t.lit.empty()) return fail("operator with a literal");
    const std::string_view spelling = token::String(t.tok);
    if (rest.substr(0, spelling.size()) != spelling) return fail("operator not spelled at its position");
    return static_cast<int>(spelling.size());
  }
  if (t.tok == Tok::ILLEGAL && t.lit == "\uFFFD" && !IsView(src, t.lit)) {
    // A byte that is no UTF-8, or a replacement character written out.
    return rest.substr(0, 3) == "\uFFFD" ? 3 : 1;
  }
  if (t.lit.empty()) return fail("empty literal");
  if (IsView(src, t.lit)) {
    if (t.lit.data() != rest.data()) return fail("literal is no view at its position");
  } else {
    bool dropped_cr = false;
    const int n = SourceLength(src, t.offset, t.lit, &dropped_cr);
    if (n < 0) return fail("copied literal differs from the source");
    if (!dropped_cr) return fail("literal copied without a carriage return to drop");
    if (t.tok != Tok::COMMENT && !(t.tok == Tok::STRING && t.lit[0] == '`')) return fail("copied literal that is no comment or raw string");
    return n;
  }
  if (t.tok == Tok::IDENT && t.lit.size() > 1 && token::Lookup(t.lit) != Tok::IDENT) return fail("keyword scanned as identifier");
  if (token::IsKeyword(t.tok) && t.lit != token::String(t.tok)) return fail("keyword's literal is not its spelling");
  if (t.tok == Tok::COMMENT && t.lit.substr(0, 2) != "//" && t.lit.substr(0, 2) != "/*") return fail("comment without a marker");
  if (t.tok == Tok::STRING && t.lit[0] != '"' && t.lit[0] != '`') return fail("string without a quote");
  if (t.tok == Tok::CHAR && t.lit[0] != '\'') return fail("rune without a quote");
  return static_cast<int>(t.lit.size());
}

// The bytes that may lie between two tokens when comments are tokens.
bool IsGap(std::string_view src, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const char c = src[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (i == 0 && src.substr(0, 3) == "\xEF\xBB\xBF") {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

void ScanAll(std::string_view src, unsigned mode, Scan& scan) {
  token::File* file = scan.fset.AddFile("fuzz.go", static_cast<int>(src.size()));
  if (!file) return;
  int reported = 0;
  scanner::Scanner& s = scan.s;
  s.Init(
      file, src,
      [&](token::Position pos, std::string_view msg) {
        ++reported;
        if (pos.offset < 0 || static_cast<size_t>(pos.offset) > src.size()) {
          scan.violation = "error outside the file: " + std::string(msg);
        }
        scan.errors.push_back(pos.String() + ": " + std::string(msg));
      },
      mode);

  // Every call consumes a byte or inserts a semicolon, which is never done
  // twice in a row, so the end must come within this many tokens.
  const size_t limit = 2 * src.size() + 2;
  std::vector<int> line_of(src.size() + 1, 1);
  for (size_t i = 0; i < src.size(); ++i) line_of[i + 1] = line_of[i] + (src[i] == '\n');
  // A newline that ends the file starts no line (as in Go's token.File).
  if (!src.empty() && src.back() == '\n') --line_of[src.size()];
  int next_free = 0;  // first offset that the next token may take
  bool after_inserted_semi = false;
  for (;;) {
    if (scan.tokens.size() > limit) {
      scan.violation = "no end of file after " + std::to_string(limit) + " tokens";
      return;
    }
    token::Pos pos = 0;
    Token t{};
    t.tok = s.Scan(&pos, &t.lit);
    t.offset = pos - file->Base();
    if (t.offset < 0 || static_cast<size_t>(t.offset) > src.size()) {
      scan.violation = "position outside the file" + At(t);
      return;
    }
    scan.tokens.push_back(t);
    if (t.offset < next_free) {
      scan.violation = "token overlaps the one before" + At(t);
      return;
    }
    if ((mode & scanner::kScanComments) && !IsGap(src, static_cast<size_t>(next_free), static_cast<size_t>(t.offset))) {
      scan.violation = "source skipped before" + At(t);
      return;
    }
    const token::Position p = file->PositionFor(pos, false);
    if (p.line != line_of[static_cast<size_t>(t.offset)] || p.offset != t.offset) {
      scan.violation = "line table gives line " + std::to_string(p.line) + ", not " +
                       std::to_string(line_of[static_cast<size_t>(t.offset)]) + At(t);
      return;
    }
    (void)file->PositionOf(pos).String();  // line directives applied
    const int n = Length(src, t, &scan);
    if (n < 0) return;
    const bool inserted_semi = t.tok == Tok::SEMICOLON && n == 0;
    if (inserted_semi && after_inserted_semi) {
      scan.violation = "two inserted semicolons in a row" + At(t);
      return;
    }
    after_inserted_semi = inserted_semi;
    next_free = t.offset + n;
    if (t.tok == Tok::END_OF_FILE) break;
  }
  if (s.ErrorCount() != reported) scan.violation = "error count differs from the errors reported";
}

}  // namespace

std::string FuzzScanner(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  Scan plain;
  ScanAll(src, 0, plain);
  if (!plain.violation.empty()) return "without comments: " + plain.violation;
  Scan with;
  ScanAll(src, scanner::kScanComments, with);
  if (!with.violation.empty()) return "with comments: " + with.violation;
  if (plain.errors != with.errors) return "the two modes report different errors";
  size_t i = 0;
  for (const Token& t : with.tokens) {
    if (t.tok == Tok::COMMENT) continue;
    if (i >= plain.tokens.size()) return "comment mode has more tokens";
    const Token& u = plain.tokens[i++];
    if (t.tok != u.tok || t.offset != u.offset || t.lit != u.lit) return "modes differ at" + At(t) + " and" + At(u);
  }
  if (i != plain.tokens.size()) return "comment mode has fewer tokens";
  return {};
}

}  // namespace quorlet::fuzz
