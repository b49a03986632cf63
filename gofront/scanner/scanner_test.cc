/*
 * Checks the scanner and ErrorList against tables of small sources written out by hand. Most
 * scanner tests go through ScanAll, which scans a source to its end and renders tokens, errors and
 * some positions as strings, so that a case is one line of text. Several tests scan a source
 * twice, once as it is and once with blanks after it, to hold the scanner's fast path and its
 * general path to the same results. The remaining tests drive a Scanner directly where the line
 * table, the error count, a second Init or very large input matters. The ErrorList tests at the
 * end need no scanner.
 */
#include "gofront/scanner/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace gofront::scanner {
namespace {

using token::Tok;
using namespace std::string_view_literals;

// Makes line ends and tabs visible in expected strings and failure messages. Other bytes, NUL and
// backslash among them, pass unchanged, which is why an inserted semicolon reads ;(\\n) in the
// tables.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

// The scan of one source: tokens as "KIND(literal)" (the literal left out
// when empty or equal to the spelling), errors as "line:col: msg" in the
// order reported, and the positions of identifiers and of the end.
struct Scanned {
  std::string tokens;
  std::string errors;
  std::string positions;
};

// Scans text to the end of file in the given mode. The file name matters just for the positions
// and for relative names in line directives. Literals are views into the local buffer or the
// scanner's storage, so they are copied into the result before either goes away.
Scanned ScanAll(std::string_view text, unsigned mode, std::string_view filename = "c.go") {
  // In a buffer of its exact size, so that the address sanitizer sees any
  // read past the end.
  const auto buffer = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), buffer.get());
  const std::string_view src(buffer.get(), text.size());
  token::FileSet fset;
  token::File* file = fset.AddFile(filename, static_cast<int>(src.size()));
  Scanned out;
  Scanner s;
  s.Init(
      file, src,
      [&out](token::Position pos, std::string_view msg) {
        // The position passed to the handler has line directives applied, so the expected line and
        // column are the adjusted ones. Errors are joined with '|' in the order of the calls,
        // which need not be the order of their columns: "0x_" gives 1:4 before 1:3.
        if (!out.errors.empty()) out.errors += '|';
        out.errors += std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " + std::string(msg);
      },
      mode);
  for (;;) {
    token::Pos pos;
    std::string_view lit;
    const Tok tok = s.Scan(&pos, &lit);
    if (!out.tokens.empty()) out.tokens += ' ';
    out.tokens += token::String(tok);
    // Leaving out a literal that equals the spelling keeps keywords short and tells the two kinds
    // of semicolon apart: one written in the source prints as ";", an inserted one, whose literal
    // is a newline, as ";(\n)".
    if (!lit.empty() && lit != token::String(tok)) out.tokens.append("(").append(Escape(lit)).append(")");
    if (tok == Tok::IDENT || tok == Tok::END_OF_FILE) {
      if (!out.positions.empty()) out.positions += ' ';
      out.positions += fset.PositionOf(pos).String();
    }
    // The end of file is recorded before the loop stops, so tokens ends in "EOF" and positions has
    // at least one entry.
    if (tok == Tok::END_OF_FILE) break;
  }
  return out;
}

// One source and the tokens expected of it, in the form that ScanAll writes. LiteralForms leaves
// off the inserted semicolon and the EOF and adds them itself.
struct TokensCase {
  std::string_view src;
  std::string_view tokens;
};

TEST(ScannerTest, TokensAndSemicolons) {
  // A semicolon is due after names, literals, closing brackets, ++, -- and four keywords, hence
  // none after goto. An ILLEGAL token leaves what was due before it: "x @\n" gets a semicolon
  // because of x, "$\n" gets none. Longest match decides the rest: "1..2" is 1. and .2, while
  // "a..b" has two single periods, as only three in a row make "...".
  const TokensCase table[] = {

      {"x\n", "IDENT(x) ;(\\n) EOF"},
      {"x", "IDENT(x) ;(\\n) EOF"},
      {"return\nbreak\ncontinue\nfallthrough\ngoto\n", "return ;(\\n) break ;(\\n) continue ;(\\n) fallthrough ;(\\n) goto EOF"},
      {"x++\ny--\n", "IDENT(x) ++ ;(\\n) IDENT(y) -- ;(\\n) EOF"},
      {")\n]\n}\n", ") ;(\\n) ] ;(\\n) } ;(\\n) EOF"},
      {"1\n1.5\n1i\n'a'\n\"s\"\n`r`\n", "INT(1) ;(\\n) FLOAT(1.5) ;(\\n) IMAG(1i) ;(\\n) CHAR('a') ;(\\n) STRING(\"s\") ;(\\n) STRING(`r`) ;(\\n) EOF"},
      {"+\n", "+ EOF"},
      {"x // c\ny", "IDENT(x) ;(\\n) IDENT(y) ;(\\n) EOF"},
      {"x /* c */\n", "IDENT(x) ;(\\n) EOF"},
      {"x /* a\nb */ y", "IDENT(x) ;(\\n) IDENT(y) ;(\\n) EOF"},
      {"x /* a */ y", "IDENT(x) IDENT(y) ;(\\n) EOF"},
      {"x /* a */ /* b */\n", "IDENT(x) ;(\\n) EOF"},
      {"x /* a */ // b\ny", "IDENT(x) ;(\\n) IDENT(y) ;(\\n) EOF"},
      {"x;y", "IDENT(x) ; IDENT(y) ;(\\n) EOF"},
      {"x\r\n", "IDENT(x) ;(\\n) EOF"},
      {"func f() {}\n", "func IDENT(f) ( ) { } ;(\\n) EOF"},
      {"x\n\n\ny\n", "IDENT(x) ;(\\n) IDENT(y) ;(\\n) EOF"},
      {"a..b", "IDENT(a) . . IDENT(b) ;(\\n) EOF"},
      {"5.String", "FLOAT(5.) IDENT(String) ;(\\n) EOF"},
      {"1..2", "FLOAT(1.) FLOAT(.2) ;(\\n) EOF"},
      {"x.5", "IDENT(x) FLOAT(.5) ;(\\n) EOF"},
      {"...", "... EOF"},
      {"+ - * / % & | ^ << >> &^ += -= *= /= %= &= |= ^= <<= >>= &^= && || <- ++ -- == < > = ! != <= >= := ... ( [ { , . ) ] } ; : ~", "+ - * / % & | ^ << >> &^ += -= *= /= %= &= |= ^= <<= >>= &^= && || <- ++ -- == < > = ! != <= >= := ... ( [ { , . ) ] } ; : ~ EOF"},
      {"caf\xc3\xa9 \xe2\x84\x82x x\xd9\xa3 _x9 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "IDENT(caf\xc3\xa9) IDENT(\xe2\x84\x82x) IDENT(x\xd9\xa3) IDENT(_x9) IDENT(\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e) ;(\\n) EOF"},
      {"a&&^b", "IDENT(a) && ^ IDENT(b) ;(\\n) EOF"},
      {"x<-y", "IDENT(x) <- IDENT(y) ;(\\n) EOF"},
      {"a<<=b>>c", "IDENT(a) <<= IDENT(b) >> IDENT(c) ;(\\n) EOF"},
      {"x @ y\n", "IDENT(x) ILLEGAL(@) IDENT(y) ;(\\n) EOF"},
      {"x @\n", "IDENT(x) ILLEGAL(@) ;(\\n) EOF"},
      {"$\n", "ILLEGAL($) EOF"},
      // Every keyword, then names that differ from one in a byte, a length or a case.
      {"break case chan const continue default defer else fallthrough for func go goto if import interface map "
       "package range return select struct switch type var "
       "breaks cas chans constx continu defaults deferred els fallthroughs fo funcs gox got iff imports "
       "interfaces mapx packag ranges returnx selectx structs switc typ vars i f Func IF fallthrough_",
       "break case chan const continue default defer else fallthrough for func go goto if import interface map "
       "package range return select struct switch type var "
       "IDENT(breaks) IDENT(cas) IDENT(chans) IDENT(constx) IDENT(continu) IDENT(defaults) IDENT(deferred) "
       "IDENT(els) IDENT(fallthroughs) IDENT(fo) IDENT(funcs) IDENT(gox) IDENT(got) IDENT(iff) IDENT(imports) "
       "IDENT(interfaces) IDENT(mapx) IDENT(packag) IDENT(ranges) IDENT(returnx) IDENT(selectx) IDENT(structs) "
       "IDENT(switc) IDENT(typ) IDENT(vars) IDENT(i) IDENT(f) IDENT(Func) IDENT(IF) IDENT(fallthrough_) ;(\\n) EOF"},
  };
  for (const auto& c : table) EXPECT_EQ(ScanAll(c.src, 0).tokens, c.tokens) << Escape(c.src);
}

TEST(ScannerTest, CommentsAndCarriageReturns) {
  const TokensCase table[] = {

      {"x // c\ny", "IDENT(x) ;(\\n) COMMENT(// c) IDENT(y) ;(\\n) EOF"},
      {"x /* c */\n", "IDENT(x) ;(\\n) COMMENT(/* c */) EOF"},
      {"x /* a\nb */ y", "IDENT(x) ;(\\n) COMMENT(/* a\\nb */) IDENT(y) ;(\\n) EOF"},
      {"x /* a */ y", "IDENT(x) COMMENT(/* a */) IDENT(y) ;(\\n) EOF"},
      {"x /* a */ /* b */\n", "IDENT(x) ;(\\n) COMMENT(/* a */) COMMENT(/* b */) EOF"},
      {"// a\r\n/* b\r\nc */ /* d *\r/ e */\n`f\r\ng`", "COMMENT(// a) COMMENT(/* b\\nc */) COMMENT(/* d *\\r/ e */) STRING(`f\\ng`) ;(\\n) EOF"},
      {"/*\r*/ //\r\r\n", "COMMENT(/**/) COMMENT(//) EOF"},
      {"x /* c", "IDENT(x) ;(\\n) COMMENT(/* c) EOF"},
  };
  for (const auto& c : table) EXPECT_EQ(ScanAll(c.src, kScanComments).tokens, c.tokens) << Escape(c.src);
}

// With kDontInsertSemis neither a newline nor the end of the source yields a semicolon, not even
// after a name or return.
TEST(ScannerTest, WithoutSemicolonInsertion) {
  const TokensCase table[] = {

      {"x\ny\n", "IDENT(x) IDENT(y) EOF"},
      {"return // c\n}", "return COMMENT(// c) } EOF"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(ScanAll(c.src, kScanComments | kDontInsertSemis).tokens, c.tokens) << Escape(c.src);
  }
}

// The oracle here is the scanner itself: the tokens and errors of the two scans must agree,
// whatever they are. What they should be is fixed by the other tests.
TEST(ScannerTest, TokensScanAlikeNearTheEndAndBeforeMore) {
  // Tokens in the last 16 bytes of the source go the general way, others
  // mostly a faster one: each short source scans the same followed by blanks,
  // save for the end position.
  const std::string_view table[] = {
      "x\n"sv,          "break\n"sv,         "return\n"sv,        "fallthrough\n"sv, "interfaces\n"sv,
      "goto\n"sv,       "_x9 := 0x1F\n"sv,   "0755\n"sv,          "1e3\n"sv,         "7i\n"sv,
      "1_000\n"sv,      "0x_1\n"sv,          "08\n"sv,            "0b1\n"sv,         "1.5\n"sv,
      ".5\n"sv,         "x.y\n"sv,           "f(a...)\n"sv,       "a &^= b\n"sv,     "b<<2\n"sv,
      "x>>=1\n"sv,      "<-c\n"sv,           "a++\n"sv,           "b--\n"sv,         "x != y\n"sv,
      "\"s\"\n"sv,      "\"a\\tb\"\n"sv,     "\"caf\xc3\xa9\"\n"sv, "\"x\n"sv,       "'a'\n"sv,
      "`r`\n"sv,        "x // c\n"sv,        "// c\r\n"sv,        "// caf\xc3\xa9\n"sv, "//line a:9\nx\n"sv,
      "x/*c*/y\n"sv,    "caf\xc3\xa9\n"sv,   "x\xc3\xa9\n"sv,     "x\xef\xbb\xbfy\n"sv, "x\0y\n"sv,
      ")\0\n"sv,        "x\x01\n"sv,         "x\xff\n"sv,         "a @ b\n"sv,       "x;y\n"sv,
      "f()[0]{}\n"sv,   "x\t \r\n"sv,        "a/b\n"sv,           "a /=c\n"sv,       "a&&b||c\n"sv,
      // Escapes and characters in strings and comments, good and bad.
      "\"\\x41\\101\\377\\u00e9\\U0001F600\\\"\"\n"sv, "\"\\xg1\"\n"sv, "\"\\400\"\n"sv, "\"\\8\"\n"sv,
      "\"\\uD800\"\n"sv, "\"\\U00110000\"\n"sv, "\"\\'\"\n"sv,  "\"\\x4\"\n"sv,     "\"\\\n"sv,
      "\"\xef\xbb\xbf\"\n"sv, "\"\xff\"\n"sv,      "\"\xc3\"\n"sv,     "// \xff\n"sv,     "// \xef\xbb\xbf\n"sv,
      "// \xe2\x80\x94 \0\n"sv,
      // Tabs and other control characters in strings, comments and raw strings.
      "\"a\tb\"\n"sv,  "\"a\rb\"\n"sv,  "\"\x01\x0b\x0c\"\n"sv, "\"a\t\n"sv,    "// a\tb\x0c\n"sv,
      "// a\t\r\n"sv,  "`a\n\tb\x01`\n"sv, "`\t\n\r`\n"sv,
      // Line ends, with what follows them.
      "x\n\n\t\ty\n"sv, "x\n \xc3\xa9\n"sv, "x\n\xc3\xa9\n"sv,   "x\n\t\0\n"sv,     "x // c\ny\n"sv,
      "{\n\t\n\tx\n"sv,
      // Numbers, of the fast path and next to it.
      "0.5\n"sv,        "2.75e-3\n"sv,      "1.e5\n"sv,          "0e0\n"sv,         "1E+9\n"sv,
      "1e\n"sv,         "1e+\n"sv,          "1.5i\n"sv,          "1e5.3\n"sv,       "07.5\n"sv,
      "0759\n"sv,       "0.5.\n"sv,         "1.x\n"sv,           "f(2., 3)\n"sv,    "a[1:2]\n"sv,
      // Runes, raw strings and operators of two bytes and more.
      "'\\''\n"sv,        "'\\\"'\n"sv,       "'\\U0001F600'\n"sv, "'ab'\n"sv,         "''\n"sv,
      "`a\rb`\n"sv,       "`caf\xc3\xa9`\n"sv, "`a\0b`\n"sv,        "a<<=b>>c\n"sv,    "x..y\n"sv,
      // Keywords and names near them.
      "chan chans\n"sv, "cha case\n"sv,  "defaults\n"sv,  "gox := fo\n"sv, "for_ Func\n"sv,
      "import mapx\n"sv, "typ vars\n"sv, "interface\n"sv, "switc select\n"sv,
      // Long tokens at the end (the string's last 16 bytes are the source's).
      "x = 12345 \"abcdefghijklmno\""sv, "x = abcdefghijklmnopqrstu"sv, "x // 0123456789abcdefghij\n"sv,
      "x = 1.23456789012345678901"sv, "x = 1e+1234567890123456789"sv, "x = 0.5e-123456789012345678"sv,
  };
  // The braces turn the enumerators into unsigned, so that the elements of the list have one type.
  // The modes matter because they change which tokens follow a line end or a comment.
  for (const unsigned mode : {0u, unsigned{kScanComments}, unsigned{kScanComments | kDontInsertSemis}}) {
    for (const std::string_view src : table) {
      const Scanned near_end = ScanAll(src, mode);
      // Forty blanks put more than 16 bytes after the last byte of src, so that no token of src is
      // kept off the fast path by the end of the source. Blanks add no tokens, so just the
      // position of the end of file may change.
      const Scanned before_more = ScanAll(std::string(src) + std::string(40, ' '), mode);
      EXPECT_EQ(before_more.tokens, near_end.tokens) << Escape(src) << " mode " << mode;
      EXPECT_EQ(before_more.errors, near_end.errors) << Escape(src) << " mode " << mode;
      // Cuts the last entry, the position of the end of file, which the added blanks move.
      // "c.go:1:1 c.go:2:1" becomes "c.go:1:1 ". With a single entry rfind returns npos, npos + 1
      // wraps to 0, and the result is empty, as it should be.
      const auto without_end = [](std::string_view positions) { return positions.substr(0, positions.rfind(' ') + 1); };
      EXPECT_EQ(without_end(before_more.positions), without_end(near_end.positions)) << Escape(src) << " mode " << mode;
    }
  }
}

TEST(ScannerTest, NamesEndAtEveryByteAsNearTheEnd) {
  // A name and a keyword followed by each byte value, a name and the byte
  // again (which closes a string that it opens): where the fast path ends
  // the name, and what it makes of the rest, must be what the general way
  // near the end of the source makes of it.
  for (int b = 0; b < 256; ++b) {
    // The first name has a lower-case letter, a digit, an underscore and an upper-case letter, so
    // it covers the kinds of ASCII byte a name can hold; the second is a keyword, which must turn
    // into a plain name when b continues it.
    for (const std::string_view name : {"x9_Z"sv, "go"sv}) {
      const char c = static_cast<char>(b);
      // For b = '"' the source is go"y" and a newline: a keyword, then a closed string. For b =
      // '0' it is the one name go0y0, and for b = 0xff each of the two bad bytes has to be
      // reported. The byte is appended as a char, so NUL is kept too.
      const std::string src = std::string(name) + c + "y" + c + "\n";
      const Scanned near_end = ScanAll(src, kScanComments);
      const Scanned before_more = ScanAll(src + std::string(40, ' '), kScanComments);
      EXPECT_EQ(before_more.tokens, near_end.tokens) << "byte " << b;
      EXPECT_EQ(before_more.errors, near_end.errors) << "byte " << b;
    }
  }
}

TEST(ScannerTest, KeywordsTheirPrefixesAndLongerNames) {
  // Every keyword, each of its prefixes, the names one letter longer and
  // those that differ from it in a byte, before the blanks that keep them on the fast path, and after each a
  // byte that no name takes: each scans as token::Lookup says.
  std::vector<std::string> names;
  for (const std::string_view kw : token::keyword_table::kKeywords) {
    // n runs up to the full length, so the keyword itself is among the names.
    for (size_t n = 1; n <= kw.size(); ++n) names.emplace_back(kw.substr(0, n));
    for (const char c : {'a', 's', 'z', '_', '0'}) names.push_back(std::string(kw) + c);
    // And the names of its length that differ from it in one byte.
    for (size_t i = 0; i < kw.size(); ++i) {
      std::string other(kw);
      // The replacement has to differ from the byte it replaces, or the name would be the keyword
      // again; hence 'Q' should the byte be a 'q'.
      other[i] = other[i] == 'q' ? 'Q' : 'q';
      names.push_back(other);
    }
  }
  for (const char after : {' ', '(', '.', '\n'}) {
    std::string src;
    std::string want;
    for (const std::string& name : names) {
      // The byte under test touches the name, and a blank then separates it from the next name.
      // For "go" and '(' the text added is "go( ".
      src += name + after + ' ';
      const Tok kind = token::Lookup(name);
      if (!want.empty()) want += ' ';
      // Built as ScanAll would print it: a keyword by its spelling alone, a name as IDENT(name).
      want += std::string(token::String(kind)) + (kind == Tok::IDENT ? "(" + name + ")" : "");
    }
    // Semicolon insertion is off because a newline after a name or after return would otherwise
    // add ";(\n)", which the filter below does not drop, as it looks for the bare ";".
    const Scanned got = ScanAll(src + std::string(40, ' '), kDontInsertSemis);
    std::string names_only;
    // The names' tokens, without the bytes after them.
    for (size_t i = 0, j = 0; i < got.tokens.size(); i = j + 1) {
      j = std::min(got.tokens.find(' ', i), got.tokens.size());
      const std::string_view t = std::string_view(got.tokens).substr(i, j - i);
      // What remains after this are the names and keywords; a name cannot be taken for one of
      // these texts, since it prints with IDENT in front.
      if (t == "(" || t == "." || t == ";" || t == "EOF") continue;
      if (!names_only.empty()) names_only += ' ';
      names_only.append(t);
    }
    EXPECT_EQ(names_only, want) << "after '" << Escape(std::string(1, after)) << "'";
  }
}

TEST(ScannerTest, LiteralForms) {
  // Each source is one valid literal.
  const TokensCase table[] = {

      {"0", "INT(0)"},
      {"123", "INT(123)"},
      {"1_000", "INT(1_000)"},
      {"0x_FF", "INT(0x_FF)"},
      {"0XaB", "INT(0XaB)"},
      {"0b1010", "INT(0b1010)"},
      {"0B_1", "INT(0B_1)"},
      {"0o17", "INT(0o17)"},
      {"0O17", "INT(0O17)"},
      {"017", "INT(017)"},
      {"0.", "FLOAT(0.)"},
      {".5", "FLOAT(.5)"},
      {"1.5e10", "FLOAT(1.5e10)"},
      {"1E-5", "FLOAT(1E-5)"},
      {"1e+5", "FLOAT(1e+5)"},
      {"0x1p-2", "FLOAT(0x1p-2)"},
      {"0X.8P1", "FLOAT(0X.8P1)"},
      {"0x1.8p+3", "FLOAT(0x1.8p+3)"},
      {"1_0.2_5e1_0", "FLOAT(1_0.2_5e1_0)"},
      {"1i", "IMAG(1i)"},
      {"0x1p3i", "IMAG(0x1p3i)"},
      {"017i", "IMAG(017i)"},
      {"089i", "IMAG(089i)"},
      {"089.5", "FLOAT(089.5)"},
      {"0i", "IMAG(0i)"},
      {"0b1i", "IMAG(0b1i)"},
      {"'a'", "CHAR('a')"},
      {"'\\n'", "CHAR('\\n')"},
      {"'\\x41'", "CHAR('\\x41')"},
      {"'\\101'", "CHAR('\\101')"},
      {"'\\u00e9'", "CHAR('\\u00e9')"},
      {"'\\U0001F600'", "CHAR('\\U0001F600')"},
      {"'\xc3\xa9'", "CHAR('\xc3\xa9')"},
      {"'\\''", "CHAR('\\'')"},
      {"\"\"", "STRING(\"\")"},
      {"\"a\\\"b\"", "STRING(\"a\\\"b\")"},
      {"\"\\a\\b\\f\\n\\r\\t\\v\\\\\"", "STRING(\"\\a\\b\\f\\n\\r\\t\\v\\\\\")"},
      {"\"\xc3\xa9\\u00e9\"", "STRING(\"\xc3\xa9\\u00e9\")"},
      {"`raw \\n`", "STRING(`raw \\n`)"},
      {"`multi\nline`", "STRING(`multi\\nline`)"},
      {"``", "STRING(``)"},
  };
  for (const auto& c : table) {
    const Scanned got = ScanAll(c.src, 0);
    // A literal calls for a semicolon at the end of the source, so the same tail fits all cases.
    // The tokens show that the source was taken as one literal of the right kind, and the empty
    // error text that nothing in it was objected to.
    EXPECT_EQ(got.tokens, std::string(c.tokens) + " ;(\\n) EOF") << Escape(c.src);
    EXPECT_EQ(got.errors, "") << Escape(c.src);
  }
}

// Columns count bytes from 1, so "0b12" is faulted at 1:4, its '2'. An error about a whole
// literal, such as a missing end, is placed at the literal's start; one about a digit, a separator
// or an escape is placed inside it.
TEST(ScannerTest, Errors) {
  // Some literals are split in two, as in "a\x00" "b", because a hexadecimal escape takes all hex
  // digits after it and would swallow the b. A NUL outside literals and comments is expected
  // twice, once as a bad character and once as an illegal token. The limit for lines and columns
  // shows in "foo.go:1073741823:1073741824", where the line is accepted and just the column, one
  // higher, is refused.
  const struct {
    std::string_view src;
    std::string_view errors;
  } table[] = {

      {"x @", "1:3: illegal character U+0040 '@'"},
      {"x \x01", "1:3: illegal character U+0001"},
      {"a\x00" "b"sv, "1:2: illegal character NUL|1:2: illegal character U+0000"},
      {"x \xff y", "1:3: illegal UTF-8 encoding|1:3: illegal character U+FFFD '\xef\xbf\xbd'"},
      {"\xef\xbb\xbfx", ""},
      {"x\xef\xbb\xbf", "1:2: illegal byte order mark"},
      {"\xef\xbb\xbf\xef\xbb\xbf", "1:4: illegal byte order mark"},
      {"\"\xef\xbb\xbf\"", "1:2: illegal byte order mark"},
      {"\xd9\xa3", "1:1: illegal character U+0663 '\xd9\xa3'"},
      {"x \xc2\xa0", "1:3: illegal character U+00A0"},
      {"\xef\xbf\xbd", "1:1: illegal character U+FFFD '\xef\xbf\xbd'"},
      {"\"abc", "1:1: string literal not terminated"},
      {"\"abc\ndef\"", "1:1: string literal not terminated|2:4: string literal not terminated"},
      {"`abc", "1:1: raw string literal not terminated"},
      {"`abc\n\ndef", "1:1: raw string literal not terminated"},
      {"/* abc", "1:1: comment not terminated"},
      {"x /* abc\n", "1:3: comment not terminated"},
      {"'a", "1:1: rune literal not terminated"},
      {"'\n'", "1:1: rune literal not terminated|2:1: rune literal not terminated"},
      {"'ab'", "1:1: illegal rune literal"},
      {"''", "1:1: illegal rune literal"},
      {"'abc'x", "1:1: illegal rune literal"},
      {"'\\q'", "1:3: unknown escape sequence"},
      {"\"\\x4\"", "1:5: illegal character U+0022 '\"' in escape sequence"},
      {"\"\\x", "1:4: escape sequence not terminated|1:1: string literal not terminated"},
      {"'\\", "1:3: escape sequence not terminated"},
      {"'a\\", "1:4: escape sequence not terminated"},
      {"\"\\u12", "1:6: escape sequence not terminated|1:1: string literal not terminated"},
      {"\"\\x\n", "1:4: illegal character U+000A in escape sequence|1:1: string literal not terminated"},
      {"'\\08'", "1:4: illegal character U+0038 '8' in escape sequence"},
      {"\"\\8\"", "1:3: unknown escape sequence"},
      {"'\\400'", "1:3: escape sequence is invalid Unicode code point"},
      {"\"\\400\"", "1:3: escape sequence is invalid Unicode code point"},
      {"'\\uD800'", "1:3: escape sequence is invalid Unicode code point"},
      {"'\\U00110000'", "1:3: escape sequence is invalid Unicode code point"},
      {"'\\xff'", ""},
      {"\"\\'\"", "1:3: unknown escape sequence"},
      {"'\\\"'", "1:3: unknown escape sequence"},
      {"\"a\xff" "b\"", "1:3: illegal UTF-8 encoding"},
      {"`\x00\xff`"sv, "1:2: illegal character NUL|1:3: illegal UTF-8 encoding"},
      {"'\xff'", "1:2: illegal UTF-8 encoding"},
      {"08", "1:2: invalid digit '8' in octal literal"},
      {"0128", "1:4: invalid digit '8' in octal literal"},
      {"0_8", "1:3: invalid digit '8' in octal literal"},
      {"09", "1:2: invalid digit '9' in octal literal"},
      {"0b12", "1:4: invalid digit '2' in binary literal"},
      {"0b2", "1:3: invalid digit '2' in binary literal"},
      {"0o78", "1:4: invalid digit '8' in octal literal"},
      {"1__2", "1:3: '_' must separate successive digits"},
      {"1_", "1:2: '_' must separate successive digits"},
      {"0_", "1:2: '_' must separate successive digits"},
      {"1_e1", "1:2: '_' must separate successive digits"},
      {"1e_1", "1:3: '_' must separate successive digits"},
      {"0x1p1_", "1:6: '_' must separate successive digits"},
      {"1_.5", "1:2: '_' must separate successive digits"},
      {"0._1", "1:3: '_' must separate successive digits"},
      {"0x1_p1", "1:4: '_' must separate successive digits"},
      {"0X_1__2", "1:6: '_' must separate successive digits"},
      {"0x", "1:3: hexadecimal literal has no digits"},
      {"0xg", "1:3: hexadecimal literal has no digits"},
      {"0b", "1:3: binary literal has no digits"},
      {"0o", "1:3: octal literal has no digits"},
      {"0x_", "1:4: hexadecimal literal has no digits|1:3: '_' must separate successive digits"},
      {"0b_", "1:4: binary literal has no digits|1:3: '_' must separate successive digits"},
      {"0xi", "1:3: hexadecimal literal has no digits"},
      {"0x.p1", "1:4: hexadecimal literal has no digits"},
      {"0xp1", "1:3: hexadecimal literal has no digits"},
      {"1e", "1:3: exponent has no digits"},
      {"1e+", "1:4: exponent has no digits"},
      {"0x1p", "1:5: exponent has no digits"},
      {"0x1pi", "1:5: exponent has no digits"},
      {"1ee", "1:3: exponent has no digits"},
      {"0x1.0", "1:6: hexadecimal mantissa requires a 'p' exponent"},
      {"0x.1", "1:5: hexadecimal mantissa requires a 'p' exponent"},
      {"0o1e3", "1:4: 'e' exponent requires decimal mantissa"},
      {"0b1E1", "1:4: 'E' exponent requires decimal mantissa"},
      {"0b1p2", "1:4: 'p' exponent requires hexadecimal mantissa"},
      {"0p1", "1:2: 'p' exponent requires hexadecimal mantissa"},
      {"08p1", "1:3: 'p' exponent requires hexadecimal mantissa"},
      {"0b1.0", "1:4: invalid radix point in binary literal"},
      {"0b.1", "1:3: invalid radix point in binary literal"},
      {"0o.1", "1:3: invalid radix point in octal literal"},
      {"0o.", "1:3: invalid radix point in octal literal|1:4: octal literal has no digits"},
      {"//line foo.go:0\nx", "1:15: invalid line number: 0"},
      {"//line foo.go:x\nx", "1:15: invalid line number: x"},
      {"//line foo.go:10:0\nx", "1:18: invalid column number: 0"},
      {"//line foo.go:1073741824\nx", "1:15: invalid line number: 1073741824"},
      {"//line foo.go:1073741823:1073741824\nx", "1:26: invalid column number: 1073741824"},
      {"//line foo.go:99999999999999999999\nx", "1:15: invalid line number: 99999999999999999999"},
      {"//line :0:5\nx", "1:9: invalid line number: 0"},
      {"//line foo.go:10 \nx", "1:15: invalid line number: 10 "},
      {"//line foo.go:-1\nx", "1:15: invalid line number: -1"},
      {"//line foo.go:\nx", "1:15: invalid line number: "},
      {"//line foo.go:5:\nx", "1:17: invalid line number: "},
      {"/*line x.go:0*/", "1:13: invalid line number: 0"},
      {"x /* \x00 */\n"sv, "1:6: illegal character NUL|1:6: illegal character NUL"},
      {"x /* \xff */ y", "1:6: illegal UTF-8 encoding|1:6: illegal UTF-8 encoding"},
      {"x // \x00\n"sv, "1:6: illegal character NUL"},
      {"x\n//line a.go:3\n@", "3:0: illegal character U+0040 '@'"},
  };
  // Comments are scanned in this mode, and the cases with NUL or bad bytes in comments depend on
  // it: their expected counts hold for kScanComments.
  for (const auto& c : table) EXPECT_EQ(ScanAll(c.src, kScanComments).errors, c.errors) << Escape(c.src);
}

// A directive names the position of the byte after it, or of the next line's start for the //
// form. After "//line foo.go:10:5" the x two blanks in is at 10:7, and a later line counts columns
// from 1 again, so z is at 11:2. With no column given, positions carry none.
TEST(ScannerTest, LineDirectives) {
  // Positions of the identifiers and of the end of file.
  const struct {
    std::string_view src;
    std::string_view filename;
    std::string_view positions;
  } table[] = {

      {"//line foo.go:10\nx\n y", "c.go", "foo.go:10 foo.go:11 foo.go:11"},
      {"//line foo.go:10:5\n  x y\n z", "c.go", "foo.go:10:7 foo.go:10:9 foo.go:11:2 foo.go:11:3"},
      {"//line b.go:10\nx", "dir/a.go", "dir/b.go:10 dir/b.go:10"},
      {"//line ../b.go:10\nx", "dir/a.go", "b.go:10 b.go:10"},
      {"//line ../../b.go:10\nx", "dir/a.go", "../b.go:10 ../b.go:10"},
      {"//line ./q/../b.go:10\nx", "/abs/dir/a.go", "/abs/dir/b.go:10 /abs/dir/b.go:10"},
      {"//line /abs/b.go:10\nx", "dir/a.go", "/abs/b.go:10 /abs/b.go:10"},
      {"//line b.go:10\nx", "/a.go", "/b.go:10 /b.go:10"},
      {"//line :10\nx", "dir/a.go", "10 10"},
      {"//line :10:5\nx", "dir/a.go", "dir/a.go:10:5 dir/a.go:10:6"},
      {"//line foo.go:10\nx\n//line :20:3\ny", "c.go", "foo.go:10 foo.go:20:3 foo.go:20:4"},
      {"//line foo.go:10:5\n//line :20\nx", "c.go", "20 20"},
      {" //line foo.go:10\nx", "c.go", "c.go:2:1 c.go:2:2"},
      {"x //line foo.go:10\ny", "c.go", "c.go:1:1 c.go:2:1 c.go:2:2"},
      {"x /*line foo.go:10*/ y\nz", "c.go", "c.go:1:1 foo.go:10 foo.go:11 foo.go:11"},
      {"/*line foo.go:10:20*/x y\nz", "c.go", "foo.go:10:20 foo.go:10:22 foo.go:11:1 foo.go:11:2"},
      {"a\n/*line foo.go:10*/\nx", "c.go", "c.go:1:1 foo.go:11 foo.go:11"},
      {"//line foo.go\nx", "c.go", "c.go:2:1 c.go:2:2"},
      {"//linefoo.go:10\nx", "c.go", "c.go:2:1 c.go:2:2"},
      {"//line\tfoo.go:10\nx", "c.go", "c.go:2:1 c.go:2:2"},
      {"//line foo.go:a:10\nx", "c.go", "foo.go:a:10 foo.go:a:10"},
      {"//line foo.go:10\r\nx", "c.go", "foo.go:10 foo.go:10"},
      {"\xef\xbb\xbf//line foo.go:10\nx", "c.go", "c.go:2:1 c.go:2:2"},
      {"//line  foo.go:10\nx", "c.go", " foo.go:10  foo.go:10"},
      {"//line foo.go:5\nx\n//line bar.go:1", "c.go", "foo.go:5 foo.go:6"},
      {"x\n//line bar.go:7", "c.go", "c.go:1:1 bar.go:7"},
      {"//line a.go:1\n//line b.go:5\nx", "c.go", "b.go:5 b.go:5"},
      {"/*line a.go:3:4*//*line b.go:5:6*/x", "c.go", "b.go:5:6 b.go:5:7"},
      {"//line foo.go:18446744073709551615\nx", "c.go", "foo.go foo.go"},
  };
  for (const auto& c : table) {
    const Scanned got = ScanAll(c.src, kScanComments, c.filename);
    EXPECT_EQ(got.positions, c.positions) << Escape(c.src);
    // Comments that merely resemble a directive, such as "//linefoo.go:10" or one without a
    // number, must be passed over in silence.
    EXPECT_EQ(got.errors, "") << Escape(c.src);
  }
}

// Unlike ScanAll this records the position of every token, inserted semicolons included. Such a
// semicolon stands at the newline, as in ;@1:10, or at the comment that follows the token, as in
// ;@4:9, where the COMMENT has the same position.
TEST(ScannerTest, PositionsAndLineTable) {
  const std::string_view src = "package p\n\nfunc f() {\n\tx := 1 // c\n}\n";
  token::FileSet fset;
  token::File* file = fset.AddFile("p.go", static_cast<int>(src.size()));
  Scanner s;
  // A null handler is allowed; errors would still be counted, which the last check relies on.
  s.Init(file, src, nullptr, kScanComments);
  std::string got;
  for (;;) {
    token::Pos pos;
    std::string_view lit;
    const Tok tok = s.Scan(&pos, &lit);
    const token::Position p = fset.PositionOf(pos);
    got += std::string(token::String(tok)) + "@" + std::to_string(p.line) + ":" + std::to_string(p.column) + " ";
    if (tok == Tok::END_OF_FILE) break;
  }
  EXPECT_EQ(got,
            "package@1:1 IDENT@1:9 ;@1:10 func@3:1 IDENT@3:6 (@3:7 )@3:8 {@3:10 IDENT@4:2 :=@4:4 INT@4:7 ;@4:9 "
            "COMMENT@4:9 }@5:1 ;@5:2 EOF@5:3 ");
  EXPECT_EQ(file->LineCount(), 5);  // the final newline starts no line
  EXPECT_EQ(file->LineStart(4), file->PosOf(22));
  EXPECT_EQ(s.ErrorCount(), 0);
}

// An ILLEGAL token carries the character it stands for. A byte that is not UTF-8 has no text to
// show as a character, so its literal is the three-byte encoding of U+FFFD instead of a view of
// the source.
TEST(ScannerTest, IllegalTokenTextsAndErrorCount) {
  const struct {
    std::string_view src;
    std::string_view lit;
  } table[] = {
      {"@", "@"},
      {"\xff", "\xef\xbf\xbd"},  // a bad byte reads as U+FFFD
      {std::string_view("\0", 1), std::string_view("\0", 1)},
      {"x\xef\xbb\xbf", "\xef\xbb\xbf"},
      {"\xd9\xa3", "\xd9\xa3"},
  };
  for (const auto& c : table) {
    token::FileSet fset;
    token::File* file = fset.AddFile("a.go", static_cast<int>(c.src.size()));
    Scanner s;
    s.Init(file, c.src, nullptr, 0);  // no handler: errors are only counted
    token::Pos pos;
    std::string_view lit;
    // Tokens before the illegal one are skipped, as the x of the fourth case. Reaching the end of
    // file first fails the test, which also keeps the loop from running on.
    Tok tok;
    while ((tok = s.Scan(&pos, &lit)) != Tok::ILLEGAL) ASSERT_NE(tok, Tok::END_OF_FILE);
    EXPECT_EQ(lit, c.lit) << Escape(c.src);
    // At least one and not exactly one: a NUL or a bad byte is reported both as it is read and as
    // an illegal token.
    EXPECT_GE(s.ErrorCount(), 1);
  }
}

// The scanner keeps the last token's position and text; a new Init
// empties the text (a stripped one lived in the scanner's storage) and
// keeps the position.
TEST(ScannerTest, LastTokenAcrossInit) {
  const std::string_view src = "x `a\r\nb`";
  token::FileSet fset;
  token::File* file = fset.AddFile("a.go", static_cast<int>(src.size()));
  Scanner s;
  s.Init(file, src, nullptr, 0);
  // Before the first Scan there is no token yet, so the position is the null one and the text is
  // empty.
  EXPECT_EQ(s.pos(), token::kNoPos);
  EXPECT_TRUE(s.lit().empty());
  ASSERT_EQ(s.Scan(), Tok::IDENT);
  EXPECT_EQ(s.pos(), file->PosOf(0));
  EXPECT_EQ(s.lit(), "x");
  ASSERT_EQ(s.Scan(), Tok::STRING);
  EXPECT_EQ(s.pos(), file->PosOf(2));
  // The '\r' is gone, so this text cannot be a view into src and has to live in the scanner's own
  // storage, the case that makes Init clear it.
  EXPECT_EQ(s.lit(), "`a\nb`");
  // The new source is the empty tail of the old one, so nothing is left to scan and any text still
  // seen would come from the first use.
  s.Init(file, src.substr(src.size()), nullptr, 0);
  EXPECT_EQ(s.pos(), file->PosOf(2));
  EXPECT_TRUE(s.lit().empty());
  // A string was the last token before Init, and a semicolon would have been due after it. Getting
  // END_OF_FILE at once shows that Init also forgets that.
  EXPECT_EQ(s.Scan(), Tok::END_OF_FILE);
}

TEST(ScannerTest, HugeLiteralsAndLines) {
  // An unterminated 5 MB raw string and a 10 MB line scan in one pass.
  std::string raw = "x = `";
  // Each turn adds a tab, a newline and a carriage return, so that control characters, line starts
  // and the stripping of '\r' are all met at this size.
  for (int i = 0; i < 500000; ++i) raw += "abc\tdef\n\r";
  const Scanned r = ScanAll(raw, 0);
  EXPECT_EQ(r.errors, "1:5: raw string literal not terminated");
  // Just the first 14 characters are compared, enough to see that the unterminated literal is
  // still returned as a STRING, without writing out megabytes of expected text.
  EXPECT_EQ(r.tokens.substr(0, 14), "IDENT(x) = STR");

  std::string line;
  for (int i = 0; i < 1000000; ++i) line += "a+/**/1, ";
  token::FileSet fset;
  token::File* file = fset.AddFile("a.go", static_cast<int>(line.size()));
  Scanner s;
  int errors = 0;
  s.Init(file, line, [&errors](token::Position, std::string_view) { ++errors; }, kScanComments);
  int count = 0;
  token::Pos pos;
  std::string_view lit;
  while (s.Scan(&pos, &lit) != Tok::END_OF_FILE) ++count;
  // Each of the million repeats gives five tokens: a, +, the comment, 1 and the comma. The source
  // ends after a comma, so no semicolon is inserted and the total is exact.
  EXPECT_EQ(count, 5000000);
  EXPECT_EQ(errors, 0);
}

// The braces give file name, offset, line and column. The errors are added out of order, and two
// of them share a position with "b" before "a", so that each sort key, down to the message, has to
// do its part.
TEST(ErrorListTest, SortRemoveMultiplesAndText) {
  ErrorList list;
  EXPECT_EQ(list.String(), "");
  list.Add({"b.go", 0, 1, 1}, "late file");
  list.Add({"a.go", 0, 3, 2}, "b");
  list.Add({"a.go", 0, 3, 2}, "a");
  list.Add({"a.go", 0, 3, 1}, "col 1");
  list.Add({"a.go", 0, 2, 9}, "line 2");
  list.Add({}, "no position");
  list.Sort();
  std::vector<std::string> got;
  for (const Error& e : list.errors()) got.push_back(e.String());
  // The error without a position comes first because its empty file name sorts before the others.
  EXPECT_EQ(got, (std::vector<std::string>{"no position", "a.go:2:9: line 2", "a.go:3:1: col 1", "a.go:3:2: a",
                                           "a.go:3:2: b", "b.go:1:1: late file"}));
  EXPECT_EQ(list.String(), "no position (and 5 more errors)");

  // One error per line survives; an error without a position goes too.
  list.RemoveMultiples();
  got.clear();
  for (const Error& e : list.errors()) got.push_back(e.String());
  EXPECT_EQ(got, (std::vector<std::string>{"a.go:2:9: line 2", "a.go:3:1: col 1", "b.go:1:1: late file"}));

  // A column of 0 counts as unknown and is left out. The wording stays "errors" when a single one
  // follows.
  ErrorList two;
  two.Add({"", 0, 1, 0}, "x");
  EXPECT_EQ(two.String(), "1: x");
  two.Add({"", 0, 1, 0}, "y");
  EXPECT_EQ(two.String(), "1: x (and 1 more errors)");
}

TEST(ErrorListTest, ErrorText) {
  const struct {
    token::Position pos;
    std::string_view want;
  } table[] = {
      {{"a.go", 0, 3, 7}, "a.go:3:7: m"},
      {{"a.go", 0, 3, 0}, "a.go:3: m"},
      {{"a.go", 0, 0, 0}, "a.go: m"},
      {{"", 0, 3, 7}, "3:7: m"},
      {{}, "m"},
  };
  for (const auto& c : table) EXPECT_EQ((Error{c.pos, "m"}).String(), c.want);
}

}  // namespace
}  // namespace gofront::scanner
