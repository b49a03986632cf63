// The position table: file ranges, line tables and line-directive
// adjustment.
#include "gofront/token/position.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gofront::token {

std::string Position::String() const {
  if (!IsValid()) return filename.empty() ? std::string("-") : std::string(filename);
  std::string s(filename);
  if (!s.empty()) s += ':';
  s += std::to_string(line);
  if (column != 0) {
    s += ':';
    s += std::to_string(column);
  }
  return s;
}

File::File(std::string name, int base, int size) : name_(std::move(name)), base_(base), size_(size) {
  lines_.push_back(0);
}

void File::AddLineColumnInfo(int offset, std::string_view filename, int line, int column) {
  // As in Go, the end-of-file offset is accepted for the first directive
  // only.
  if (!infos_.empty() && (infos_.back().offset >= offset || offset >= size_)) return;
  // Consecutive directives usually name the same file; share its text.
  std::string_view name;
  if (!infos_.empty() && infos_.back().filename == filename) {
    name = infos_.back().filename;
  } else if (filename == name_) {
    name = name_;
  } else {
    name = names_.emplace_back(filename);
  }
  infos_.push_back({offset, name, line, column});
}

void File::AddLinesOf(std::string_view src) {
  if (src.empty()) return;  // an empty view may have no data pointer for memchr
  lines_.reserve(lines_.size() + src.size() / 32 + 1);  // Go code has lines of about 30 bytes
  const char* const begin = src.data();
  const char* const end = begin + src.size();
  for (const char* q = begin; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q))));) {
    ++q;
    AddLine(static_cast<int>(q - begin));
  }
}

void File::ClearLineInfo() {
  lines_.assign(1, 0);
  infos_.clear();
}

namespace {

// Index of the last line starting at or before offset.
int LineIndex(const std::vector<int>& lines, int offset) {
  return static_cast<int>(std::upper_bound(lines.begin(), lines.end(), offset) - lines.begin()) - 1;
}

}  // namespace

int File::Line(Pos p) const { return PositionFor(p, false).line; }

int File::AdjustedLine(Pos p, int* hint) const {
  const int offset = p - base_;
  int i = *hint;
  if (!infos_.empty() || p < base_ || offset > size_ || i < 0 || i >= LineCount() || lines_[i] > offset) {
    const Position pos = PositionFor(p, true);
    if (pos.IsValid() && infos_.empty()) *hint = pos.line - 1;
    return pos.line;
  }
  // A few steps forward, then a search.
  for (int steps = 0; i + 1 < LineCount() && lines_[i + 1] <= offset; ++i) {
    if (++steps == 8) {
      i = LineIndex(lines_, offset);
      break;
    }
  }
  *hint = i;
  return i + 1;
}

Pos File::LineStart(int line) const {
  if (line < 1 || line > LineCount()) return kNoPos;
  return PosOf(lines_[line - 1]);
}

Position File::PositionFor(Pos p, bool adjusted) const {
  Position pos;
  if (p < base_ || p > base_ + size_) return pos;
  const int offset = p - base_;
  pos.filename = name_;
  pos.offset = offset;
  const int i = LineIndex(lines_, offset);
  pos.line = i + 1;
  pos.column = offset - lines_[i] + 1;
  if (!adjusted || infos_.empty()) return pos;

  const auto it = std::upper_bound(infos_.begin(), infos_.end(), offset,
                                   [](int off, const LineInfo& info) { return off < info.offset; });
  if (it == infos_.begin()) return pos;
  const LineInfo& alt = *(it - 1);
  pos.filename = alt.filename;
  const int d = pos.line - (LineIndex(lines_, alt.offset) + 1);
  pos.line = alt.line + d;
  if (alt.column == 0) {
    // Without a column in the directive no column is known until the next one.
    pos.column = 0;
  } else if (d == 0) {
    pos.column = alt.column + (offset - alt.offset);
  }
  return pos;
}

FileSet::FileSet() = default;

File* FileSet::AddFile(std::string_view filename, int size) {
  if (size < 0 || base_ > std::numeric_limits<Pos>::max() - size - 1) return nullptr;
  files_.push_back(std::unique_ptr<File>(new File(std::string(filename), base_, size)));
  base_ += size + 1;
  return files_.back().get();
}

const File* FileSet::FileOf(Pos p) const {
  if (p == kNoPos) return nullptr;
  const File* last = last_.load(std::memory_order_relaxed);
  if (last != nullptr && last->base_ <= p && p <= last->base_ + last->size_) return last;
  // Files are appended with increasing bases; find the last one at or below p.
  const auto it = std::upper_bound(files_.begin(), files_.end(), p,
                                   [](Pos x, const std::unique_ptr<File>& f) { return x < f->base_; });
  if (it == files_.begin()) return nullptr;
  const File* f = (it - 1)->get();
  if (p > f->base_ + f->size_) return nullptr;
  last_.store(f, std::memory_order_relaxed);
  return f;
}

File* FileSet::FileOf(Pos p) { return const_cast<File*>(static_cast<const FileSet*>(this)->FileOf(p)); }

Position FileSet::PositionFor(Pos p, bool adjusted) const {
  const File* f = FileOf(p);
  return f != nullptr ? f->PositionFor(p, adjusted) : Position{};
}

}  // namespace gofront::token
