// The model scan: the names of the struct types declared at top level in
// the Go files of a project's models directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorlet::scan {

// StructNames is the scan's result. names is absent (not empty) when no
// struct type was found; error is empty on success, and then names holds
// every name in order: model files by name in byte order, declarations in
// source order. On failure error holds the first failure's text and names
// is absent.
struct StructNames {
  std::optional<std::vector<std::string>> names;
  std::string error;
};

// GetStructNames lists modelsDir, parses every entry whose name ends in
// ".go" (whatever its kind) with all errors reported and no comments, and
// collects the names of top-level type specs whose type is directly a
// struct type (alias and generic forms included). It does not descend
// into subdirectories and stops at the first listing, read or syntax error.
StructNames GetStructNames(const std::string& modelsDir);

}  // namespace quorlet::scan
