// Doc text to canonical lines: the block structure (paragraphs, headings,
// code blocks, lists, link definitions) and how each block is laid out.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gofront/doccomment/internal.h"

namespace gofront::doccomment::internal {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool IsBlank(std::string_view line) { return TrimSpaceLeft(line).empty(); }

bool IsIndented(std::string_view line) { return !line.empty() && IsSpace(line[0]); }

std::string_view TrimLeft(std::string_view s) { return TrimSpaceLeft(s); }

std::string_view TrimRight(std::string_view s) { return TrimSpaceRight(s); }

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string_view LeadingSpace(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && IsSpace(line[n])) ++n;
  return line.substr(0, n);
}

std::string_view CommonPrefix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return a.substr(0, n);
}

struct Marker {
  bool ok = false;
  bool bullet = false;
  std::string_view number;
  std::string_view text;
};

// ParseMarker reads a list marker ("- ", "* ", "+ ", "• ", "12. ", "3) ")
// followed by some text at the start of an already left-trimmed line.
Marker ParseMarker(std::string_view t) {
  Marker m;
  size_t n = 0;
  if (!t.empty() && (t[0] == '-' || t[0] == '*' || t[0] == '+')) {
    n = 1;
    m.bullet = true;
  } else if (t.substr(0, 3) == "\xE2\x80\xA2") {  // •
    n = 3;
    m.bullet = true;
  } else {
    while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
    if (n == 0 || n >= t.size() || (t[n] != '.' && t[n] != ')')) return m;
    m.number = t.substr(0, n);
    ++n;
  }
  if (n >= t.size() || !IsSpace(t[n])) return m;
  m.text = Trim(t.substr(n));
  m.ok = !m.text.empty();
  return m;
}

bool ParseLinkDef(std::string_view line, LinkDef* def) {
  if (line.empty() || line[0] != '[') return false;
  size_t close = line.find("]:");
  if (close == std::string_view::npos) return false;
  std::string_view rest = line.substr(close + 2);
  if (rest.empty() || !IsSpace(rest[0])) return false;
  std::string_view url = Trim(rest);
  if (!HasURLScheme(url)) return false;
  def->text = std::string(line.substr(1, close - 1));
  def->url = std::string(url);
  return true;
}

struct Item {
  std::string_view number;
  std::vector<std::string> paragraphs;
};

struct Block {
  enum class Kind { kParagraph, kHeading, kCode, kList };
  Kind kind = Kind::kParagraph;
  std::string text;                // paragraph or heading text
  std::vector<std::string> lines;  // code lines, unindented; blank lines empty
  bool bullet = false;
  bool force_blank_before = false;
  bool force_blank_between = false;
  std::vector<Item> items;

  // An item that lost its only paragraph to link definitions counts as
  // one with several.
  bool BlankBetween() const {
    if (force_blank_between) return true;
    for (const Item& item : items) {
      if (item.paragraphs.size() != 1) return true;
    }
    return false;
  }
  bool BlankBefore() const { return force_blank_before || BlankBetween(); }
};

// A span is a run of lines [begin, end) that makes one block.
struct Span {
  enum class Kind { kParagraph, kCode, kList };
  Kind kind;
  size_t begin;
  size_t end;
};

class SpanSplitter {
 public:
  explicit SpanSplitter(const std::vector<std::string_view>& lines) : lines_(lines) {}

  std::vector<Span> Split() {
    size_t i = 0;
    while (i < lines_.size()) {
      if (IsBlank(lines_[i])) {
        ++i;
      } else if (IsIndented(lines_[i])) {
        i = Indented(i, IsMarkerLine(lines_[i]) ? Span::Kind::kList : Span::Kind::kCode);
      } else {
        i = Unindented(i);
      }
    }
    return std::move(spans_);
  }

 private:
  bool IndentedAt(size_t i) const {
    return i < lines_.size() && IsIndented(lines_[i]) && !IsBlank(lines_[i]);
  }

  // The span of indented and blank lines from begin on; a closing brace
  // right after them belongs to them, as in "func f() {" ... "}" written
  // with the brace unindented.
  size_t Indented(size_t begin, Span::Kind kind) { return Indented(begin, begin, kind); }

  // As above, for a span whose indented lines start at from.
  size_t Indented(size_t begin, size_t from, Span::Kind kind) {
    size_t i = from;
    while (i < lines_.size() && (IsBlank(lines_[i]) || IsIndented(lines_[i]))) ++i;
    return Close(begin, i, kind);
  }

  size_t Close(size_t begin, size_t i, Span::Kind kind) {
    if (i < lines_.size() && !IsBlank(lines_[i - 1]) && lines_[i][0] == '}') ++i;
    size_t end = i;
    while (IsBlank(lines_[end - 1])) --end;
    spans_.push_back({kind, begin, end});
    return i;
  }

  size_t Unindented(size_t begin) {
    size_t end = begin;
    while (end < lines_.size() && !IsBlank(lines_[end]) && !IsIndented(lines_[end])) ++end;
    if (IndentedAt(end) && !IsMarkerLine(lines_[end])) {
      // Unindented list items whose text goes on in indented lines make a
      // list; so does "x {" before indented code make code.
      size_t items = end;
      while (items > begin && IsMarkerLine(lines_[items - 1])) --items;
      if (items < end) {
        if (items > begin) spans_.push_back({Span::Kind::kParagraph, begin, items});
        return UnindentedList(items);
      }
      std::string_view last = lines_[end - 1];
      if (last.back() == '{') {
        if (end - 1 > begin) spans_.push_back({Span::Kind::kParagraph, begin, end - 1});
        return Indented(end - 1, end, Span::Kind::kCode);
      }
    }
    spans_.push_back({Span::Kind::kParagraph, begin, end});
    return end;
  }

  // A list that starts with unindented items takes indented lines, blank
  // lines followed by indented ones, and more unindented items until the
  // first blank line.
  size_t UnindentedList(size_t begin) {
    size_t i = begin;
    bool blank = false;
    while (i < lines_.size()) {
      std::string_view line = lines_[i];
      if (IsIndented(line) && !IsBlank(line)) {
        ++i;
      } else if (IsBlank(line)) {
        size_t j = i;
        while (j < lines_.size() && IsBlank(lines_[j])) ++j;
        if (!IndentedAt(j)) break;
        blank = true;
        i = j;
      } else if (!blank && IsMarkerLine(line)) {
        ++i;
      } else {
        break;
      }
    }
    return Close(begin, i, Span::Kind::kList);
  }

  const std::vector<std::string_view>& lines_;
  std::vector<Span> spans_;
};

Block MakeCode(const std::vector<std::string_view>& lines, const Span& span) {
  Block b;
  b.kind = Block::Kind::kCode;
  bool first = true;
  std::string_view prefix;
  for (size_t i = span.begin; i < span.end; ++i) {
    if (IsBlank(lines[i])) continue;
    prefix = first ? LeadingSpace(lines[i]) : CommonPrefix(prefix, lines[i]);
    first = false;
  }
  for (size_t i = span.begin; i < span.end; ++i) {
    if (IsBlank(lines[i])) {
      b.lines.emplace_back();
    } else {
      b.lines.emplace_back(TrimRight(lines[i].substr(prefix.size())));
    }
  }
  return b;
}

// AllLinkDefs appends the definitions when every line of text is one.
bool AllLinkDefs(std::string_view text, std::vector<LinkDef>* defs) {
  std::vector<LinkDef> found;
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    LinkDef def;
    if (!ParseLinkDef(text.substr(start, nl - start), &def)) return false;
    found.push_back(std::move(def));
    start = nl + 1;
  }
  for (LinkDef& def : found) defs->push_back(std::move(def));
  return true;
}

Block MakeList(const std::vector<std::string_view>& lines, const Span& span,
               std::vector<LinkDef>* defs) {
  Block b;
  b.kind = Block::Kind::kList;
  b.force_blank_before = span.begin > 0 && IsBlank(lines[span.begin - 1]);
  bool blank = false;
  for (size_t i = span.begin; i < span.end; ++i) {
    if (IsBlank(lines[i])) {
      blank = true;
      continue;
    }
    std::string_view t = TrimLeft(lines[i]);
    Marker m = ParseMarker(t);
    if (b.items.empty()) b.bullet = m.bullet;
    if (m.ok && m.bullet == b.bullet) {
      if (blank && !b.items.empty()) b.force_blank_between = true;
      b.items.push_back({m.number, {std::string(m.text)}});
    } else if (blank) {
      b.force_blank_between = true;
      b.items.back().paragraphs.emplace_back(TrimRight(t));
    } else {
      std::string& p = b.items.back().paragraphs.back();
      p += '\n';
      p += TrimRight(t);
    }
    blank = false;
  }
  // Link definitions may stand in an item as a paragraph of their own.
  for (Item& item : b.items) {
    std::vector<std::string> kept;
    for (std::string& p : item.paragraphs) {
      if (!AllLinkDefs(p, defs)) kept.push_back(std::move(p));
    }
    item.paragraphs = std::move(kept);
  }
  return b;
}

}  // namespace

bool IsMarkerLine(std::string_view line) { return ParseMarker(TrimLeft(line)).ok; }

std::vector<std::string> CommentLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }

  // Remove the indentation that all non-empty lines share.
  bool first = true;
  std::string_view prefix;
  for (std::string_view line : lines) {
    if (line.empty()) continue;
    prefix = first ? LeadingSpace(line) : CommonPrefix(prefix, line);
    first = false;
  }
  for (std::string_view& line : lines) {
    if (!line.empty()) line.remove_prefix(prefix.size());
  }
  while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();
  size_t leading = 0;
  while (leading < lines.size() && IsBlank(lines[leading])) ++leading;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(leading));

  std::vector<Span> spans = SpanSplitter(lines).Split();
  std::vector<Block> blocks;
  std::vector<LinkDef> defs;
  for (const Span& span : spans) {
    if (span.kind == Span::Kind::kList) {
      blocks.push_back(MakeList(lines, span, &defs));
      continue;
    }
    if (span.kind == Span::Kind::kCode) {
      blocks.push_back(MakeCode(lines, span));
      continue;
    }
    if (span.end - span.begin == 1) {
      std::string_view line = lines[span.begin];
      if (line.size() >= 2 && line[0] == '#' && IsSpace(line[1]) && !IsBlank(line.substr(2))) {
        Block b;
        b.kind = Block::Kind::kHeading;
        b.text = std::string(Trim(line.substr(1)));
        blocks.push_back(std::move(b));
        continue;
      }
      // The implicit heading: a lone line set off by blank lines, with text
      // before it and no indented line right after the blank one.
      size_t at = span.begin;
      bool set_off = at > 0 && IsBlank(lines[at - 1]) && at + 2 < lines.size() &&
                     IsBlank(lines[at + 1]) &&
                     (IsBlank(lines[at + 2]) || !IsIndented(lines[at + 2]));
      if (set_off && IsOldHeading(line)) {
        Block b;
        b.kind = Block::Kind::kHeading;
        b.text = std::string(Trim(line));
        blocks.push_back(std::move(b));
        continue;
      }
    }
    Block b;
    for (size_t i = span.begin; i < span.end; ++i) {
      if (i > span.begin) b.text += '\n';
      b.text += lines[i];
    }
    if (!AllLinkDefs(b.text, &defs)) blocks.push_back(std::move(b));
  }

  // Printed as one text first: an item left without paragraphs ends with
  // its marker and no newline, so whatever follows continues its line.
  std::string buf;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    if (i > 0 && !(b.kind == Block::Kind::kList && !b.BlankBefore())) buf += '\n';
    switch (b.kind) {
      case Block::Kind::kParagraph:
        buf += RewriteText(b.text, &defs);
        buf += '\n';
        break;
      case Block::Kind::kHeading:
        buf += "# ";
        buf += b.text;
        buf += '\n';
        break;
      case Block::Kind::kCode:
        for (const std::string& line : b.lines) {
          if (!line.empty()) buf += '\t';
          buf += line;
          buf += '\n';
        }
        break;
      case Block::Kind::kList: {
        bool between = b.BlankBetween();
        for (size_t j = 0; j < b.items.size(); ++j) {
          const Item& item = b.items[j];
          if (j > 0 && between) buf += '\n';
          if (b.bullet) {
            buf += "  - ";
          } else {
            buf += ' ';
            buf += item.number;
            buf += ". ";
          }
          for (size_t k = 0; k < item.paragraphs.size(); ++k) {
            if (k > 0) buf += "\n    ";
            std::string para = RewriteText(item.paragraphs[k], &defs);
            for (char c : para) {
              buf += c;
              if (c == '\n') buf += "    ";
            }
            buf += '\n';
          }
        }
        break;
      }
    }
  }
  // Definitions the text uses come first, then the others.
  for (bool used : {true, false}) {
    bool first_of_kind = true;
    for (const LinkDef& def : defs) {
      if (def.used != used) continue;
      if (first_of_kind) buf += '\n';
      first_of_kind = false;
      buf += '[';
      buf += def.text;
      buf += "]: ";
      buf += def.url;
      buf += '\n';
    }
  }

  std::vector<std::string> out;
  std::string_view rest = buf;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) nl = rest.size();
    out.emplace_back(TrimRight(rest.substr(0, nl)));
    rest.remove_prefix(std::min(nl + 1, rest.size()));
  }
  return out;
}

}  // namespace gofront::doccomment::internal
