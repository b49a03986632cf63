// The anchored diff: unique lines common to both texts anchor the match; the
// longest increasing run of them (patience style) gives the anchors, each of
// which is extended over equal neighbouring lines; what lies between
// anchors is the change.
#include "cmd/quorlet-fmt/diff.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorlet_fmt {

namespace {

struct Pair {
  size_t x, y;
};

// Lines with their newlines; a last line without one carries diff's note.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      std::string last(text.substr(start));
      last += "\n\\ No newline at end of file\n";
      lines.push_back(std::move(last));
      return lines;
    }
    lines.emplace_back(text.substr(start, nl + 1 - start));
    start = nl + 1;
  }
  return lines;
}

// The anchors: pairs (i, j) with x[i] == y[j] unique in both texts, forming
// a longest sequence increasing in both; framed by {0,0} and the ends.
std::vector<Pair> Anchors(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  struct Count {
    int in_x = 0, in_y = 0;
    long y_index = -1;
  };
  std::unordered_map<std::string_view, Count> counts;
  counts.reserve(x.size() + y.size());
  for (const std::string& s : x) ++counts[s].in_x;
  for (const std::string& s : y) ++counts[s].in_y;
  std::vector<size_t> yi;  // y indexes of unique lines, in order
  for (size_t j = 0; j < y.size(); ++j) {
    Count& c = counts[y[j]];
    if (c.in_x == 1 && c.in_y == 1) {
      c.y_index = static_cast<long>(yi.size());
      yi.push_back(j);
    }
  }
  std::vector<size_t> xi;   // x indexes of unique lines, in order
  std::vector<size_t> inv;  // for each of them, its index in yi
  for (size_t i = 0; i < x.size(); ++i) {
    auto it = counts.find(x[i]);
    if (it != counts.end() && it->second.y_index >= 0) {
      xi.push_back(i);
      inv.push_back(static_cast<size_t>(it->second.y_index));
    }
  }
  // Longest increasing subsequence of inv: tops[k] is the smallest last
  // value of an increasing run of length k+1; len[i] the run length that
  // ends at i.
  size_t n = xi.size();
  std::vector<size_t> tops;
  std::vector<size_t> len(n);
  for (size_t i = 0; i < n; ++i) {
    auto it = std::lower_bound(tops.begin(), tops.end(), inv[i]);
    size_t k = static_cast<size_t>(it - tops.begin());
    if (it == tops.end()) {
      tops.push_back(inv[i]);
    } else {
      *it = inv[i];
    }
    len[i] = k + 1;
  }
  size_t k = tops.size();
  std::vector<Pair> seq(k + 2);
  seq[0] = {0, 0};
  seq[k + 1] = {x.size(), y.size()};
  for (size_t i = n; i-- > 0 && k > 0;) {
    if (len[i] == k) {
      seq[k] = {xi[i], yi[inv[i]]};
      --k;
    }
  }
  return seq;
}

}  // namespace

std::string UnifiedDiff(std::string_view old_name, std::string_view old_text,
                        std::string_view new_name, std::string_view new_text) {
  if (old_text == new_text) return {};
  std::vector<std::string> x = SplitLines(old_text);
  std::vector<std::string> y = SplitLines(new_text);

  std::string out;
  out += "diff ";
  out += old_name;
  out += ' ';
  out += new_name;
  out += "\n--- ";
  out += old_name;
  out += "\n+++ ";
  out += new_name;
  out += '\n';

  constexpr size_t kContext = 3;
  Pair done{0, 0};   // lines before these are handled
  Pair chunk{0, 0};  // first lines of the current hunk
  Pair count{0, 0};  // lines of each text in the current hunk
  std::vector<std::string> text;
  for (const Pair& m : Anchors(x, y)) {
    if (m.x < done.x) continue;  // covered by extending an earlier anchor
    Pair start = m;
    while (start.x > done.x && start.y > done.y && x[start.x - 1] == y[start.y - 1]) {
      --start.x;
      --start.y;
    }
    Pair end = m;
    while (end.x < x.size() && end.y < y.size() && x[end.x] == y[end.y]) {
      ++end.x;
      ++end.y;
    }
    for (size_t i = done.x; i < start.x; ++i) {
      text.push_back("-" + x[i]);
      ++count.x;
    }
    for (size_t j = done.y; j < start.y; ++j) {
      text.push_back("+" + y[j]);
      ++count.y;
    }
    size_t common = end.x - start.x;
    bool at_end = end.x >= x.size() && end.y >= y.size();
    if (!at_end && (common < kContext || (!text.empty() && common < 2 * kContext))) {
      // Too little in common to split: the hunk goes on through it.
      for (size_t i = start.x; i < end.x; ++i) {
        text.push_back(" " + x[i]);
        ++count.x;
        ++count.y;
      }
      done = end;
      continue;
    }
    if (!text.empty()) {
      size_t n = std::min(common, kContext);
      for (size_t i = start.x; i < start.x + n; ++i) {
        text.push_back(" " + x[i]);
        ++count.x;
        ++count.y;
      }
      done = {start.x + n, start.y + n};
      // Line numbers count from 1; an empty side shows as 0,0.
      if (count.x > 0) ++chunk.x;
      if (count.y > 0) ++chunk.y;
      out += "@@ -" + std::to_string(chunk.x) + "," + std::to_string(count.x) + " +" +
             std::to_string(chunk.y) + "," + std::to_string(count.y) + " @@\n";
      for (const std::string& s : text) out += s;
      count = {0, 0};
      text.clear();
    }
    if (at_end) break;
    chunk = {end.x - kContext, end.y - kContext};
    for (size_t i = chunk.x; i < end.x; ++i) {
      text.push_back(" " + x[i]);
      ++count.x;
      ++count.y;
    }
    done = end;
  }
  return out;
}

}  // namespace quorlet_fmt
