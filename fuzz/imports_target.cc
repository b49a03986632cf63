// The fuzz target of the service file's tree edits: the required imports
// and the service struct added to random parsed files.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/quirks.h"
#include "fuzz/targets.h"
#include "gofront/ast/ast.h"
#include "gofront/format/format.h"
#include "gofront/parser/parser.h"
#include "gofront/scanner/scanner.h"
#include "gofront/token/position.h"
#include "internal/templates/templates.h"
#include "internal/writer/writer.h"
#include "platform/stack/stack.h"
#include "platform/text/text.h"

namespace quorlet::fuzz {
namespace {

namespace ast = gofront::ast;
namespace parser = gofront::parser;
namespace token = gofront::token;
using token::Tok;

struct Imports {
  int plain = 0;    // unnamed, written as the plain double-quoted path
  int unnamed = 0;  // unnamed, in any spelling
  int listed = 0;   // unnamed in any spelling, in the file's list of imports
};

Imports Count(const ast::File* file, std::string_view path) {
  Imports n;
  std::string plain = "\"";
  plain.append(path).append("\"");
  for (const ast::Decl* d : file->decls) {
    const auto* gen = ast::As<ast::GenDecl>(d);
    if (!gen || gen->tok != Tok::IMPORT) continue;
    for (const ast::Spec* s : gen->specs) {
      const auto* spec = ast::As<ast::ImportSpec>(s);
      if (!spec) continue;
      std::string value;
      if (spec->name || !platform::text::Unquote(spec->path->value, &value) || value != path) continue;
      ++n.unnamed;
      if (spec->path->value == plain) ++n.plain;
    }
  }
  for (const ast::ImportSpec* spec : file->imports) {
    std::string value;
    if (!spec->name && platform::text::Unquote(spec->path->value, &value) && value == path) ++n.listed;
  }
  return n;
}

int CountStructs(const ast::File* file, std::string_view name) {
  int n = 0;
  for (const ast::Decl* d : file->decls) {
    const auto* gen = ast::As<ast::GenDecl>(d);
    if (!gen || gen->tok != Tok::TYPE) continue;
    for (const ast::Spec* s : gen->specs) {
      const auto* ts = ast::As<ast::TypeSpec>(s);
      if (ts && ts->name && ts->name->name == name && ast::As<ast::StructType>(ts->type)) ++n;
    }
  }
  return n;
}

// The model whose service the file gets: one whose service struct the file
// already declares, if any, so that both paths of the insertion run.
std::string Model(const ast::File* file) {
  for (const ast::Decl* d : file->decls) {
    const auto* gen = ast::As<ast::GenDecl>(d);
    if (!gen || gen->tok != Tok::TYPE) continue;
    for (const ast::Spec* s : gen->specs) {
      const auto* ts = ast::As<ast::TypeSpec>(s);
      constexpr std::string_view kSuffix = "Service";
      if (ts && ts->name && ts->name->name.size() > kSuffix.size() && ts->name->name.ends_with(kSuffix)) {
        return std::string(ts->name->name.substr(0, ts->name->name.size() - kSuffix.size()));
      }
    }
  }
  return "User";
}

// Edit is one service update of src short of writing the file: parse,
// add the imports and the struct, format. It returns the first broken
// invariant; *out is the formatted text, left empty when src does not parse
// or an import was declined, as it may be.
std::string Edit(std::string_view src, std::string* out) {
  out->clear();
  token::FileSet fset;
  ast::Arena arena;
  gofront::scanner::ErrorList errors;
  ast::File* file = parser::ParseFile(fset, "services/user.go", src, arena, parser::kParseComments, &errors);
  if (!errors.empty() || !file) return {};

  const size_t decls_parsed = file->decls.size();
  const size_t imports_parsed = file->imports.size();
  std::vector<Imports> before;
  for (std::string_view path : templates::ServiceImports) before.push_back(Count(file, path));
  const std::string err = writer::MaintainImports(fset, file, arena);
  size_t i = 0;
  for (std::string_view path : templates::ServiceImports) {
    const Imports was = before[i++];
    const Imports now = Count(file, path);
    if (!err.empty()) {
      if (was.plain == 0 && was.unnamed > 0) return {};  // declined: imported in another spelling
      continue;
    }
    if (now.plain < 1) return "required import missing: " + std::string(path);
    if (was.unnamed == 0 && (now.plain != 1 || now.unnamed != 1)) return "required import added twice: " + std::string(path);
    if (now.listed != now.unnamed) return "the file's import list misses an added import: " + std::string(path);
    if (!writer::importExists(fset, file, path)) return "importExists misses an import just added: " + std::string(path);
  }
  if (!err.empty()) return "MaintainImports failed for imports written plainly: " + err;
  const size_t decls = file->decls.size();
  if (const std::string again = writer::MaintainImports(fset, file, arena); !again.empty() || file->decls.size() != decls) {
    return "a second MaintainImports changed the file: " + again;
  }

  const std::string model = Model(file);
  const std::string service = model + "Service";
  const int had = CountStructs(file, service);
  writer::ImplementServiceStruct(model, file, arena, false);
  const int has = CountStructs(file, service);
  if (has != (had > 0 ? had : 1)) return "service struct count went from " + std::to_string(had) + " to " + std::to_string(has);
  writer::ImplementServiceStruct(model, file, arena, true);
  if (CountStructs(file, service) != has) return "service struct inserted again";

  std::string formatted, format_err;
  if (!gofront::format::FormatFile(fset, file, &formatted, &format_err)) {
    return MayBreak(src, file) ? std::string() : "the edited file does not format: " + format_err;
  }
  // The service writer's shortcuts give the text of the full round.
  const bool edited = file->decls.size() != decls_parsed || file->imports.size() != imports_parsed;
  std::string quick;
  if (!writer::FormatServiceFile(fset, file, src, edited, &quick, &format_err)) {
    return "the edited file formats only without the shortcuts: " + format_err;
  }
  if (quick != formatted) return "the shortcuts give another text:\n" + formatted + "---\n" + quick;

  token::FileSet fset2;
  ast::Arena arena2;
  gofront::scanner::ErrorList errors2;
  ast::File* file2 = parser::ParseFile(fset2, "services/user.go", formatted, arena2, parser::kParseComments, &errors2);
  if (!errors2.empty()) {
    // As gofmt's own output for the first printing (form feeds in comments
    // beside build lines end lines in the second printing).
    if (MayBreak(src, file)) return {};
    return "the formatted file does not parse: " + errors2.String() + "\n" + formatted;
  }
  i = 0;
  for (std::string_view path : templates::ServiceImports) {
    const Imports was = before[i++];
    const Imports now = Count(file2, path);
    if (now.plain < 1 || (was.unnamed <= 1 && now.unnamed != 1)) {
      return "the formatted file imports " + std::string(path) + " " + std::to_string(now.unnamed) + " times:\n" + formatted;
    }
  }
  if (CountStructs(file2, service) != has) return "the formatted file lost the service struct:\n" + formatted;
  *out = std::move(formatted);
  return {};
}

std::string Check(std::string_view src) {
  std::string once;
  if (std::string v = Edit(src, &once); !v.empty() || once.empty()) return v;
  // A second run finds nothing to add and leaves the file as it is, as far
  // as gofmt's own formatting settles in one pass (see quirks.h).
  std::string twice;
  if (std::string v = Edit(once, &twice); !v.empty()) return "second run: " + v;
  if (twice == once) return {};
  std::string thrice;
  if (std::string v = Edit(twice, &thrice); !v.empty()) return "third run: " + v;
  if (thrice == twice) return {};
  token::FileSet fset;
  ast::Arena arena;
  gofront::scanner::ErrorList errors;
  if (MaySettleLate(parser::ParseFile(fset, "services/user.go", src, arena, parser::kParseComments, &errors), src)) return {};
  return "runs do not settle:\n" + twice + "---\n" + thrice;
}

}  // namespace

std::string FuzzImports(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  std::string violation;
  platform::stack::RunWithLargeStack([&] { violation = Check(src); });
  return violation;
}

}  // namespace quorlet::fuzz
