// The service file update: one model's service file created when missing,
// parsed, completed and written back in canonical Go formatting.
#pragma once

#include <string>
#include <string_view>

#include "gofront/ast/ast.h"
#include "gofront/token/position.h"

namespace quorlet::writer {

// ImplementService brings the service file of modelName, in the services
// directory under mainPkgPath, up to date. It returns an error text for a
// failure after which the run can go on with the next model, and empty on
// success. Failures to create, read, parse or write the file are fatal: they
// are logged and end the process with exit status 1.
std::string ImplementService(const std::string& mainPkgPath, const std::string& modelName, bool reimplement);

// CreateServiceFileIfNotExists creates filePath holding the one-line seed
// when the status of filePath cannot be queried. It never creates
// directories. Its failures are fatal, so it returns empty whenever it
// returns.
std::string CreateServiceFileIfNotExists(const std::string& filePath);

// MaintainImports adds each of the required service imports that file does
// not import unnamed as a plain double-quoted path. It fails, naming the
// package clause's position and the path, when the import editor declines
// a path (the file imports it only in another spelling).
std::string MaintainImports(const gofront::token::FileSet& fileSet, gofront::ast::File* file,
                            gofront::ast::Arena& arena);

// importExists reports whether one of the leading import declarations of
// file imports importPath without a local name, written as the plain
// double-quoted path.
bool importExists(const gofront::token::FileSet& fset, const gofront::ast::File* file, std::string_view importPath);

// ImplementServiceStruct inserts `type <entityName>Service struct {}`, made
// of nodes without positions, right after the last import declaration,
// unless file already declares a struct type of that name at top level. An
// existing declaration is never duplicated, with or without reimplement.
void ImplementServiceStruct(std::string_view entityName, gofront::ast::File* file, gofront::ast::Arena& arena,
                            bool reimplement);

// FormatServiceFile formats file, parsed from source and then edited by
// MaintainImports and ImplementServiceStruct or not (edited), as
// gofront::format::FormatFile does; the parts of source the edits left
// alone spare it parsing and printing them again. The text is the same.
bool FormatServiceFile(gofront::token::FileSet& fset, gofront::ast::File* file, std::string_view source, bool edited,
                       std::string* out, std::string* error);

}  // namespace quorlet::writer
