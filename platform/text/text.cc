// Quoting and unquoting with the exact escapes of Go's strconv, so that
// messages printed with %q read as Go prints them.
#include "platform/text/text.h"

#include <cstdint>

#include "platform/unicode/unicode.h"

namespace platform::text {
namespace {

namespace uc = platform::unicode;

constexpr char kHexDigits[] = "0123456789abcdef";

// The one-letter escapes of control characters, shared by quoting and
// unquoting.
struct SimpleEscape {
  char letter;
  char value;
};
constexpr SimpleEscape kSimpleEscapes[] = {
    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'},
};

const SimpleEscape* FindSimpleEscape(char32_t r) {
  for (const SimpleEscape& e : kSimpleEscapes) {
    if (static_cast<char32_t>(e.value) == r) return &e;
  }
  return nullptr;
}

void AppendHex(std::string* out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out->push_back(kHexDigits[(value >> shift) & 0xF]);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ReadEscape decodes the escape sequence at the start of s (just after its
// backslash) into *out and drops it from s. quote is the literal's quote
// character: each kind of literal may escape only its own quote.
bool ReadEscape(std::string_view* s, char quote, std::string* out) {
  if (s->empty()) return false;
  const char c = s->front();
  s->remove_prefix(1);
  for (const SimpleEscape& e : kSimpleEscapes) {
    if (e.letter == c) {
      out->push_back(e.value);
      return true;
    }
  }
  switch (c) {
    case '\\':
      out->push_back('\\');
      return true;
    case '\'':
    case '"':
      if (c != quote) return false;
      out->push_back(c);
      return true;
    case 'x':
    case 'u':
    case 'U': {
      const size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (s->size() < digits) return false;
      uint32_t value = 0;
      for (size_t i = 0; i < digits; ++i) {
        const int d = HexValue((*s)[i]);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
      }
      s->remove_prefix(digits);
      if (c == 'x') {
        // \x escapes give single bytes, even in a rune literal.
        out->push_back(static_cast<char>(value));
        return true;
      }
      if (value > uc::kMaxRune || (value >= 0xD800 && value <= 0xDFFF)) return false;
      uc::AppendRune(out, value);
      return true;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      uint32_t value = static_cast<uint32_t>(c - '0');
      if (s->size() < 2) return false;
      for (size_t i = 0; i < 2; ++i) {
        const char d = (*s)[i];
        if (d < '0' || d > '7') return false;
        value = value << 3 | static_cast<uint32_t>(d - '0');
      }
      if (value > 0xFF) return false;
      s->remove_prefix(2);
      out->push_back(static_cast<char>(value));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void AppendQuote(std::string* out, std::string_view s) {
  out->reserve(out->size() + s.size() + 2);
  out->push_back('"');
  while (!s.empty()) {
    const uc::Decoded d = uc::DecodeRune(s);
    const std::string_view bytes = s.substr(0, static_cast<size_t>(d.size));
    s.remove_prefix(static_cast<size_t>(d.size));
    const char32_t r = d.rune;
    if (r == uc::kRuneError && d.size == 1) {
      out->append("\\x");
      AppendHex(out, static_cast<uint8_t>(bytes[0]), 2);
      continue;
    }
    if (r == '"' || r == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(r));
      continue;
    }
    if (uc::IsPrint(r)) {
      out->append(bytes);
      continue;
    }
    if (const SimpleEscape* e = FindSimpleEscape(r)) {
      out->push_back('\\');
      out->push_back(e->letter);
    } else if (r < ' ' || r == 0x7F) {
      out->append("\\x");
      AppendHex(out, r, 2);
    } else if (r < 0x10000) {
      out->append("\\u");
      AppendHex(out, r, 4);
    } else {
      out->append("\\U");
      AppendHex(out, r, 8);
    }
  }
  out->push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  AppendQuote(&out, s);
  return out;
}

std::string QuoteStringList(const std::vector<std::string>* list) {
  if (list == nullptr) return "[]string(nil)";
  std::string out = "[]string{";
  for (size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out.append(", ");
    AppendQuote(&out, (*list)[i]);
  }
  out.push_back('}');
  return out;
}

bool Unquote(std::string_view literal, std::string* out) {
  out->clear();
  if (literal.size() < 2) return false;
  const char quote = literal.front();
  if (literal.back() != quote) return false;
  std::string_view body = literal.substr(1, literal.size() - 2);

  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return false;
    for (char c : body) {
      if (c != '\r') out->push_back(c);
    }
    return true;
  }
  if (quote != '"' && quote != '\'') return false;

  while (!body.empty()) {
    const char c = body.front();
    if (c == quote || c == '\n') return false;
    if (c == '\\') {
      body.remove_prefix(1);
      if (!ReadEscape(&body, quote, out)) return false;
    } else if (static_cast<uint8_t>(c) < 0x80) {
      out->push_back(c);
      body.remove_prefix(1);
    } else {
      // Invalid UTF-8 is taken as U+FFFD, one byte at a time.
      const uc::Decoded d = uc::DecodeRune(body);
      uc::AppendRune(out, d.rune);
      body.remove_prefix(static_cast<size_t>(d.size));
    }
    // A rune literal holds one character; Go accepts an empty one.
    if (quote == '\'' && !body.empty()) return false;
  }
  return true;
}

}  // namespace platform::text
