// The Go scanner: characters to tokens, with semicolon insertion, line
// directives and Go's lexical error messages.
#include "gofront/scanner/scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/unicode/unicode.h"

namespace gofront::scanner {
namespace {

using token::Tok;
namespace unicode = platform::unicode;

constexpr int32_t kEOF = -1;
constexpr int32_t kBOM = 0xFEFF;
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

constexpr int32_t Lower(int32_t ch) { return ('a' - 'A') | ch; }
constexpr bool IsDecimal(int32_t ch) { return ch >= '0' && ch <= '9'; }
constexpr bool IsHex(int32_t ch) { return IsDecimal(ch) || (Lower(ch) >= 'a' && Lower(ch) <= 'f'); }

// Byte classes for the tight loops.
constexpr uint8_t kIdentByte = 1;  // ASCII letter, digit or '_'
constexpr uint8_t kBlankByte = 2;  // ' ', '\t' or '\r'
constexpr uint8_t kLetterByte = 4;  // ASCII letter or '_'
constexpr uint8_t kNewlineByte = 8;
constexpr uint8_t kHexByte = 16;
// A byte that a number of the fast path may not end before: one that
// would go on a name or a number, '.', NUL and no ASCII.
constexpr uint8_t kNotAfterNumberByte = 32;

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 256; ++b) {
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_') c[b] = kIdentByte | kLetterByte;
    if (b >= '0' && b <= '9') c[b] = kIdentByte;
  }
  c[' '] = c['\t'] = c['\r'] = kBlankByte;
  c['\n'] = kNewlineByte;
  for (int b = 0; b < 256; ++b) {
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) c[b] |= kHexByte;
    if ((c[b] & kIdentByte) != 0 || b == '.' || b == 0 || b >= 0x80) c[b] |= kNotAfterNumberByte;
  }
  return c;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

constexpr bool IsAsciiIdentByte(unsigned char b) { return (kByteClasses[b] & kIdentByte) != 0; }
constexpr bool IsAsciiLetter(unsigned char b) { return (kByteClasses[b] & kLetterByte) != 0; }

bool IsLetter(int32_t ch) {
  if (ch < 0x80) return ch >= 0 && IsAsciiIdentByte(static_cast<unsigned char>(ch)) && !IsDecimal(ch);
  return unicode::IsLetter(static_cast<char32_t>(ch));
}

bool IsIdentRest(int32_t ch) {
  if (ch < 0x80) return ch >= 0 && IsAsciiIdentByte(static_cast<unsigned char>(ch));
  return unicode::IsLetter(static_cast<char32_t>(ch)) || unicode::IsDigit(static_cast<char32_t>(ch));
}

uint32_t DigitVal(int32_t ch) {
  if (IsDecimal(ch)) return static_cast<uint32_t>(ch - '0');
  if (Lower(ch) >= 'a' && Lower(ch) <= 'f') return static_cast<uint32_t>(Lower(ch) - 'a' + 10);
  return 16;  // larger than any base
}

// Go's %#U: "U+0040 '@'", with the quoted character only when printable.
std::string FormatRune(int32_t ch) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
  std::string s = buf;
  if (unicode::IsPrint(static_cast<char32_t>(ch))) {
    s += " '";
    unicode::AppendRune(&s, static_cast<char32_t>(ch));
    s += '\'';
  }
  return s;
}

std::string Concat(std::string_view a, std::string_view b) {
  std::string s;
  s.reserve(a.size() + b.size());
  s.append(a).append(b);
  return s;
}

std::string_view LiteralName(char prefix) {
  switch (prefix) {
    case 'x': return "hexadecimal literal";
    case 'o':
    case '0': return "octal literal";
    case 'b': return "binary literal";
    default: return "decimal literal";
  }
}

// Offset of the first '_' in a number literal that does not stand between
// two digits, or -1. A base prefix such as "0x" counts as a digit.
int InvalidSeparator(std::string_view lit) {
  enum Class { kDigit, kSep, kOther };
  bool hex = false;
  Class prev = kOther;
  size_t i = 0;
  if (lit.size() >= 2 && lit[0] == '0') {
    const int32_t p = Lower(lit[1]);
    if (p == 'x' || p == 'o' || p == 'b') {
      hex = p == 'x';
      prev = kDigit;
      i = 2;
    }
  }
  for (; i < lit.size(); ++i) {
    const char c = lit[i];
    if (c == '_') {
      if (prev != kDigit) return static_cast<int>(i);
      prev = kSep;
    } else if (IsDecimal(c) || (hex && IsHex(c))) {
      prev = kDigit;
    } else {
      if (prev == kSep) return static_cast<int>(i) - 1;
      prev = kOther;
    }
  }
  return prev == kSep ? static_cast<int>(lit.size()) - 1 : -1;
}

// The number after the last ':' of a line directive: the offset after the
// colon (0 when there is none), the value as Go's int would hold it, and
// whether the text is a decimal number that fits in 64 bits.
std::tuple<int, int64_t, bool> TrailingDigits(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return {0, 0, false};
  const std::string_view digits = text.substr(colon + 1);
  uint64_t n = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    if (!IsDecimal(c) || n > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(c - '0')) / 10) {
      ok = false;
      break;
    }
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return {static_cast<int>(colon) + 1, ok ? static_cast<int64_t>(n) : 0, ok};
}

// Huge directive numbers wrap to negative values as in Go; keep them
// negative (positions then show no line) without overflowing int.
int ClampLineCol(int64_t v) {
  return static_cast<int>(std::max<int64_t>(v, std::numeric_limits<int>::min() / 2));
}

// Lexical cleaning of a slash-separated path: no empty or "." elements,
// ".." resolved where it can be.
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out.append(parts[k]);
  }
  return out.empty() ? std::string(".") : out;
}

// Bytes that the blank skip passes over, before a token that ends a line
// (where a newline is a semicolon) and elsewhere.
constexpr std::array<uint8_t, 256> MakeSkipTable(bool newlines) {
  std::array<uint8_t, 256> t{};
  t[' '] = t['\t'] = t['\r'] = 1;
  if (newlines) t['\n'] = 1;
  return t;
}
constexpr std::array<uint8_t, 256> kBlanks = MakeSkipTable(false);
constexpr std::array<uint8_t, 256> kBlanksAndNewlines = MakeSkipTable(true);

// The tokens after which a newline is a semicolon, as ScanName looks them
// up for names and keywords.
constexpr std::array<bool, static_cast<size_t>(Tok::keyword_end) + 1> MakeSemiAfter() {
  std::array<bool, static_cast<size_t>(Tok::keyword_end) + 1> t{};
  for (Tok tok : {Tok::IDENT, Tok::INT, Tok::STRING, Tok::RPAREN, Tok::RBRACK, Tok::RBRACE, Tok::INC, Tok::DEC,
                  Tok::BREAK, Tok::CONTINUE, Tok::FALLTHROUGH, Tok::RETURN}) {
    t[static_cast<size_t>(tok)] = true;
  }
  return t;
}
constexpr std::array<bool, static_cast<size_t>(Tok::keyword_end) + 1> kSemiAfter = MakeSemiAfter();
// Without semicolon insertion none is ever due.
constexpr std::array<bool, static_cast<size_t>(Tok::keyword_end) + 1> kNoSemiAfter{};

// Length of the run of ASCII letters, digits and '_' at s, at most 16; the
// 16 bytes from s are readable.
int IdentRun16(const char* s) {
#if defined(__SSE2__)
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  // The top bit of each byte: x is outside [lo, lo + n). Of x - lo, which
  // wraps, adding 0x80 - n with unsigned saturation takes the values below
  // n under 0x80 and the others to 0x80 or more. Adds only, with the
  // constants as operands in memory, and no compare: the mask takes the
  // top bits.
  const auto outside = [](__m128i x, char lo, int n) {
    const __m128i from_lo = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(-lo)));
    return _mm_adds_epu8(from_lo, _mm_set1_epi8(static_cast<char>(0x80 - n)));
  };
  // The bytes that end a name: no letter, no digit and no '_'.
  const __m128i no_letter_or_digit =
      _mm_and_si128(outside(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 26), outside(b, '0', 10));
  const __m128i stop = _mm_andnot_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('_')), no_letter_or_digit);
  // Bit 16 stops the count (and tells the compiler that there is a bit set).
  return std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(stop)) | 0x10000u);
#else
  int n = 0;
  while (n < 16 && IsAsciiIdentByte(static_cast<unsigned char>(s[n]))) ++n;
  return n;
#endif
}

#if defined(__SSE2__)
// The keywords by the length of a name and a hash of its first two bytes
// (a perfect one among the keywords of each length), each in the first
// bytes of 16 and zeros after it, as a name's bytes are compared with
// them. A slot that a name reaches holds no keyword or one of the name's
// length, so that the compare need not look at the length. The hash is the
// top four bits of the product of the two bytes, as one little-endian
// number, and a constant: one load and one multiply.
constexpr size_t kRowSlots = 16;
constexpr uint32_t kRowHashFactor = 0x2265b1f5;
constexpr uint32_t RowHash(uint32_t first_two) { return (first_two * kRowHashFactor) >> 28; }
constexpr size_t RowSlot(std::string_view kw) {
  const uint32_t first_two =
      uint32_t{static_cast<unsigned char>(kw[0])} | uint32_t{static_cast<unsigned char>(kw[1])} << 8;
  return kw.size() * kRowSlots + RowHash(first_two);
}

struct alignas(16) KeywordBytes {
  char bytes[16] = {};
};

constexpr std::array<KeywordBytes, 16 * kRowSlots> MakeKeywordBytes() {
  std::array<KeywordBytes, 16 * kRowSlots> slots{};
  for (const std::string_view kw : token::keyword_table::kKeywords) {
    KeywordBytes& slot = slots[RowSlot(kw)];
    // Two keywords in one slot: not a constant expression, so no table.
    if (slot.bytes[0] != 0) throw "keyword hash collision";
    std::copy(kw.begin(), kw.end(), slot.bytes);
  }
  return slots;
}
constexpr std::array<KeywordBytes, 16 * kRowSlots> kKeywordBytes = MakeKeywordBytes();

// The keyword kinds by slot, IDENT for a slot without keyword.
constexpr std::array<Tok, 16 * kRowSlots> MakeKeywordKinds() {
  std::array<Tok, 16 * kRowSlots> kinds{};
  kinds.fill(Tok::IDENT);
  for (size_t i = 0; i < std::size(token::keyword_table::kKeywords); ++i) {
    kinds[RowSlot(token::keyword_table::kKeywords[i])] = static_cast<Tok>(static_cast<size_t>(Tok::keyword_beg) + 1 + i);
  }
  return kinds;
}
constexpr std::array<Tok, 16 * kRowSlots> kKeywordKinds = MakeKeywordKinds();
#else
// The keywords by their slot of token::keyword_table, as words to compare
// names with at once.
struct KeywordSlot {
  uint64_t lo = 0;       // bytes 0 to 7, the first one lowest
  uint64_t hi = 0;       // bytes 8 to 15
  uint64_t lo_mask = 0;  // the bits of lo and hi that the keyword fills
  uint64_t hi_mask = 0;
  size_t size = 0;       // 0 for a slot without keyword
};

constexpr std::array<KeywordSlot, token::keyword_table::kSlots> MakeKeywordSlots() {
  std::array<KeywordSlot, token::keyword_table::kSlots> slots{};
  for (const std::string_view kw : token::keyword_table::kKeywords) {
    KeywordSlot& slot = slots[token::keyword_table::Hash(kw)];
    for (size_t j = 0; j < kw.size(); ++j) {
      (j < 8 ? slot.lo : slot.hi) |= uint64_t{static_cast<unsigned char>(kw[j])} << (8 * (j % 8));
      (j < 8 ? slot.lo_mask : slot.hi_mask) |= uint64_t{0xFF} << (8 * (j % 8));
    }
    slot.size = kw.size();
  }
  return slots;
}
constexpr std::array<KeywordSlot, token::keyword_table::kSlots> kKeywordSlots = MakeKeywordSlots();
// The keyword kinds by slot, IDENT for a slot without keyword.
constexpr std::array<Tok, token::keyword_table::kSlots> MakeKeywordKinds() {
  std::array<Tok, token::keyword_table::kSlots> kinds{};
  kinds.fill(Tok::IDENT);
  for (size_t i = 0; i < std::size(token::keyword_table::kKeywords); ++i) {
    kinds[token::keyword_table::Hash(token::keyword_table::kKeywords[i])] =
        static_cast<Tok>(static_cast<size_t>(Tok::keyword_beg) + 1 + i);
  }
  return kinds;
}
constexpr std::array<Tok, token::keyword_table::kSlots> kKeywordKinds = MakeKeywordKinds();
#endif

// token::Lookup for the name of n bytes at s, one to fifteen, with the 16
// bytes from s readable: one slot and one compare, with no loop over the
// name's bytes. GCC makes the choice between the slot's kind and IDENT a
// branch; a form that selects it without one measured slower.
[[gnu::always_inline]] inline Tok KeywordAt(const char* s, size_t n) {
#if defined(__SSE2__)
  // The slot's offset in bytes (RowSlot's times 16), from 32-bit values
  // that the compiler need not widen.
  uint16_t first_two;
  std::memcpy(&first_two, s, sizeof first_two);
  if constexpr (std::endian::native != std::endian::little) {
    first_two = static_cast<uint16_t>(first_two << 8 | first_two >> 8);
  }
  const unsigned n32 = static_cast<unsigned>(n);
  const unsigned row_offset = (RowHash(first_two) << 4) | (n32 << 8);
  // The slot's keyword, if any, has n bytes: the name is it when their
  // first n bytes are the same (a slot without keyword differs in the
  // first).
  const __m128i name = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i keyword =
      _mm_load_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(kKeywordBytes.data()) + row_offset));
  // One more than the mask of equal bytes: its trailing zeros count the
  // first bytes that are equal (16 when all are).
  const unsigned equal_plus_1 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(name, keyword))) + 1;
  if (equal_plus_1 == 0) __builtin_unreachable();
  const bool same = static_cast<unsigned>(std::countr_zero(equal_plus_1)) >= n32;
  return same ? kKeywordKinds[row_offset / sizeof(KeywordBytes)] : Tok::IDENT;
#else
  if constexpr (std::endian::native != std::endian::little) return token::Lookup(std::string_view(s, n));
  const size_t slot = token::keyword_table::Hash(std::string_view(s, n));
  const KeywordSlot& k = kKeywordSlots[slot];
  uint64_t lo;
  uint64_t hi;
  std::memcpy(&lo, s, 8);
  std::memcpy(&hi, s + 8, 8);
  // A name of another length than the slot's keyword (every one longer
  // than 11 bytes) differs in its size.
  const bool same = (((lo ^ k.lo) & k.lo_mask) | ((hi ^ k.hi) & k.hi_mask) | (k.size ^ n)) == 0;
  return same ? kKeywordKinds[slot] : Tok::IDENT;
#endif
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors

std::string Error::String() const {
  if (!pos.filename.empty() || pos.IsValid()) return pos.String() + ": " + msg;
  return msg;
}

void ErrorList::Add(token::Position pos, std::string msg) { errors_.push_back({pos, std::move(msg)}); }

void ErrorList::Sort() {
  std::stable_sort(errors_.begin(), errors_.end(), [](const scanner::Error& a, const scanner::Error& b) {
    if (a.pos.filename != b.pos.filename) return a.pos.filename < b.pos.filename;
    if (a.pos.line != b.pos.line) return a.pos.line < b.pos.line;
    if (a.pos.column != b.pos.column) return a.pos.column < b.pos.column;
    return a.msg < b.msg;
  });
}

void ErrorList::RemoveMultiples() {
  Sort();
  // Starting from an empty position drops errors without one, as Go does.
  std::string_view last_file;
  int last_line = 0;
  size_t kept = 0;
  for (size_t i = 0; i < errors_.size(); ++i) {
    const token::Position& p = errors_[i].pos;
    if (p.filename != last_file || p.line != last_line) {
      last_file = p.filename;
      last_line = p.line;
      if (kept != i) errors_[kept] = std::move(errors_[i]);
      ++kept;
    }
  }
  errors_.resize(kept);
}

std::string ErrorList::String() const {
  if (errors_.empty()) return "";
  std::string s = errors_[0].String();
  if (errors_.size() > 1) s += " (and " + std::to_string(errors_.size() - 1) + " more errors)";
  return s;
}

// ---------------------------------------------------------------------------
// Characters

void Scanner::Init(token::File* file, std::string_view src, ErrorHandler err, unsigned mode) {
  file_ = file;
  base_ = file->Base();
  src_ = src;
  err_ = std::move(err);
  mode_ = mode;
  ch_ = ' ';
  offset_ = 0;
  rd_offset_ = 0;
  insert_semi_ = false;
  error_count_ = 0;
  lit_ = {};
  stripped_.clear();
  // The last bytes that end a name and a run of blanks: runs that start
  // before them need no check for the end of the source.
  name_stop_ = static_cast<int>(src.size()) - 1;
  while (name_stop_ >= 0 && IsAsciiIdentByte(static_cast<unsigned char>(src[static_cast<size_t>(name_stop_)]))) {
    --name_stop_;
  }
  blank_stop_ = static_cast<int>(src.size()) - 1;
  while (blank_stop_ >= 0 &&
         (kByteClasses[static_cast<unsigned char>(src[static_cast<size_t>(blank_stop_)])] & (kBlankByte | kNewlineByte)) != 0) {
    --blank_stop_;
  }
  window_stop_ = static_cast<int>(src.size()) - 16;
  // The same limits as addresses for the fast path, none before the source
  // (a limit at or before its start sends every token the general way).
  const auto limit = [&src](int stop) { return src.data() + std::max(stop, 0); };
  window_end_ = limit(window_stop_);
  name_end_ = limit(name_stop_);
  blank_end_ = limit(blank_stop_);
  pos_origin_ = reinterpret_cast<uintptr_t>(src.data()) - static_cast<uintptr_t>(base_);
  insert_semis_ = (mode & kDontInsertSemis) == 0;
  semi_after_ = insert_semis_ ? kSemiAfter : kNoSemiAfter;
  // Every newline starts a line, wherever it stands: the line table is
  // made in one pass over the source rather than character by character.
  file->AddLinesOf(src);
  Next();
  if (ch_ == kBOM) Next();  // a byte order mark is allowed at the very start only
  cur_ = src.data() + offset_;
}

void Scanner::Error(int offs, std::string_view msg) {
  if (err_) err_(file_->PositionOf(file_->PosOf(offs)), msg);
  ++error_count_;
}

void Scanner::Next() {
  const int size = static_cast<int>(src_.size());
  if (rd_offset_ < size) {
    offset_ = rd_offset_;
    const auto b = static_cast<unsigned char>(src_[static_cast<size_t>(rd_offset_)]);
    if (b != 0 && b < 0x80) {
      ch_ = b;
      ++rd_offset_;
    } else {
      DecodeNext();
    }
  } else {
    offset_ = size;
    ch_ = kEOF;
  }
}

// Load makes the character at offset j the current one, as Next would
// coming from a character before it that is no newline; the tight loops
// use it to land after the run they skipped.
[[gnu::always_inline]] inline void Scanner::Load(int j) {
  offset_ = j;
  rd_offset_ = j;
  if (j >= static_cast<int>(src_.size())) {
    ch_ = kEOF;
    return;
  }
  const auto b = static_cast<unsigned char>(src_[static_cast<size_t>(j)]);
  if (b != 0 && b < 0x80) {
    ch_ = b;
    rd_offset_ = j + 1;
  } else {
    DecodeNext();
  }
}

// The slow half of Next: NUL and non-ASCII characters, reported here when
// they are bad so that every character is reported once as it is reached.
void Scanner::DecodeNext() {
  if (src_[static_cast<size_t>(rd_offset_)] == 0) {
    Error(offset_, "illegal character NUL");
    ch_ = 0;
    ++rd_offset_;
    return;
  }
  const auto [r, size] = unicode::DecodeRune(src_.substr(static_cast<size_t>(rd_offset_)));
  if (r == unicode::kRuneError && size == 1) {
    Error(offset_, "illegal UTF-8 encoding");
  } else if (static_cast<int32_t>(r) == kBOM && offset_ > 0) {
    Error(offset_, "illegal byte order mark");
  }
  ch_ = static_cast<int32_t>(r);
  rd_offset_ += size;
}

int Scanner::Peek() const {
  return rd_offset_ < static_cast<int>(src_.size()) ? static_cast<unsigned char>(src_[static_cast<size_t>(rd_offset_)])
                                                    : 0;
}

// SkipPlain moves ch_ over a run of ASCII characters that need no attention
// (no NUL, no newline, neither stop1 nor stop2) in one tight loop; it stops
// with ch_ on the first character that does, or at the end. Comments and
// strings are long: their bytes are looked at eight at a time.
template <uint8_t stop1, uint8_t stop2>
void Scanner::SkipPlain() {
  const auto plain = [](unsigned char b) {
    return b != 0 && b < 0x80 && b != '\n' && b != stop1 && b != stop2;
  };
  if (ch_ < 0 || ch_ >= 0x80 || !plain(static_cast<unsigned char>(ch_))) return;
  const char* p = src_.data();
  const int size = static_cast<int>(src_.size());
  int j = rd_offset_;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHigh = 0x8080808080808080;
    // The lowest set bit marks the first zero byte (higher ones may be
    // borrows from it, which the lowest bit makes harmless).
    const auto zero_bytes = [](uint64_t w) { return (w - kOnes) & ~w & kHigh; };
    const uint64_t nl = kOnes * '\n';
    const uint64_t s1 = kOnes * stop1;
    const uint64_t s2 = kOnes * stop2;
    while (j + 8 <= size) {
      uint64_t w;
      std::memcpy(&w, p + j, 8);
      const uint64_t stops = (w & kHigh) | zero_bytes(w) | zero_bytes(w ^ nl) | zero_bytes(w ^ s1) | zero_bytes(w ^ s2);
      if (stops != 0) {
        j += std::countr_zero(stops) / 8;
        break;
      }
      j += 8;
    }
  }
  while (j < size && plain(static_cast<unsigned char>(p[j]))) ++j;
  Load(j);
}

[[gnu::always_inline]] inline void Scanner::SkipWhitespace() {
  // Everything else is above ' ' (or the end, or NUL and other controls).
  if (ch_ > ' ' || ch_ < 0) return;
  const char* p = src_.data();
  const int size = static_cast<int>(src_.size());
  // A newline ends the run when it stands for a semicolon.
  const uint8_t skip = insert_semi_ ? kBlankByte : kBlankByte | kNewlineByte;
  int j = offset_;  // ch_ is ASCII: it is the byte at offset_
  if (j < blank_stop_) {
    while ((kByteClasses[static_cast<unsigned char>(p[j])] & skip) != 0) ++j;
  } else {
    while (j < size && (kByteClasses[static_cast<unsigned char>(p[j])] & skip) != 0) ++j;
  }
  if (j != offset_) Load(j);
}

// ---------------------------------------------------------------------------
// Comments and line directives

std::string_view Scanner::StripCR(std::string_view lit, bool comment) {
  std::string& out = stripped_.emplace_front();
  out.reserve(lit.size());
  for (size_t j = 0; j < lit.size(); ++j) {
    const char c = lit[j];
    // Dropping the '\r' of "*\r/" in a general comment would close it early.
    const bool keep = c != '\r' || (comment && out.size() > 2 && out.back() == '*' && j + 1 < lit.size() &&
                                    lit[j + 1] == '/');
    if (keep) out += c;
  }
  // Every carriage return was one to keep: the source text stands.
  if (out.size() == lit.size()) {
    stripped_.pop_front();
    return lit;
  }
  return out;
}

std::string_view Scanner::ScanComment() {
  // The opening '/' is consumed; ch_ is '/' or '*'.
  const int offs = offset_ - 1;
  int next = -1;  // offset just after the comment; -1 while unterminated
  int num_cr = 0;

  if (ch_ == '/') {
    Next();
    for (;;) {
      SkipPlain<'\r', '\r'>();
      if (ch_ == '\n' || ch_ < 0) break;
      if (ch_ == '\r') ++num_cr;
      Next();
    }
    // The newline ends the comment but is not part of it.
    next = ch_ == '\n' ? offset_ + 1 : offset_;
  } else {
    Next();
    while (ch_ >= 0) {
      SkipPlain<'*', '\r'>();
      if (ch_ < 0) break;
      const int32_t ch = ch_;
      if (ch == '\r') ++num_cr;
      Next();
      if (ch == '*' && ch_ == '/') {
        Next();
        next = offset_;
        break;
      }
    }
    if (next < 0) Error(offs, "comment not terminated");
  }

  std::string_view lit = Text(offs, offset_ - offs);
  // A //-comment of a CRLF file ends in '\r': not part of a line directive.
  if (num_cr > 0 && lit[1] == '/' && lit.back() == '\r') {
    lit.remove_suffix(1);
    --num_cr;
  }
  // //line counts only at the start of a line; /*line anywhere.
  const bool line_start = offs == 0 || src_[static_cast<size_t>(offs) - 1] == '\n';
  if (next >= 0 && (lit[1] == '*' || line_start) && lit.substr(2).starts_with("line ")) {
    UpdateLineInfo(next, offs, lit);
  }
  if (num_cr > 0) lit = StripCR(lit, lit[1] == '*');
  return lit;
}

// UpdateLineInfo records the line directive text (a whole comment starting
// at offs) for the source from next on: "line file:line" or
// "line file:line:col". Text without a trailing ":digits" is no directive;
// bad numbers are reported.
void Scanner::UpdateLineInfo(int next, int offs, std::string_view text) {
  if (text[1] == '*') text.remove_suffix(2);
  text.remove_prefix(7);  // "//line " or "/*line "
  offs += 7;

  auto [i, n, ok] = TrailingDigits(text);
  if (i == 0) return;
  if (!ok) {
    Error(offs + i, Concat("invalid line number: ", text.substr(static_cast<size_t>(i))));
    return;
  }
  // Room above the largest accepted number so that line + delta fits.
  constexpr int64_t kMaxLineCol = (int64_t{1} << 30) - 1;
  int64_t line = n;
  int64_t col = 0;
  auto [i2, n2, ok2] = TrailingDigits(text.substr(0, static_cast<size_t>(i - 1)));
  if (ok2) {
    // file:line:col: the last number was the column.
    std::swap(i, i2);
    line = n2;
    col = n;
    if (col == 0 || col > kMaxLineCol) {
      Error(offs + i2, Concat("invalid column number: ", text.substr(static_cast<size_t>(i2))));
      return;
    }
    text = text.substr(0, static_cast<size_t>(i2 - 1));
  }
  if (line == 0 || line > kMaxLineCol) {
    Error(offs + i, Concat("invalid line number: ", text.substr(static_cast<size_t>(i))));
    return;
  }

  const std::string_view given = text.substr(0, static_cast<size_t>(i - 1));
  std::string filename;
  if (given.empty() && ok2) {
    filename = file_->PositionOf(file_->PosOf(offs)).filename;
  } else if (!given.empty()) {
    // A relative name is taken from the directory of the file being read.
    filename = CleanPath(given);
    const std::string_view name = file_->Name();
    const size_t slash = name.rfind('/');
    if (filename[0] != '/' && slash != std::string_view::npos) {
      filename = CleanPath(Concat(name.substr(0, slash + 1), filename));
    }
  }
  file_->AddLineColumnInfo(next, filename, ClampLineCol(line), ClampLineCol(col));
}

// FindLineEnd reports whether the comments starting at the current '/'
// (its first '/' consumed) run to the end of the line, that is whether a
// semicolon belongs before them. It leaves the scanner where it found it.
bool Scanner::FindLineEnd() {
  const int offs = offset_ - 1;
  const bool at_end = [this] {
    while (ch_ == '/' || ch_ == '*') {
      if (ch_ == '/') return true;  // a //-comment runs to the line end
      Next();
      while (ch_ >= 0) {
        SkipPlain<'*', '*'>();
        const int32_t ch = ch_;
        if (ch < 0) break;
        if (ch == '\n') return true;
        Next();
        if (ch == '*' && ch_ == '/') {
          Next();
          break;
        }
      }
      SkipWhitespace();  // stops at a newline: insert_semi_ is set
      if (ch_ < 0 || ch_ == '\n') return true;
      if (ch_ != '/') return false;
      Next();
    }
    return false;
  }();
  ch_ = '/';
  offset_ = offs;
  rd_offset_ = offs + 1;
  Next();
  return at_end;
}

// ---------------------------------------------------------------------------
// Identifiers, numbers, runes and strings

// ScanIdentifier goes on with the name that starts at offs, ch_ being one
// of its characters or the one after it.
std::string_view Scanner::ScanIdentifier(int offs) {
  const char* p = src_.data();
  const int size = static_cast<int>(src_.size());
  while (ch_ >= 0x80 ? IsIdentRest(ch_) : (ch_ >= 0 && IsAsciiIdentByte(static_cast<unsigned char>(ch_)))) {
    if (ch_ < 0x80) {
      int j = offset_ + 1;
      while (j < size && IsAsciiIdentByte(static_cast<unsigned char>(p[j]))) ++j;
      Load(j);
    } else {
      Next();
    }
  }
  return Text(offs, offset_ - offs);
}

// ScanDigits consumes digits and '_' separators of a mantissa or exponent:
// decimal digits for bases up to 10 (recording in *invalid the offset of
// the first one too large for base), hexadecimal digits for base 16. Bit 0
// of the result says a digit was seen, bit 1 a separator.
int Scanner::ScanDigits(int base, int* invalid) {
  // Digits and separators are ASCII: scan the bytes from ch_ on.
  const char* p = src_.data();
  const int size = static_cast<int>(src_.size());
  int digsep = 0;
  int j = offset_;
  if (ch_ < 0 || ch_ >= 0x80) return 0;
  if (base <= 10) {
    const int max = '0' + base;
    for (; j < size; ++j) {
      const char c = p[j];
      if (IsDecimal(c)) {
        digsep |= 1;
        if (c >= max && *invalid < 0) *invalid = j;
      } else if (c == '_') {
        digsep |= 2;
      } else {
        break;
      }
    }
  } else {
    for (; j < size; ++j) {
      const char c = p[j];
      if (IsHex(c)) {
        digsep |= 1;
      } else if (c == '_') {
        digsep |= 2;
      } else {
        break;
      }
    }
  }
  if (j != offset_) Load(j);
  return digsep;
}

Tok Scanner::ScanNumber() {
  const int offs = offset_;
  if (ch_ != '.') {
    // Most numbers are plain integers: 0, 1, 64, 1000, 0x7f.
    const char* p = src_.data();
    const int size = static_cast<int>(src_.size());
    int j = offs + 1;
    if (ch_ != '0') {
      while (j < size && IsDecimal(p[j])) ++j;
    } else if (j + 1 < size && Lower(p[j]) == 'x' && IsHex(p[j + 1])) {
      j += 2;
      while (j < size && (kByteClasses[static_cast<unsigned char>(p[j])] & kHexByte) != 0) ++j;
    }
    const char c = j < size ? p[j] : ' ';
    if (!IsAsciiIdentByte(static_cast<unsigned char>(c)) && c != '.') {
      Load(j);
      lit_ = Text(offs, j - offs);
      return Tok::INT;
    }
  }
  Tok tok = Tok::ILLEGAL;
  int base = 10;
  char prefix = 0;  // 0 decimal, '0' legacy octal, 'x', 'o' or 'b'
  int digsep = 0;
  int invalid = -1;

  if (ch_ != '.') {
    tok = Tok::INT;
    if (ch_ == '0') {
      Next();
      switch (Lower(ch_)) {
        case 'x':
          Next();
          base = 16;
          prefix = 'x';
          break;
        case 'o':
          Next();
          base = 8;
          prefix = 'o';
          break;
        case 'b':
          Next();
          base = 2;
          prefix = 'b';
          break;
        default:
          base = 8;
          prefix = '0';
          digsep = 1;  // the leading 0
      }
    }
    digsep |= ScanDigits(base, &invalid);
  }
  if (ch_ == '.') {
    tok = Tok::FLOAT;
    if (prefix == 'o' || prefix == 'b') Error(offset_, Concat("invalid radix point in ", LiteralName(prefix)));
    Next();
    digsep |= ScanDigits(base, &invalid);
  }
  if ((digsep & 1) == 0) Error(offset_, Concat(LiteralName(prefix), " has no digits"));

  const int32_t e = Lower(ch_);
  if (e == 'e' || e == 'p') {
    if (e == 'e' && prefix != 0 && prefix != '0') {
      Error(offset_, std::string("'") + static_cast<char>(ch_) + "' exponent requires decimal mantissa");
    } else if (e == 'p' && prefix != 'x') {
      Error(offset_, std::string("'") + static_cast<char>(ch_) + "' exponent requires hexadecimal mantissa");
    }
    Next();
    tok = Tok::FLOAT;
    if (ch_ == '+' || ch_ == '-') Next();
    int unused = -1;
    const int ds = ScanDigits(10, &unused);
    digsep |= ds;
    if ((ds & 1) == 0) Error(offset_, "exponent has no digits");
  } else if (prefix == 'x' && tok == Tok::FLOAT) {
    Error(offset_, "hexadecimal mantissa requires a 'p' exponent");
  }
  if (ch_ == 'i') {
    tok = Tok::IMAG;
    Next();
  }

  lit_ = Text(offs, offset_ - offs);
  if (tok == Tok::INT && invalid >= 0) {
    Error(invalid, std::string("invalid digit '") + src_[static_cast<size_t>(invalid)] + "' in " +
                       std::string(LiteralName(prefix)));
  }
  if ((digsep & 2) != 0) {
    if (const int i = InvalidSeparator(lit_); i >= 0) Error(offs + i, "'_' must separate successive digits");
  }
  return tok;
}

// ScanEscape checks the escape after a backslash (consumed) in a literal
// closed by quote; false when it is bad (and reported).
bool Scanner::ScanEscape(int32_t quote) {
  const int offs = offset_;
  int n = 0;
  uint32_t base = 0;
  uint32_t max = 0;
  switch (ch_) {
    case 'a':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
    case '\\':
      Next();
      return true;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      n = 3, base = 8, max = 255;
      break;
    case 'x':
      Next();
      n = 2, base = 16, max = 255;
      break;
    case 'u':
      Next();
      n = 4, base = 16, max = unicode::kMaxRune;
      break;
    case 'U':
      Next();
      n = 8, base = 16, max = unicode::kMaxRune;
      break;
    default:
      if (ch_ == quote) {
        Next();
        return true;
      }
      Error(offs, ch_ < 0 ? "escape sequence not terminated" : "unknown escape sequence");
      return false;
  }

  uint32_t x = 0;
  for (; n > 0; --n) {
    const uint32_t d = DigitVal(ch_);
    if (d >= base) {
      if (ch_ < 0) {
        Error(offset_, "escape sequence not terminated");
      } else {
        Error(offset_, "illegal character " + FormatRune(ch_) + " in escape sequence");
      }
      return false;
    }
    x = x * base + d;
    Next();
  }
  if (x > max || (x >= 0xD800 && x < 0xE000)) {
    Error(offs, "escape sequence is invalid Unicode code point");
    return false;
  }
  return true;
}

std::string_view Scanner::ScanRune() {
  // The opening quote is consumed.
  const int offs = offset_ - 1;
  bool valid = true;
  int n = 0;
  for (;;) {
    const int32_t ch = ch_;
    if (ch == '\n' || ch < 0) {
      if (valid) Error(offs, "rune literal not terminated");  // one error per literal
      valid = false;
      break;
    }
    Next();
    if (ch == '\'') break;
    ++n;
    if (ch == '\\' && !ScanEscape('\'')) valid = false;
  }
  if (valid && n != 1) Error(offs, "illegal rune literal");
  return Text(offs, offset_ - offs);
}

std::string_view Scanner::ScanString() {
  // The opening quote is consumed.
  const int offs = offset_ - 1;
  for (;;) {
    SkipPlain<'"', '\\'>();
    const int32_t ch = ch_;
    if (ch == '\n' || ch < 0) {
      Error(offs, "string literal not terminated");
      break;
    }
    Next();
    if (ch == '"') break;
    if (ch == '\\') ScanEscape('"');
  }
  return Text(offs, offset_ - offs);
}

std::string_view Scanner::ScanRawString() {
  // The opening quote is consumed.
  const int offs = offset_ - 1;
  bool has_cr = false;
  for (;;) {
    SkipPlain<'`', '\r'>();
    const int32_t ch = ch_;
    if (ch < 0) {
      Error(offs, "raw string literal not terminated");
      break;
    }
    Next();
    if (ch == '`') break;
    if (ch == '\r') has_cr = true;
  }
  const std::string_view lit = Text(offs, offset_ - offs);
  return has_cr ? StripCR(lit, false) : lit;
}

// ---------------------------------------------------------------------------
// Tokens

void Scanner::IllegalCharacter(int offs, int32_t ch) { Error(offs, "illegal character " + FormatRune(ch)); }

Tok Scanner::Switch2(Tok t0, Tok t1) {
  if (ch_ == '=') {
    Next();
    return t1;
  }
  return t0;
}

Tok Scanner::Switch3(Tok t0, Tok t1, int32_t ch2, Tok t2) {
  if (ch_ == '=') {
    Next();
    return t1;
  }
  if (ch_ == ch2) {
    Next();
    return t2;
  }
  return t0;
}

Tok Scanner::Switch4(Tok t0, Tok t1, int32_t ch2, Tok t2, Tok t3) {
  if (ch_ == '=') {
    Next();
    return t1;
  }
  if (ch_ == ch2) {
    Next();
    if (ch_ == '=') {
      Next();
      return t3;
    }
    return t2;
  }
  return t0;
}

[[gnu::noinline]] Tok Scanner::ScanSlow() {
  offset_ = static_cast<int>(cur_ - src_.data());
  const Tok tok = ScanGeneral();
  cur_ = src_.data() + offset_;
  return tok;
}

Tok Scanner::ScanGeneral() {
  // Where Scan's fast path stopped, offset_ is on an ASCII character other than
  // NUL; every other character there was loaded by the code below.
  if (offset_ < static_cast<int>(src_.size())) {
    const auto b = static_cast<unsigned char>(src_[static_cast<size_t>(offset_)]);
    if (b != 0 && b < 0x80) {
      ch_ = b;
      rd_offset_ = offset_ + 1;
    }
  }
  for (;;) {
    if (ch_ <= ' ') SkipWhitespace();
    const int offs = offset_;
    const int32_t ch = ch_;
    if (ch >= 0 && ch < 0x80 && IsAsciiLetter(static_cast<unsigned char>(ch))) {
      // Names, a good half of all tokens, in one pass over their bytes.
      const char* p = src_.data();
      const int size = static_cast<int>(src_.size());
      int j = offs + 1;
      if (offs < name_stop_) {
        while (IsAsciiIdentByte(static_cast<unsigned char>(p[j]))) ++j;
      } else {
        while (j < size && IsAsciiIdentByte(static_cast<unsigned char>(p[j]))) ++j;
      }
      Load(j);
      std::string_view name = ch_ >= 0x80 ? ScanIdentifier(offs) : Text(offs, j - offs);
      const Tok tok = name.size() > 1 ? token::Lookup(name) : Tok::IDENT;
      if ((mode_ & kDontInsertSemis) == 0) {
        insert_semi_ = tok == Tok::IDENT || tok == Tok::BREAK || tok == Tok::CONTINUE || tok == Tok::FALLTHROUGH ||
                       tok == Tok::RETURN;
      }
      pos_ = base_ + offs;
      lit_ = name;
      return tok;
    }
    pos_ = base_ + offs;
    lit_ = {};
    bool insert_semi = false;
    Tok tok = Tok::ILLEGAL;

    if (ch >= 0x80 && IsLetter(ch)) {  // ASCII names went above
      lit_ = ScanIdentifier(offs);
      tok = lit_.size() > 1 ? token::Lookup(lit_) : Tok::IDENT;
      insert_semi = tok == Tok::IDENT || tok == Tok::BREAK || tok == Tok::CONTINUE || tok == Tok::FALLTHROUGH ||
                    tok == Tok::RETURN;
    } else if (IsDecimal(ch) || (ch == '.' && IsDecimal(Peek()))) {
      insert_semi = true;
      tok = ScanNumber();
    } else {
      Next();  // always make progress
      switch (ch) {
        case kEOF:
          if (insert_semi_) {
            insert_semi_ = false;
            lit_ = "\n";
            return Tok::SEMICOLON;
          }
          tok = Tok::END_OF_FILE;
          break;
        case '\n':
          // Only reached when a semicolon is due: SkipWhitespace eats the rest.
          insert_semi_ = false;
          lit_ = "\n";
          return Tok::SEMICOLON;
        case '"':
          insert_semi = true;
          tok = Tok::STRING;
          lit_ = ScanString();
          break;
        case '\'':
          insert_semi = true;
          tok = Tok::CHAR;
          lit_ = ScanRune();
          break;
        case '`':
          insert_semi = true;
          tok = Tok::STRING;
          lit_ = ScanRawString();
          break;
        case ':': tok = Switch2(Tok::COLON, Tok::DEFINE); break;
        case '.':
          tok = Tok::PERIOD;
          if (ch_ == '.' && Peek() == '.') {
            Next();
            Next();
            tok = Tok::ELLIPSIS;
          }
          break;
        case ',': tok = Tok::COMMA; break;
        case ';':
          tok = Tok::SEMICOLON;
          lit_ = Text(offs, 1);
          break;
        case '(': tok = Tok::LPAREN; break;
        case ')':
          insert_semi = true;
          tok = Tok::RPAREN;
          break;
        case '[': tok = Tok::LBRACK; break;
        case ']':
          insert_semi = true;
          tok = Tok::RBRACK;
          break;
        case '{': tok = Tok::LBRACE; break;
        case '}':
          insert_semi = true;
          tok = Tok::RBRACE;
          break;
        case '+':
          tok = Switch3(Tok::ADD, Tok::ADD_ASSIGN, '+', Tok::INC);
          insert_semi = tok == Tok::INC;
          break;
        case '-':
          tok = Switch3(Tok::SUB, Tok::SUB_ASSIGN, '-', Tok::DEC);
          insert_semi = tok == Tok::DEC;
          break;
        case '*': tok = Switch2(Tok::MUL, Tok::MUL_ASSIGN); break;
        case '/':
          if (ch_ == '/' || ch_ == '*') {
            if (insert_semi_ && FindLineEnd()) {
              // The comment comes again after the semicolon.
              ch_ = '/';
              offset_ = offs;
              rd_offset_ = offs + 1;
              insert_semi_ = false;
              lit_ = "\n";
              return Tok::SEMICOLON;
            }
            const std::string_view comment = ScanComment();
            if ((mode_ & kScanComments) == 0) {
              insert_semi_ = false;  // a newline, if any, is consumed
              continue;
            }
            tok = Tok::COMMENT;
            lit_ = comment;
          } else {
            tok = Switch2(Tok::QUO, Tok::QUO_ASSIGN);
          }
          break;
        case '%': tok = Switch2(Tok::REM, Tok::REM_ASSIGN); break;
        case '^': tok = Switch2(Tok::XOR, Tok::XOR_ASSIGN); break;
        case '<':
          if (ch_ == '-') {
            Next();
            tok = Tok::ARROW;
          } else {
            tok = Switch4(Tok::LSS, Tok::LEQ, '<', Tok::SHL, Tok::SHL_ASSIGN);
          }
          break;
        case '>': tok = Switch4(Tok::GTR, Tok::GEQ, '>', Tok::SHR, Tok::SHR_ASSIGN); break;
        case '=': tok = Switch2(Tok::ASSIGN, Tok::EQL); break;
        case '!': tok = Switch2(Tok::NOT, Tok::NEQ); break;
        case '&':
          if (ch_ == '^') {
            Next();
            tok = Switch2(Tok::AND_NOT, Tok::AND_NOT_ASSIGN);
          } else {
            tok = Switch3(Tok::AND, Tok::AND_ASSIGN, '&', Tok::LAND);
          }
          break;
        case '|': tok = Switch3(Tok::OR, Tok::OR_ASSIGN, '|', Tok::LOR); break;
        case '~': tok = Tok::TILDE; break;
        default:
          // A misplaced byte order mark was reported when it was reached.
          if (ch != kBOM) IllegalCharacter(offs, ch);
          insert_semi = insert_semi_;  // an illegal character changes nothing
          tok = Tok::ILLEGAL;
          lit_ = static_cast<char32_t>(ch) == unicode::kRuneError
                     ? kReplacementChar
                     : Text(offs, offset_ - offs);
      }
    }
    if ((mode_ & kDontInsertSemis) == 0) insert_semi_ = insert_semi;
    return tok;
  }
}

// The offset of the first byte from offs on that is a, b, a control
// character up to '\r' (NUL, tab, newline and the like) or no ASCII,
// looked for in the windows of 16 bytes that the source holds; -1 when
// there is none in them. The bytes below 0x0E and those above 0x7F are one
// signed comparison; the callers go on past the ones that need nothing.
int Scanner::FindStop(int offs, char a, char b) const {
  const char* const p = src_.data();
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i low = _mm_set1_epi8(0x0E);
  for (; offs <= window_stop_; offs += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offs));
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, va), _mm_cmpeq_epi8(w, vb)), _mm_cmplt_epi8(w, low));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return offs + std::countr_zero(mask);
  }
#else
  for (const int limit = window_stop_ + 16; offs < limit; ++offs) {
    const char ch = p[offs];
    if (ch == a || ch == b || static_cast<signed char>(ch) < 0x0E) return offs;
  }
#endif
  return -1;
}

// The length of the escape at s (a backslash) in a string literal when it
// is one that needs no message, else 0; the 16 bytes from s are readable.
[[gnu::always_inline]] inline int Scanner::PlainEscapeLength(const char* s) {
  const auto hex = [s](int from, int n) {
    uint32_t x = 0;
    for (int i = from; i < from + n; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if ((kByteClasses[c] & kHexByte) == 0) return ~uint32_t{0};
      x = x * 16 + DigitVal(c);
    }
    return x;
  };
  switch (s[1]) {
    case 'a':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
    case '\\':
    case '"': return 2;
    case '0':
    case '1':
    case '2':
    case '3':
      // At most \377.
      return s[2] >= '0' && s[2] <= '7' && s[3] >= '0' && s[3] <= '7' ? 4 : 0;
    case 'x': {
      // Two hexadecimal digits, no value to check.
      const auto d = [s](int i) { return (kByteClasses[static_cast<unsigned char>(s[i])] & kHexByte) != 0; };
      return d(2) && d(3) ? 4 : 0;
    }
    case 'u': {
      const uint32_t x = hex(2, 4);
      return x <= 0xFFFF && (x < 0xD800 || x >= 0xE000) ? 6 : 0;
    }
    case 'U': {
      const uint32_t x = hex(2, 8);
      return x <= unicode::kMaxRune && (x < 0xD800 || x >= 0xE000) ? 10 : 0;
    }
    default: return 0;
  }
}

// The length of the character at offs, which is no ASCII, when it needs
// no message in a literal or comment (a byte order mark does), else 0.
int Scanner::PlainRuneLength(int offs) const {
  const auto [r, size] = unicode::DecodeRune(src_.substr(static_cast<size_t>(offs)));
  if ((r == unicode::kRuneError && size == 1) || static_cast<int32_t>(r) == kBOM) return 0;
  return size;
}

// The end of a token of Scan's fast path, n bytes at s, which an ASCII
// character must follow (NUL and others go the general way, which reports
// them). semi: a semicolon is due after it (unless semicolons are not
// inserted); text: its literal.
[[gnu::always_inline]] inline Tok Scanner::Finish(Tok tok, const char* s, int n, bool semi, std::string_view text) {
  if (static_cast<signed char>(s[n]) <= 0) return ScanSlow();
  lit_ = text;
  cur_ = s + n;
  insert_semi_ = semi && insert_semis_;
  return tok;
}

// Finish for an operator at s of one byte, alone, or of two when '='
// follows, with_assign.
[[gnu::always_inline]] inline Tok Scanner::FinishOperator(Tok alone, Tok with_assign, const char* s) {
  const bool two = s[1] == '=';
  return Finish(two ? with_assign : alone, s, two ? 2 : 1, false);
}

// Scan's fast path, in Scan and the functions from here on: blanks, ASCII
// names, plain integers and decimal floats, strings, runes and //-comments
// without anything to report, the semicolon of a line end and the
// punctuation that two bytes of lookahead decide, starting 16 bytes or
// more before the end and followed by an ASCII character. It sets the
// scanner's state only once such a token is complete and hands everything
// else, the state as it found it, to ScanSlow (which sets pos_ and lit_
// again). The state it leaves is cur_ and insert_semi_: ScanSlow takes
// offset_ from cur_, and ch_ and rd_offset_ follow from the byte there,
// which is ASCII and no NUL.
template <unsigned char kByte>
Tok Scanner::ScanFrom(Scanner* sc, const char* s) {
  if constexpr (kByte == ' ') {
    // The most common run of blanks, one space, here; the others in
    // ScanBlanks. The 16 bytes after it are in the source.
    const auto next = static_cast<unsigned char>(s[1]);
    if (next <= ' ') return sc->ScanBlanks(s);
    return kTokenScans[next](sc, s + 1);
  } else if constexpr (kByte == '\n') {
    // Most newlines end a line where a semicolon is due: that one without
    // ScanBlanks' tests and look for the newline.
    if (sc->insert_semi_ && s < sc->blank_end_) return sc->LineEndSemicolon(s);
    return sc->ScanBlanks(s);
  } else if constexpr (kByte == '\t' || kByte == '\r') {
    return sc->ScanBlanks(s);
  } else {
    return sc->ScanToken(s, kByte);
  }
}

// One function for all letters and one for all digits, which ScanToken
// treats alike; one of its own for every other printable ASCII byte and
// blank, for which ScanToken's switch keeps only that byte's case (a byte
// it has no case for goes the general way there); NUL, the other control
// characters, DEL and no ASCII go the general way.
template <size_t kByte>
constexpr Scanner::TokenScan Scanner::TokenScanFor() {
  constexpr auto b = static_cast<unsigned char>(kByte);
  if constexpr (IsAsciiLetter(b)) {
    return &ScanFrom<'a'>;
  } else if constexpr (IsDecimal(b)) {
    return &ScanFrom<'0'>;
  } else if constexpr ((b >= ' ' && b < 0x7f) || b == '\t' || b == '\n' || b == '\r') {
    return &ScanFrom<b>;
  } else {
    return &ScanFrom<0>;
  }
}

template <size_t... kBytes>
constexpr std::array<Scanner::TokenScan, 256> Scanner::MakeTokenScans(std::index_sequence<kBytes...>) {
  return {TokenScanFor<kBytes>()...};
}

// Made when the program is compiled: no scanner runs before it is there.
constinit const std::array<Scanner::TokenScan, 256> Scanner::kTokenScans =
    MakeTokenScans(std::make_index_sequence<256>());

// Scan's fast path from a run of blanks at s (or NUL or another control
// character, which go the general way).
[[gnu::noinline]] Tok Scanner::ScanBlanks(const char* s) {
  // The run ends before blank_end_.
  if (s >= blank_end_) return ScanSlow();
  if (insert_semi_) return ScanLineEnd(s);
  while (kBlanksAndNewlines[static_cast<unsigned char>(*s)] != 0) ++s;
  if (s > window_end_) return ScanSlow();
  return kTokenScans[static_cast<unsigned char>(*s)](this, s);  // no blank
}

// ScanBlanks when a semicolon is due: a newline ends the run.
[[gnu::noinline]] Tok Scanner::ScanLineEnd(const char* s) {
  while (kBlanks[static_cast<unsigned char>(*s)] != 0) ++s;
  if (*s != '\n') {
    if (s > window_end_) return ScanSlow();
    return kTokenScans[static_cast<unsigned char>(*s)](this, s);  // no blank
  }
  return LineEndSemicolon(s);
}

// The semicolon of the newline at s, before blank_end_.
[[gnu::always_inline]] inline Tok Scanner::LineEndSemicolon(const char* s) {
  // The blanks after the semicolon, newlines too, go with it when an ASCII
  // character follows them.
  const char* e = s + 1;
  while (kBlanksAndNewlines[static_cast<unsigned char>(*e)] != 0) ++e;
  if (static_cast<signed char>(*e) <= 0) {
    e = s + 1;
    if (static_cast<signed char>(*e) <= 0) return ScanSlow();
  }
  pos_ = PosAt(s);
  lit_ = "\n";
  cur_ = e;
  insert_semi_ = false;
  return Tok::SEMICOLON;
}

// Scan's fast path for a name at s, pos_ set.
[[gnu::always_inline]] inline Tok Scanner::ScanName(const char* s) {
  const int run = IdentRun16(s);
  if (run == 16) return ScanLongName(s);
  // The keyword before the stores, which could change the source bytes as
  // far as the compiler knows, so that they are not loaded again.
  const Tok tok = KeywordAt(s, static_cast<size_t>(run));
  if (static_cast<signed char>(s[run]) <= 0) return ScanSlow();  // NUL, or a name may go on
  lit_ = std::string_view(s, static_cast<size_t>(run));
  cur_ = s + run;
  insert_semi_ = semi_after_[static_cast<size_t>(tok)];
  return tok;
}

// Scan's fast path for the token at s, which starts with the byte b, with
// 16 bytes from s in the source.
[[gnu::always_inline]] inline Tok Scanner::ScanToken(const char* s, size_t b) {
  pos_ = PosAt(s);
  // By the byte itself rather than a class of it from a table: one load
  // less before the jump, which the token's kind often makes hard to
  // predict, is taken. s[1] is loaded by the cases that look at it.
  switch (b) {
    default: return ScanSlow();  // literals, comments and bad characters
    // The letters and '_'.
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'h': case 'i': case 'j':
    case 'k': case 'l': case 'm': case 'n': case 'o': case 'p': case 'q': case 'r': case 's': case 't':
    case 'u': case 'v': case 'w': case 'x': case 'y': case 'z': case 'A': case 'B': case 'C': case 'D':
    case 'E': case 'F': case 'G': case 'H': case 'I': case 'J': case 'K': case 'L': case 'M': case 'N':
    case 'O': case 'P': case 'Q': case 'R': case 'S': case 'T': case 'U': case 'V': case 'W': case 'X':
    case 'Y': case 'Z': case '_':
      return ScanName(s);
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return ScanPlainNumber(s);
    case '"': return ScanPlainString(s);
    case '`': return ScanPlainRawString(s);
    case '\'': return ScanPlainRune(s);
    case '(': return Finish(Tok::LPAREN, s, 1, false);
    case '[': return Finish(Tok::LBRACK, s, 1, false);
    case '{': return Finish(Tok::LBRACE, s, 1, false);
    case ',': return Finish(Tok::COMMA, s, 1, false);
    case '~': return Finish(Tok::TILDE, s, 1, false);
    case ')': return Finish(Tok::RPAREN, s, 1, true);
    case ']': return Finish(Tok::RBRACK, s, 1, true);
    case '}': return Finish(Tok::RBRACE, s, 1, true);
    case ';': return Finish(Tok::SEMICOLON, s, 1, false, std::string_view(s, 1));
    case '.':
      if (s[1] == '.' && s[2] == '.') return Finish(Tok::ELLIPSIS, s, 3, false);
      if (s[1] == '.' || IsDecimal(s[1])) return ScanSlow();
      return Finish(Tok::PERIOD, s, 1, false);
    case ':': return FinishOperator(Tok::COLON, Tok::DEFINE, s);
    case '=': return FinishOperator(Tok::ASSIGN, Tok::EQL, s);
    case '!': return FinishOperator(Tok::NOT, Tok::NEQ, s);
    case '*': return FinishOperator(Tok::MUL, Tok::MUL_ASSIGN, s);
    case '%': return FinishOperator(Tok::REM, Tok::REM_ASSIGN, s);
    case '^': return FinishOperator(Tok::XOR, Tok::XOR_ASSIGN, s);
    case '/':
      if (s[1] == '/') return ScanLineComment(s);
      if (s[1] == '*') return ScanSlow();
      return FinishOperator(Tok::QUO, Tok::QUO_ASSIGN, s);
    case '+':
      if (s[1] == '+') return Finish(Tok::INC, s, 2, true);
      return FinishOperator(Tok::ADD, Tok::ADD_ASSIGN, s);
    case '-':
      if (s[1] == '-') return Finish(Tok::DEC, s, 2, true);
      return FinishOperator(Tok::SUB, Tok::SUB_ASSIGN, s);
    case '|':
      if (s[1] == '|') return Finish(Tok::LOR, s, 2, false);
      return FinishOperator(Tok::OR, Tok::OR_ASSIGN, s);
    // The operators of two bytes that '=' may follow: FinishOperator from
    // their second byte.
    case '&':
      if (s[1] == '^') return FinishOperator(Tok::AND_NOT, Tok::AND_NOT_ASSIGN, s + 1);
      if (s[1] == '&') return Finish(Tok::LAND, s, 2, false);
      return FinishOperator(Tok::AND, Tok::AND_ASSIGN, s);
    case '<':
      if (s[1] == '<') return FinishOperator(Tok::SHL, Tok::SHL_ASSIGN, s + 1);
      if (s[1] == '-') return Finish(Tok::ARROW, s, 2, false);
      return FinishOperator(Tok::LSS, Tok::LEQ, s);
    case '>':
      if (s[1] == '>') return FinishOperator(Tok::SHR, Tok::SHR_ASSIGN, s + 1);
      return FinishOperator(Tok::GTR, Tok::GEQ, s);
  }
  __builtin_unreachable();
}

// Scan's fast path for a string at s, pos_ set: one without characters
// and escapes that need a message.
[[gnu::noinline]] Tok Scanner::ScanPlainString(const char* s) {
  const int offs = static_cast<int>(s - src_.data());
  int quote = offs + 1;
  for (;;) {
    quote = FindStop(quote, '"', '\\');
    if (quote < 0) return ScanSlow();
    const char c = src_[static_cast<size_t>(quote)];
    if (c == '"') break;
    int n = 0;
    if (c == '\\') {
      // The escape's bytes are in the window from the backslash.
      if (quote <= window_stop_) n = PlainEscapeLength(src_.data() + quote);
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      n = PlainRuneLength(quote);
    } else if (c != '\n' && c != 0) {
      n = 1;  // a tab, carriage return or other control character
    }
    if (n == 0) return ScanSlow();  // a newline, NUL or something to report
    quote += n;
  }
  // The closing quote, with a character after it.
  if (quote + 1 == static_cast<int>(src_.size())) return ScanSlow();
  return Finish(Tok::STRING, s, quote + 1 - offs, true, Text(offs, quote + 1 - offs));
}

// The offset of the first end byte from offs on, past characters that need
// no message; -1 when a carriage return, NUL or a character to report
// comes first, or the source's windows of 16 bytes end.
int Scanner::FindPlainEnd(int offs, char end) const {
  for (;;) {
    offs = FindStop(offs, end, end);
    if (offs < 0) return -1;
    const char c = src_[static_cast<size_t>(offs)];
    if (c == end) return offs;
    int n = 0;
    if (static_cast<unsigned char>(c) >= 0x80) {
      n = PlainRuneLength(offs);
    } else if (c != '\r' && c != 0) {
      n = 1;  // a tab, a newline in a raw string or other control character
    }
    if (n == 0) return -1;
    offs += n;
  }
}

// Scan's fast path for a raw string at s, pos_ set: one without carriage
// returns and characters that need a message.
[[gnu::noinline]] Tok Scanner::ScanPlainRawString(const char* s) {
  const int offs = static_cast<int>(s - src_.data());
  const int quote = FindPlainEnd(offs + 1, '`');
  if (quote < 0) return ScanSlow();
  // The closing quote, with a character after it.
  if (quote + 1 == static_cast<int>(src_.size())) return ScanSlow();
  return Finish(Tok::STRING, s, quote + 1 - offs, true, Text(offs, quote + 1 - offs));
}

// Scan's fast path for a rune literal at s, pos_ set: a printable ASCII
// character or an escape that needs no message, quoted. The 16 bytes from
// s hold the longest (an escape of ten bytes) and the byte after it.
[[gnu::noinline]] Tok Scanner::ScanPlainRune(const char* s) {
  int n = 0;  // the bytes between the quotes
  if (s[1] == '\\') {
    // The escapes of strings, save that a rune has \' and no \".
    n = s[2] == '\'' ? 2 : s[2] == '"' ? 0 : PlainEscapeLength(s + 1);
  } else if (s[1] >= ' ' && s[1] <= '~' && s[1] != '\'') {
    n = 1;
  }
  if (n == 0 || s[n + 1] != '\'') return ScanSlow();
  return Finish(Tok::CHAR, s, n + 2, true, std::string_view(s, static_cast<size_t>(n) + 2));
}

// Scan's fast path for a //-comment at s, pos_ set: one that ends in a
// newline, without carriage returns or bad characters and no line
// directive, when comments are tokens and no semicolon is due; and the
// semicolon before a //-comment when one is.
[[gnu::noinline]] Tok Scanner::ScanLineComment(const char* s) {
  if (insert_semi_) {
    // The comment runs to the line end: it comes again after the semicolon.
    cur_ = s;
    insert_semi_ = false;
    lit_ = "\n";
    return Tok::SEMICOLON;
  }
  if ((mode_ & kScanComments) == 0 || std::string_view(s + 2, 5) == "line ") return ScanSlow();
  const int offs = static_cast<int>(s - src_.data());
  const int end = FindPlainEnd(offs + 2, '\n');
  if (end < 0) return ScanSlow();
  // The newline stays, as after ScanComment: a blank now.
  lit_ = Text(offs, end - offs);
  cur_ = src_.data() + end;
  return Tok::COMMENT;
}

// Scan's fast path for a name of 16 bytes or more at s, pos_ set: no
// keyword.
[[gnu::noinline]] Tok Scanner::ScanLongName(const char* s) {
  if (s >= name_end_) return ScanSlow();  // the name ends before name_end_
  const char* end = s + 16;
  while (IsAsciiIdentByte(static_cast<unsigned char>(*end))) ++end;
  if (static_cast<signed char>(*end) <= 0) return ScanSlow();  // NUL, or a name may go on
  lit_ = std::string_view(s, static_cast<size_t>(end - s));
  cur_ = end;
  insert_semi_ = insert_semis_;
  return Tok::IDENT;
}

// Scan's fast path for a number at s, pos_ set: decimal, hexadecimal and
// octal integers, and decimal floats such as 0.5, 2.75e-3 or 1e9. Others,
// such as 0o755, 0x1p-2, 1_000, 1i or 08, go the general way.
[[gnu::noinline]] Tok Scanner::ScanPlainNumber(const char* s) {
  // A run of digits from s on ends before name_end_, the last byte that
  // ends a name. So does one after a '.' or an exponent's sign that is
  // before it.
  if (s >= name_end_) return ScanSlow();
  const char* q = s + 1;
  bool decimal = true;  // the digits so far can start a float
  if (*s != '0') {
    while (IsDecimal(*q)) ++q;
  } else if (Lower(q[0]) == 'x' && (kByteClasses[static_cast<unsigned char>(q[1])] & kHexByte) != 0) {
    q += 2;
    while ((kByteClasses[static_cast<unsigned char>(*q)] & kHexByte) != 0) ++q;
    decimal = false;
  } else if (IsDecimal(q[0])) {
    // Octal without prefix, such as 0755 (a digit 8 or 9 goes on the name).
    while (*q >= '0' && *q <= '7') ++q;
    decimal = false;
  }
  Tok tok = Tok::INT;
  if (decimal && (*q == '.' || Lower(*q) == 'e')) {
    tok = Tok::FLOAT;
    if (*q == '.') {
      if (q >= name_end_) return ScanSlow();
      ++q;
      while (IsDecimal(*q)) ++q;
    }
    if (Lower(*q) == 'e') {
      ++q;
      if (*q == '+' || *q == '-') {
        if (q >= name_end_) return ScanSlow();
        ++q;
      }
      if (!IsDecimal(*q)) return ScanSlow();  // an exponent without digits
      while (IsDecimal(*q)) ++q;
    }
  }
  if ((kByteClasses[static_cast<unsigned char>(*q)] & kNotAfterNumberByte) != 0) return ScanSlow();
  lit_ = std::string_view(s, static_cast<size_t>(q - s));
  cur_ = q;
  insert_semi_ = insert_semis_;
  return tok;
}

}  // namespace gofront::scanner
