// The import editor. Placement follows the usual rule of Go import tools:
// next to the import sharing the longest path prefix (counted in whole
// slash-separated elements), with dotted (domain-qualified) paths kept
// together, and specs of later declarations merged into the first.
#include "gofront/imports/imports.h"

#include <string>

#include "platform/text/text.h"

namespace gofront::imports {

using ast::GenDecl;
using ast::ImportSpec;
using token::Pos;
using token::Tok;

namespace {

// Inserts an unnamed import into a parsed Go file and lists the leading imports in groups. An
// insertion declines on a path already there, builds the spec, scores the existing specs by the
// slashes their paths share with the new one, inserts after the winner or into a new declaration,
// and last folds later declarations into the first. Paths are compared unquoted, so the spelling
// of a literal does not matter. The tree is edited in place, and a new spec must reach both its
// declaration and file->imports.
std::string UnquotedPath(const ImportSpec* spec) {
  std::string path;
  if (!spec->path || !platform::text::Unquote(spec->path->value, &path)) return {};
  return path;
}

bool IsDotted(std::string_view path) { return path.find('.') != std::string_view::npos; }

// Slashes inside the longest common byte prefix of a and b.
int SharedSlashes(std::string_view a, std::string_view b) {
  int n = 0;
  // A partly shared element adds nothing: "app/internalx" and "app/internal/dal" part at 'x'
  // against '/', so just the slash after "app" counts and the result is 1.
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) n += a[i] == '/';
  return n;
}

GenDecl* AsImportDecl(ast::Decl* decl) {
  GenDecl* gen = ast::As<GenDecl>(decl);
  return gen && gen->tok == Tok::IMPORT ? gen : nullptr;
}

// cgo reads the comment directly above import "C" as C source, so AddImport neither inserts into
// such a declaration nor merges it. One "C" spec is enough to exclude its whole declaration.
bool ImportsC(const GenDecl* gen) {
  for (const ast::Spec* spec : gen->specs) {
    const ImportSpec* is = ast::As<ImportSpec>(spec);
    if (is && UnquotedPath(is) == "C") return true;
  }
  return false;
}

Pos GroupEnd(const ast::CommentGroup* group) {
  const ast::Comment* last = group->list.back();
  return last->slash + static_cast<Pos>(last->text.size());
}

Pos DeclEnd(const GenDecl* gen) {
  if (gen->rparen) return gen->rparen + 1;
  if (gen->specs.empty()) return gen->tok_pos;
  const ImportSpec* first = ast::As<ImportSpec>(gen->specs[0]);
  return first ? SpecEnd(first) : ast::End(gen->specs[0]);
}

int LineOf(const token::FileSet& fset, Pos p) { return fset.PositionOf(p).line; }

}  // namespace

Pos SpecStart(const ImportSpec* spec) {
  return spec->name ? spec->name->name_pos : spec->path->value_pos;
}

Pos SpecEnd(const ImportSpec* spec) {
  if (spec->end_pos) return spec->end_pos;
  return spec->path->value_pos + static_cast<Pos>(spec->path->value.size());
}

bool AddImport(const token::FileSet& fset, ast::File* file, ast::Arena& arena, std::string_view path) {
  for (const ImportSpec* spec : file->imports) {
    // A named import such as d "x" does not count, since it binds another name.
    if (!spec->name && UnquotedPath(spec) == path) return false;
  }

  auto* lit = arena.New<ast::BasicLit>();
  lit->lit_kind = Tok::STRING;
  lit->value = arena.CopyString(platform::text::Quote(path));
  auto* spec = arena.New<ImportSpec>();
  spec->path = lit;

  // Choose the declaration and the spec to insert after.
  int best = -1;
  GenDecl* chosen = nullptr;
  int chosen_index = -1;
  int last_import = -1;
  const bool dotted = IsDotted(path);
  for (size_t i = 0; i < file->decls.size(); ++i) {
    GenDecl* gen = AsImportDecl(file->decls[i]);
    if (!gen) continue;
    last_import = static_cast<int>(i);
    if (ImportsC(gen)) continue;
    if (gen->specs.empty() && best == -1) chosen = gen;
    bool seen_dotted = false;
    for (size_t j = 0; j < gen->specs.size(); ++j) {
      const ImportSpec* is = ast::As<ImportSpec>(gen->specs[j]);
      if (!is) continue;
      std::string q = UnquotedPath(is);
      int n = SharedSlashes(q, path);
      // best starts at -1, so the first spec wins even with no shared slash, and ties keep the
      // earlier one. The second condition moves a dotted path on until the declaration's first
      // dotted spec has been taken: for "gorm.io/gen/field" against "fmt", "golang.org/x/a", "os",
      // the index goes to 0, then 1, and stays there.
      if (n > best || (best == 0 && dotted && !seen_dotted)) {
        chosen = gen;
        chosen_index = static_cast<int>(j);
        best = n;
      }
      if (IsDotted(q)) seen_dotted = true;
    }
  }

  if (!chosen) {
    chosen = arena.New<GenDecl>();
    chosen->tok = Tok::IMPORT;
    if (last_import >= 0) {
      chosen->tok_pos = DeclEnd(ast::As<GenDecl>(file->decls[last_import]));
      file->decls.insert(arena, static_cast<size_t>(last_import) + 1, chosen);
    } else {
      chosen->tok_pos = file->package;
      int package_line = LineOf(fset, file->package);
      // The last group starting no later than the package line sets the position; the break relies
      // on the comments being in source order.
      for (const ast::CommentGroup* group : file->comments) {
        if (LineOf(fset, group->list.front()->slash) > package_line) break;
        chosen->tok_pos = GroupEnd(group) + 2;
      }
      file->decls.insert(arena, 0, chosen);
    }
  }

  size_t at = static_cast<size_t>(chosen_index + 1);
  chosen->specs.insert(arena, at, spec);
  Pos pos;
  if (at == 0) {
    pos = chosen->tok_pos;
  } else {
    const ImportSpec* prev = ast::As<ImportSpec>(chosen->specs[at - 1]);
    pos = prev->comment ? GroupEnd(prev->comment) : SpecStart(prev);
  }
  lit->value_pos = pos;
  // The literal does not occur in the source, so the spec gets zero width; without this SpecEnd
  // would add the literal's length to pos.
  spec->end_pos = pos;

  if (chosen->specs.size() == 1) {
    chosen->lparen = 0;
  } else if (!chosen->lparen) {
    chosen->lparen = ast::Start(chosen->specs[0]);
  }
  file->imports.push_back(arena, spec);

  // Merge every further import declaration (but those importing C) into
  // the first one.
  GenDecl* first = nullptr;
  for (size_t i = 0; i < file->decls.size();) {
    GenDecl* gen = AsImportDecl(file->decls[i]);
    if (!gen || ImportsC(gen)) {
      ++i;
      continue;
    }
    if (!first) {
      first = gen;
      ++i;
      continue;
    }
    first->lparen = first->tok_pos;
    for (ast::Spec* moved : gen->specs) {
      if (ImportSpec* is = ast::As<ImportSpec>(moved)) is->path->value_pos = first->tok_pos;
      first->specs.push_back(arena, moved);
    }
    // i stays put, as the next declaration slides into this slot.
    file->decls.erase(i);
  }
  return true;
}

std::vector<std::vector<ImportSpec*>> Groups(const token::FileSet& fset, const ast::File* file) {
  std::vector<std::vector<ImportSpec*>> groups;
  for (ast::Decl* decl : file->decls) {
    GenDecl* gen = AsImportDecl(decl);
    if (!gen) break;
    groups.emplace_back();
    int prev_line = 0;
    for (ast::Spec* s : gen->specs) {
      ImportSpec* is = ast::As<ImportSpec>(s);
      if (!is) continue;
      Pos p = is->path->value_pos;
      int line = p ? LineOf(fset, p) : 0;
      if (prev_line > 0 && p != 0 && line - prev_line > 1) groups.emplace_back();
      groups.back().push_back(is);
      prev_line = line;
    }
  }
  return groups;
}

}  // namespace gofront::imports
