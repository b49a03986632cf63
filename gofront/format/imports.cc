// Import sorting, shared by the gofmt pipeline and the tree formatter.
#include <algorithm>
#include <string>
#include <vector>

#include "gofront/doccomment/doccomment.h"
#include "gofront/format/format.h"
#include "platform/text/text.h"

namespace gofront::format {

namespace {

using ast::Pos;

// The import path of s, as a view into its literal where unquoting only
// drops the quotes (plain ASCII without escapes), else unquoted into
// *storage; empty for a literal that does not unquote.
std::string_view ImportPath(const ast::ImportSpec* s, std::string* storage) {
  if (!s->path) return {};
  const std::string_view literal = s->path->value;
  if (literal.size() >= 2 && literal.front() == '"' && literal.back() == '"') {
    const std::string_view body = literal.substr(1, literal.size() - 2);
    bool plain = true;
    for (char c : body) {
      if (c == '"' || c == '\\' || c == '\n' || static_cast<unsigned char>(c) >= 0x80) {
        plain = false;
        break;
      }
    }
    if (plain) return body;
  }
  if (platform::text::Unquote(literal, storage)) return *storage;
  return {};
}

std::string_view ImportName(const ast::ImportSpec* s) {
  return s->name ? s->name->name : std::string_view();
}

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text of a comment group without comment markers, as Go's
// CommentGroup.Text gives it: directives dropped, trailing blanks removed,
// runs of blank lines reduced to one and none at either end.
std::string CommentText(const ast::CommentGroup* g) {
  if (!g) return {};
  std::vector<std::string> lines;
  for (const ast::Comment* cm : g->list) {
    std::string_view c = cm->text;
    if (c.size() >= 2 && c[1] == '/') {
      c.remove_prefix(2);
      if (!c.empty()) {
        if (c[0] == ' ') {
          c.remove_prefix(1);
        } else if (doccomment::IsDirective(c)) {
          continue;
        }
      }
    } else if (c.size() >= 4) {
      c = c.substr(2, c.size() - 4);
    }
    size_t start = 0;
    for (;;) {
      size_t nl = c.find('\n', start);
      std::string_view l = c.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      while (!l.empty() && IsTrailingSpace(l.back())) l.remove_suffix(1);
      lines.emplace_back(l);
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }
  size_t n = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() && (n == 0 || lines[n - 1].empty())) continue;
    if (i != n) lines[n] = std::move(lines[i]);  // a self-move would empty it
    ++n;
  }
  lines.resize(n);
  if (n > 0 && !lines[n - 1].empty()) lines.emplace_back();
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

struct CommentPlace {
  bool left;  // before the spec rather than after it
  ast::CommentGroup* group;
};

// Memory SortRun keeps for the next run, so that sorting the imports of
// file after file allocates nothing once it has seen a run as long.
struct Span {
  Pos start, end;
};
struct Key {
  std::string_view path;
  std::string_view name;
  std::string_view comment;
  size_t index;
};
struct SortScratch {
  std::vector<Span> pos;
  std::vector<CommentPlace> places;  // comments of the run, by their spec
  std::vector<size_t> owner;         // the spec of each place
  std::vector<size_t> first_place;   // of each spec, and the end
  std::vector<Key> keys;
  std::vector<size_t> kept;
  std::vector<ast::Spec*> sorted;
  std::vector<std::string> texts;  // the texts keys show that are no views into the tree
};

// Sorts one run of specs in place and returns how many remain after
// removing duplicates. *changed is set when anything in the tree or the
// line table moves, even a position to where it stood.
size_t SortRun(printer::LineTable* lines, ast::File* f, ast::Spec** specs, size_t n, bool* changed) {
  if (n <= 1) return n;
  thread_local SortScratch scratch;
  std::vector<Span>& pos = scratch.pos;
  pos.resize(n);
  for (size_t i = 0; i < n; ++i) pos[i] = {ast::Start(specs[i]), ast::End(specs[i])};

  // The comments within the lines of the run.
  Pos beg_specs = pos[0].start;
  Pos end_specs = pos[n - 1].end;
  Pos beg = lines->LineStart(lines->Line(beg_specs));
  int end_line = lines->Line(end_specs);
  Pos end = end_line == lines->LineCount() ? end_specs : lines->LineStart(end_line + 1);
  size_t first = f->comments.size();
  long last = -1;
  for (size_t i = 0; i < f->comments.size(); ++i) {
    ast::CommentGroup* g = f->comments[i];
    if (ast::End(g) >= end) break;
    if (beg <= ast::Start(g)) {
      first = std::min(first, i);
      last = std::max(last, static_cast<long>(i));
    }
  }
  ast::CommentGroup** comments = nullptr;
  size_t ncomments = 0;
  if (last >= 0) {
    comments = f->comments.begin() + first;
    ncomments = static_cast<size_t>(last) + 1 - first;
  }

  // Each comment belongs to the spec on its line; specs own comments in
  // the order of the comments.
  std::vector<CommentPlace>& places = scratch.places;
  std::vector<size_t>& owner = scratch.owner;
  places.clear();
  owner.clear();
  size_t spec_index = 0;
  for (size_t k = 0; k < ncomments; ++k) {
    ast::CommentGroup* g = comments[k];
    Pos gpos = ast::Start(g);
    while (spec_index + 1 < n && pos[spec_index + 1].start <= gpos) ++spec_index;
    bool left = false;
    if (spec_index == 0 && pos[spec_index].start > gpos) {
      left = true;
    } else if (spec_index + 1 < n && lines->Line(pos[spec_index + 1].start) == lines->Line(gpos) &&
               lines->Line(pos[spec_index].end) != lines->Line(gpos)) {
      // Before the next spec, on its line. A comment that begins on the
      // line where a spec ends belongs to that spec, also when it ends on
      // the next spec's line or the next spec follows on the same line.
      ++spec_index;
      left = true;
    }
    places.push_back({left, g});
    owner.push_back(spec_index);
  }
  std::vector<size_t>& first_place = scratch.first_place;
  first_place.assign(n + 1, places.size());
  for (size_t k = places.size(); k-- > 0;) first_place[owner[k]] = k;
  for (size_t i = n; i-- > 0;) first_place[i] = std::min(first_place[i], first_place[i + 1]);

  // Texts that are no views into the tree are kept in scratch.texts, which
  // is made large enough first: its strings must not move.
  std::vector<std::string>& texts = scratch.texts;
  texts.clear();
  texts.reserve(2 * n);
  std::vector<Key>& keys = scratch.keys;
  keys.resize(n);
  for (size_t i = 0; i < n; ++i) {
    auto s = static_cast<ast::ImportSpec*>(specs[i]);
    std::string_view path = ImportPath(s, &texts.emplace_back());
    std::string_view comment;
    if (s->comment) comment = texts.emplace_back(CommentText(s->comment));
    keys[i] = {path, ImportName(s), comment, i};
  }
  const auto less = [](const Key& a, const Key& b) {
    if (a.path != b.path) return a.path < b.path;
    if (a.name != b.name) return a.name < b.name;
    return a.comment < b.comment;
  };
  if (!std::is_sorted(keys.begin(), keys.end(), less)) std::stable_sort(keys.begin(), keys.end(), less);

  // Drop a spec that equals the next one and has no comment of its own.
  std::vector<size_t>& kept = scratch.kept;
  kept.clear();
  for (size_t i = 0; i < n; ++i) {
    auto s = static_cast<ast::ImportSpec*>(specs[keys[i].index]);
    bool collapse = false;
    if (i + 1 < n) {
      const Key& a = keys[i];
      const Key& b = keys[i + 1];
      collapse = a.path == b.path && a.name == b.name && s->comment == nullptr;
    }
    if (collapse) {
      *changed = true;
      lines->MergeLine(lines->Line(ast::Start(s)));
    } else {
      kept.push_back(keys[i].index);
    }
  }

  // The sorted specs take the positions of the run in order, and their
  // comments follow them.
  std::vector<ast::Spec*>& sorted = scratch.sorted;
  sorted.resize(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    auto s = static_cast<ast::ImportSpec*>(specs[kept[i]]);
    sorted[i] = s;
    if (kept[i] != i || s->name || s->path->value_pos != pos[i].start || ast::End(s) != pos[i].end) *changed = true;
    if (s->name) s->name->name_pos = pos[i].start;
    s->path->value_pos = pos[i].start;
    s->end_pos = pos[i].end;
    for (size_t k = first_place[kept[i]]; k < first_place[kept[i] + 1]; ++k) {
      const CommentPlace& c = places[k];
      for (ast::Comment* cm : c.group->list) {
        const Pos to = c.left ? pos[i].start - 1 : pos[i].end;
        if (cm->slash != to) *changed = true;
        cm->slash = to;
      }
    }
  }
  for (size_t i = 0; i < sorted.size(); ++i) specs[i] = sorted[i];

  const auto earlier = [](const ast::CommentGroup* a, const ast::CommentGroup* b) {
    return ast::Start(a) < ast::Start(b);
  };
  if (!std::is_sorted(comments, comments + ncomments, earlier)) std::stable_sort(comments, comments + ncomments, earlier);
  return sorted.size();
}

}  // namespace

bool SortImports(printer::LineTable* lines, ast::File* file) {
  bool changed = false;
  for (ast::Decl* decl : file->decls) {
    auto d = ast::As<ast::GenDecl>(decl);
    if (!d || d->tok != token::Tok::IMPORT) break;  // imports come first
    if (d->lparen == 0) continue;                   // one spec is sorted
    for (ast::Spec* s : d->specs)
      if (!ast::As<ast::ImportSpec>(s)) return changed;

    // Runs end where a spec starts more than one line below the previous.
    ast::Spec** specs = d->specs.begin();
    size_t n = d->specs.size();
    size_t out = 0;
    size_t i = 0;
    for (size_t j = 0; j < n; ++j) {
      if (j > i && lines->Line(ast::Start(specs[j])) > 1 + lines->Line(ast::End(specs[j - 1]))) {
        size_t m = SortRun(lines, file, specs + i, j - i, &changed);
        std::move(specs + i, specs + i + m, specs + out);
        out += m;
        i = j;
      }
    }
    size_t m = SortRun(lines, file, specs + i, n - i, &changed);
    std::move(specs + i, specs + i + m, specs + out);
    out += m;
    while (d->specs.size() > out) d->specs.erase(d->specs.size() - 1);

    // A removed duplicate may leave a blank line before the parenthesis.
    if (!d->specs.empty()) {
      int last_line = lines->Line(ast::Start(d->specs.back()));
      int rparen_line = lines->Line(d->rparen);
      while (rparen_line > last_line + 1) {
        --rparen_line;
        lines->MergeLine(rparen_line);
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace gofront::format
