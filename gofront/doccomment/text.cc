// Running text inside doc comments: quote rewriting, URL recognition and the
// implicit heading rule, each as gofmt applies it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gofront/doccomment/internal.h"
#include "platform/unicode/unicode.h"

namespace gofront::doccomment::internal {
namespace {

namespace uc = platform::unicode;

constexpr std::array<std::string_view, 7> kSchemes = {"http",   "https",  "ftp", "file",
                                                      "gopher", "mailto", "nntp"};

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Trailing sentence punctuation: allowed inside a URL, never at its end.
bool IsURLPunct(char c) { return std::string_view(".,:;?!").find(c) != std::string_view::npos; }

bool IsHostChar(char c) {
  return IsAlnum(c) || std::string_view("-.:@[]_").find(c) != std::string_view::npos;
}

bool IsPathChar(char c) {
  return IsAlnum(c) ||
         std::string_view("!#$%&'()*+,-./:;=?@[]_{}~").find(c) != std::string_view::npos;
}

// IdentLength is the length of the Go identifier that starts s, or 0.
size_t IdentLength(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uc::Decoded d = uc::DecodeRune(s.substr(i));
    bool ok = d.rune == '_' || uc::IsLetter(d.rune) || (i > 0 && uc::IsDigit(d.rune));
    if (!ok || (d.rune == uc::kRuneError && d.size == 1)) break;
    i += static_cast<size_t>(d.size);
  }
  return i;
}

constexpr std::string_view kLeftQuote = "\xE2\x80\x9C";   // “
constexpr std::string_view kRightQuote = "\xE2\x80\x9D";  // ”

}  // namespace

bool HasURLScheme(std::string_view s) {
  for (std::string_view scheme : kSchemes) {
    if (s.size() >= scheme.size() + 3 && s.substr(0, scheme.size()) == scheme &&
        s.substr(scheme.size(), 3) == "://") {
      return true;
    }
  }
  return false;
}

size_t AutoURLLength(std::string_view s) {
  // Schemes are at most six bytes: look no further (this runs at every
  // position of a paragraph).
  size_t colon = s.substr(0, 9).find("://");
  if (colon == std::string_view::npos || !HasURLScheme(s)) return 0;
  size_t i = colon + 3;
  // The host must start and end with something other than punctuation.
  if (i >= s.size() || !IsHostChar(s[i]) || IsURLPunct(s[i])) return 0;
  size_t end = ++i;
  for (; i < s.size() && IsHostChar(s[i]); ++i) {
    if (!IsURLPunct(s[i])) end = i + 1;
  }
  // The path may hold brackets only when they pair up, and punctuation only
  // when something else follows it.
  std::vector<char> open;
  for (i = end; i < s.size(); ++i) {
    char c = s[i];
    if (IsURLPunct(c)) continue;
    if (!IsPathChar(c)) break;
    if (c == '(') {
      open.push_back(')');
    } else if (c == '[') {
      open.push_back(']');
    } else if (c == '{') {
      open.push_back('}');
    } else if (c == ')' || c == ']' || c == '}') {
      if (open.empty() || open.back() != c) break;
      open.pop_back();
    }
    if (open.empty()) end = i + 1;
  }
  return end;
}

namespace {

bool IsExportedIdent(std::string_view s) {
  return !s.empty() && IdentLength(s) == s.size() && IsUpper(uc::DecodeRune(s).rune);
}

// The standard library's packages with single-element import paths (Go 1.19).
constexpr std::array<std::string_view, 33> kStdPackages = {
    "bufio",   "bytes",   "context", "crypto",  "embed",  "encoding", "errors",
    "expvar",  "flag",    "fmt",     "hash",    "html",   "image",    "io",
    "log",     "math",    "mime",    "net",     "os",     "path",     "plugin",
    "reflect", "regexp",  "runtime", "sort",    "strconv", "strings", "sync",
    "syscall", "testing", "time",    "unicode", "unsafe",
};

bool IsImportPath(std::string_view p) {
  if (p.empty()) return false;
  for (size_t start = 0; start <= p.size();) {
    size_t slash = p.find('/', start);
    if (slash == std::string_view::npos) slash = p.size();
    std::string_view elem = p.substr(start, slash - start);
    if (elem.empty() || elem.front() == '.' || elem.back() == '.') return false;
    for (char c : elem) {
      if (!IsAlnum(c) && std::string_view("-._~+").find(c) == std::string_view::npos) return false;
    }
    start = slash + 1;
  }
  return true;
}

// A package in a doc link: an import path with a slash, or one of the
// standard library's single-element paths.
bool IsLinkPackage(std::string_view p) {
  if (p.find('/') != std::string_view::npos) return IsImportPath(p);
  return std::find(kStdPackages.begin(), kStdPackages.end(), p) != kStdPackages.end();
}

// IsDocLink reports whether [text] links to Go documentation by the rules
// gofmt's parser uses, which knows no symbols of the current package:
// [pkg], [pkg.Name] or [pkg.Recv.Name], optionally with one leading '*'.
bool IsDocLink(std::string_view text) {
  if (!text.empty() && text[0] == '*') text.remove_prefix(1);
  if (IsLinkPackage(text)) return true;
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || !IsExportedIdent(text.substr(dot + 1))) return false;
  std::string_view pkg = text.substr(0, dot);
  if (IsLinkPackage(pkg)) return true;
  size_t dot2 = pkg.rfind('.');
  return dot2 != std::string_view::npos && IsExportedIdent(pkg.substr(dot2 + 1)) &&
         IsLinkPackage(pkg.substr(0, dot2));
}

// RewritePlain rewrites text outside links. Positions within s matter (see
// the backtick case), so s must be exactly the run of plain text.
std::string RewritePlain(std::string_view s, bool auto_link) {
  // URLs and identifiers are copied as they are: only quote pairs change.
  if (s.find("``") == std::string_view::npos && s.find("''") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    std::string_view t = s.substr(i);
    if (auto_link) {
      if (size_t n = AutoURLLength(t)) {
        out.append(t.substr(0, n));
        i += n;
        continue;
      }
      // Identifiers are skipped whole, so "xhttp://" holds no URL.
      if (size_t n = IdentLength(t)) {
        out.append(t.substr(0, n));
        i += n;
        continue;
      }
    }
    if (t.substr(0, 2) == "``") {
      if (t.size() >= 3 && t[2] == '`') {
        // Three or more backticks stay as they are (Markdown code fences).
        // gofmt measures the rest of the run from the wrong origin: it
        // resumes at i+3 plus the backticks found from 2i+3 on, so a long
        // run may still end in a converted pair. Kept for identical output.
        size_t resume = i + 3;
        while (resume < t.size() && t[resume] == '`') ++resume;
        out.append(s.substr(i, resume - i));
        i = resume;
        continue;
      }
      out += kLeftQuote;
      i += 2;
      continue;
    }
    if (t.substr(0, 2) == "''") {
      out += kRightQuote;
      i += 2;
      continue;
    }
    out += t[0];
    ++i;
  }
  return out;
}

LinkDef* FindDef(std::string_view text, std::vector<LinkDef>* defs) {
  std::string key(text);
  for (char& c : key) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  for (LinkDef& def : *defs) {
    if (def.text == key) return &def;
  }
  return nullptr;
}

}  // namespace

std::string RewriteText(std::string_view s, std::vector<LinkDef>* defs) {
  // Links are found first; the text between them is rewritten piece by piece.
  std::string out;
  size_t plain = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '[') {
      ++i;
      continue;
    }
    size_t begin = i + 1;
    if (begin < s.size() && s[begin] == '[') {
      i = begin;
      continue;
    }
    size_t close = s.find_first_of("[]", begin);
    if (close == std::string_view::npos) break;
    if (s[close] == '[') {
      // An opening bracket inside: no link up to the next closing one.
      size_t next = s.find(']', close);
      i = next == std::string_view::npos ? s.size() : next + 1;
      continue;
    }
    std::string_view text = s.substr(begin, close - begin);
    LinkDef* def = FindDef(text, defs);
    if (def != nullptr || IsDocLink(text)) {
      out += RewritePlain(s.substr(plain, i - plain), true);
      out += '[';
      if (def != nullptr) {
        def->used = true;
        out += RewritePlain(text, false);
      } else {
        out += text;
      }
      out += ']';
      plain = close + 1;
    }
    i = close + 1;
  }
  out += RewritePlain(s.substr(plain), true);
  return out;
}

namespace {

bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

}  // namespace

std::string_view TrimSpaceLeft(std::string_view s) {
  while (!s.empty()) {
    uc::Decoded d = uc::DecodeRune(s);
    if (!IsSpaceRune(d.rune)) break;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  return s;
}

std::string_view TrimSpaceRight(std::string_view s) {
  while (!s.empty()) {
    uc::Decoded d = uc::DecodeLastRune(s);
    if (!IsSpaceRune(d.rune)) break;
    s.remove_suffix(static_cast<size_t>(d.size));
  }
  return s;
}

bool IsOldHeading(std::string_view line) {
  line = TrimSpaceLeft(TrimSpaceRight(line));
  if (line.empty()) return false;
  uc::Decoded first = uc::DecodeRune(line);
  if (!IsUpper(first.rune)) return false;
  uc::Decoded last = uc::DecodeLastRune(line);
  if (!uc::IsLetter(last.rune) && !uc::IsDigit(last.rune)) return false;
  static constexpr std::string_view kRefused = ";:!?+*/=[]{}_^&~%#@<\">\\";
  if (line.find_first_of(kRefused) != std::string_view::npos) return false;
  if (line.find("\xC2\xB0") != std::string_view::npos ||  // °
      line.find("\xC2\xA7") != std::string_view::npos) {  // §
    return false;
  }
  // An apostrophe only as a possessive "'s" that ends a word.
  for (size_t i = line.find('\''); i != std::string_view::npos; i = line.find('\'', i + 2)) {
    if (i + 1 >= line.size() || line[i + 1] != 's' || (i + 2 < line.size() && line[i + 2] != ' ')) {
      return false;
    }
  }
  // A period only inside a word, as in "v1.2".
  for (size_t i = line.find('.'); i != std::string_view::npos; i = line.find('.', i + 1)) {
    if (i + 1 >= line.size() || line[i + 1] == ' ') return false;
  }
  return true;
}

bool IsUpper(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  // Title-case letters lower-case too but are not Lu.
  static constexpr std::array<std::pair<char32_t, char32_t>, 10> kTitle = {{
      {0x1C5, 0x1C5}, {0x1C8, 0x1C8}, {0x1CB, 0x1CB}, {0x1F2, 0x1F2}, {0x1F88, 0x1F8F},
      {0x1F98, 0x1F9F}, {0x1FA8, 0x1FAF}, {0x1FBC, 0x1FBC}, {0x1FCC, 0x1FCC}, {0x1FFC, 0x1FFC},
  }};
  // Lu letters without a lower-case mapping (Unicode 13): symbols such as ℂ
  // and the mathematical alphanumerics.
  static constexpr std::array<std::pair<char32_t, char32_t>, 45> kUpperWithoutLower = {{
      {0x3D2, 0x3D4},     {0x2102, 0x2102},   {0x2107, 0x2107},   {0x210B, 0x210D},
      {0x2110, 0x2112},   {0x2115, 0x2115},   {0x2119, 0x211D},   {0x2124, 0x2124},
      {0x2128, 0x2128},   {0x212C, 0x212D},   {0x2130, 0x2131},   {0x2133, 0x2133},
      {0x213E, 0x213F},   {0x2145, 0x2145},   {0x1D400, 0x1D419}, {0x1D434, 0x1D44D},
      {0x1D468, 0x1D481}, {0x1D49C, 0x1D49C}, {0x1D49E, 0x1D49F}, {0x1D4A2, 0x1D4A2},
      {0x1D4A5, 0x1D4A6}, {0x1D4A9, 0x1D4AC}, {0x1D4AE, 0x1D4B5}, {0x1D4D0, 0x1D4E9},
      {0x1D504, 0x1D505}, {0x1D507, 0x1D50A}, {0x1D50D, 0x1D514}, {0x1D516, 0x1D51C},
      {0x1D538, 0x1D539}, {0x1D53B, 0x1D53E}, {0x1D540, 0x1D544}, {0x1D546, 0x1D546},
      {0x1D54A, 0x1D550}, {0x1D56C, 0x1D585}, {0x1D5A0, 0x1D5B9}, {0x1D5D4, 0x1D5ED},
      {0x1D608, 0x1D621}, {0x1D63C, 0x1D655}, {0x1D670, 0x1D689}, {0x1D6A8, 0x1D6C0},
      {0x1D6E2, 0x1D6FA}, {0x1D71C, 0x1D734}, {0x1D756, 0x1D76E}, {0x1D790, 0x1D7A8},
      {0x1D7CA, 0x1D7CA},
  }};
  auto in = [r](const auto& ranges) {
    for (const auto& [lo, hi] : ranges) {
      if (r >= lo && r <= hi) return true;
    }
    return false;
  };
  if (in(kUpperWithoutLower)) return true;
  return uc::IsLetter(r) && uc::ToLower(r) != r && !in(kTitle);
}

}  // namespace gofront::doccomment::internal
