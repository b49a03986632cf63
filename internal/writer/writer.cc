// The service file update: create, parse, complete the tree (imports and
// service struct), rewrite in canonical formatting.
#include "internal/writer/writer.h"

#include <unistd.h>

#include "gofront/ast/ast.h"
#include "gofront/format/format.h"
#include "gofront/imports/imports.h"
#include "gofront/parser/parser.h"
#include "gofront/token/position.h"
#include "internal/templates/templates.h"
#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "platform/unicode/unicode.h"

namespace quorlet::writer {

using gofront::ast::As;
using gofront::token::Tok;

bool importExists(const gofront::token::FileSet& fset, const gofront::ast::File* file, std::string_view importPath) {
  for (const auto& group : gofront::imports::Groups(fset, file)) {
    for (const gofront::ast::ImportSpec* spec : group) {
      if (spec->name) continue;
      std::string_view lit = spec->path->value;
      if (lit.size() == importPath.size() + 2 && lit.front() == '"' && lit.back() == '"' &&
          lit.substr(1, importPath.size()) == importPath) {
        return true;
      }
    }
  }
  return false;
}

std::string MaintainImports(const gofront::token::FileSet& fileSet, gofront::ast::File* file,
                            gofront::ast::Arena& arena) {
  for (std::string_view path : templates::ServiceImports) {
    if (importExists(fileSet, file, path)) continue;
    if (gofront::imports::AddImport(fileSet, file, arena, path)) continue;
    return fileSet.PositionOf(file->package).String() + ": Failed to add import: " + std::string(path);
  }
  return {};
}

namespace {

bool DeclaresStruct(const gofront::ast::GenDecl* gen, std::string_view name) {
  for (const gofront::ast::Spec* spec : gen->specs) {
    const auto* ts = As<gofront::ast::TypeSpec>(spec);
    if (ts && ts->name && ts->name->name == name && As<gofront::ast::StructType>(ts->type)) return true;
  }
  return false;
}

}  // namespace

void ImplementServiceStruct(std::string_view entityName, gofront::ast::File* file, gofront::ast::Arena& arena,
                            bool reimplement) {
  (void)reimplement;  // an existing declaration is kept either way: the type is never declared twice
  std::string serviceName = std::string(entityName) + "Service";
  size_t insertPos = 0;
  bool isServiceStructDeclarated = false;
  for (size_t i = 0; i < file->decls.size(); ++i) {
    const auto* gen = As<gofront::ast::GenDecl>(file->decls[i]);
    if (!gen) continue;
    if (gen->tok == Tok::IMPORT) insertPos = i + 1;
    if (gen->tok == Tok::TYPE && DeclaresStruct(gen, serviceName)) isServiceStructDeclarated = true;
  }
  if (isServiceStructDeclarated) return;

  auto* name = arena.New<gofront::ast::Ident>();
  name->name = arena.CopyString(serviceName);
  auto* fields = arena.New<gofront::ast::FieldList>();
  auto* type = arena.New<gofront::ast::StructType>();
  type->fields = fields;
  auto* spec = arena.New<gofront::ast::TypeSpec>();
  spec->name = name;
  spec->type = type;
  auto* serviceStruct = arena.New<gofront::ast::GenDecl>();
  serviceStruct->tok = Tok::TYPE;
  serviceStruct->specs.push_back(arena, spec);
  file->decls.insert(arena, insertPos, serviceStruct);
}

bool FormatServiceFile(gofront::token::FileSet& fset, gofront::ast::File* file, std::string_view source, bool edited,
                       std::string* out, std::string* error) {
  if (!edited) return gofront::format::FormatFile(fset, file, out, error, source);
  // The edits change import declarations and add declarations, which have
  // no positions; what follows the last of them is as parsed.
  size_t untouched_from = 0;
  for (size_t i = 0; i < file->decls.size(); ++i) {
    const gofront::ast::Decl* d = file->decls[i];
    const auto* gen = As<gofront::ast::GenDecl>(d);
    if ((gen && gen->tok == Tok::IMPORT) || gofront::ast::Start(d) == 0) untouched_from = i + 1;
  }
  if (untouched_from == 0) return gofront::format::FormatFile(fset, file, out, error);
  return gofront::format::FormatFile(fset, file, out, error, source, untouched_from);
}

std::string CreateServiceFileIfNotExists(const std::string& filePath) {
  if (platform::fs::Stat(filePath)) return {};
  platform::fs::File file;
  if (!platform::fs::File::CreateTruncate(filePath, &file).empty()) {
    platform::log::Fatal("Failed to create file: " + filePath);
  }
  if (!file.Write(templates::kServiceFileSeed).empty()) {
    platform::log::Fatal("Failed to write file: " + filePath);
  }
  return {};
}

namespace {

// CreateCompleted does for a missing service file what creating the seed
// and rewriting it would do, with one write: the completed text of the seed
// is known before the file exists. Its failures are those of creating the
// seed; a write that fails leaves no file cut short behind.
void CreateCompleted(const std::string& filePath, std::string_view text) {
  platform::fs::File file;
  if (!platform::fs::File::CreateTruncate(filePath, &file).empty()) {
    platform::log::Fatal("Failed to create file: " + filePath);
  }
  if (!file.Write(text).empty()) {
    file.Close();
    unlink(filePath.c_str());
    platform::log::Fatal("Failed to write file: " + filePath);
  }
}

}  // namespace

std::string ImplementService(const std::string& mainPkgPath, const std::string& modelName, bool reimplement) {
  std::string serviceRelativePath = "services/" + platform::unicode::ToLowerString(modelName) + ".go";
  std::string filePath = platform::fs::Join(mainPkgPath, serviceRelativePath);
  // A missing file is completed from the seed in memory and written once.
  // One that can be read exists; only when reading fails does its status
  // tell a missing file from one that cannot be read.
  gofront::token::FileSet fset;
  gofront::ast::Arena arena;
  std::string source;
  bool missing = false;
  if (std::string err = platform::fs::ReadFile(filePath, &source); !err.empty()) {
    missing = !platform::fs::Stat(filePath);
    if (!missing) platform::log::Fatal("Parsing error: " + mainPkgPath + ": " + err);
    source = templates::kServiceFileSeed;
  }
  gofront::scanner::ErrorList errors;
  gofront::ast::File* serviceFile =
      gofront::parser::ParseFile(fset, filePath, source, arena, gofront::parser::kParseComments, &errors);
  if (!errors.empty()) platform::log::Fatal("Parsing error: " + mainPkgPath + ": " + errors.String());
  const size_t imports_before = serviceFile->imports.size();
  const size_t decls_before = serviceFile->decls.size();
  if (std::string imports_err = MaintainImports(fset, serviceFile, arena); !imports_err.empty()) return imports_err;
  ImplementServiceStruct(modelName, serviceFile, arena, reimplement);
  // Whether anything was added tells the formatter how much of the tree is
  // still exactly the parse of source.
  const bool edited = serviceFile->imports.size() != imports_before || serviceFile->decls.size() != decls_before;

  std::string formatted, format_err;
  if (!FormatServiceFile(fset, serviceFile, source, edited, &formatted, &format_err)) {
    platform::log::Fatal("Error occurred to writing formatted code in `" + modelName + "` service file: " +
                         format_err);
  }
  if (missing) {
    CreateCompleted(filePath, formatted);
    return {};
  }
  // A file that is already canonical and complete is left alone, modification
  // time included. Any other is replaced as a whole, so that a failed write
  // never leaves it cut short.
  if (formatted == source) return {};
  platform::fs::ReplaceResult written = platform::fs::ReplaceFile(filePath, formatted);
  if (written.stage == platform::fs::ReplaceResult::kOpen) {
    platform::log::Fatal("Error occured to open `" + modelName + "` service file: " + written.error);
  }
  if (written.stage == platform::fs::ReplaceResult::kWrite) {
    platform::log::Fatal("Error occurred to writing formatted code in `" + modelName + "` service file: " +
                         written.error);
  }
  return {};
}

}  // namespace quorlet::writer
