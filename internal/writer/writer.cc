// The service file update. Completing the file (imports, service struct,
// canonical rewrite) builds on the printer; until then the update creates
// and checks the file only.
#include "internal/writer/writer.h"

#include "gofront/ast/ast.h"
#include "gofront/parser/parser.h"
#include "gofront/token/position.h"
#include "internal/templates/templates.h"
#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "platform/unicode/unicode.h"

namespace quorlet::writer {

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

std::string ImplementService(const std::string& mainPkgPath, const std::string& modelName, bool reimplement) {
  (void)reimplement;
  std::string serviceRelativePath = "services/" + platform::unicode::ToLowerString(modelName) + ".go";
  std::string filePath = platform::fs::Join(mainPkgPath, serviceRelativePath);
  if (std::string err = CreateServiceFileIfNotExists(filePath); !err.empty()) return err;

  gofront::token::FileSet fset;
  gofront::ast::Arena arena;
  std::string err;
  gofront::parser::ParseFilePath(fset, filePath, arena, gofront::parser::kParseComments, &err);
  if (!err.empty()) platform::log::Fatal("Parsing error: " + mainPkgPath + ": " + err);
  return {};
}

}  // namespace quorlet::writer
