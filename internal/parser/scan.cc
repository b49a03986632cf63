// The model scan walks only the top-level declarations of each model file;
// function bodies are parsed (so that syntax errors fail the scan) but never
// looked into.
#include "internal/parser/scan.h"

#include "gofront/ast/ast.h"
#include "gofront/parser/parser.h"
#include "gofront/token/position.h"
#include "platform/fs/fs.h"

namespace quorlet::scan {

namespace {

bool IsModelFileName(const std::string& name) {
  return name.size() >= 3 && name.compare(name.size() - 3, 3, ".go") == 0;
}

void CollectStructNames(const gofront::ast::File& file, std::optional<std::vector<std::string>>* names) {
  using namespace gofront::ast;
  for (const Decl* decl : file.decls) {
    const GenDecl* gen = As<GenDecl>(decl);
    if (!gen || gen->tok != Tok::TYPE) continue;
    for (const Spec* spec : gen->specs) {
      const TypeSpec* ts = As<TypeSpec>(spec);
      if (!ts || !ts->name || !As<StructType>(ts->type)) continue;
      if (!*names) names->emplace();
      (*names)->emplace_back(ts->name->name);
    }
  }
}

}  // namespace

StructNames GetStructNames(const std::string& modelsDir) {
  StructNames result;
  std::vector<std::string> entries;
  if (std::string err = platform::fs::ReadDirNames(modelsDir, &entries); !err.empty()) {
    result.error = std::move(err);
    return result;
  }
  gofront::token::FileSet fset;
  for (const std::string& entry : entries) {
    if (!IsModelFileName(entry)) continue;
    std::string path = platform::fs::Join(modelsDir, entry);
    gofront::ast::Arena arena;  // one file's tree at a time
    std::string err;
    const gofront::ast::File* file =
        gofront::parser::ParseFilePath(fset, path, arena, gofront::parser::kAllErrors, &err);
    if (!err.empty() || !file) {
      result.names.reset();
      result.error = err.empty() ? "parse " + path : std::move(err);
      return result;
    }
    CollectStructNames(*file, &result.names);
  }
  return result;
}

}  // namespace quorlet::scan
