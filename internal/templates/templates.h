// The fixed texts that service files are made of.
#pragma once

#include <array>
#include <string_view>

namespace quorlet::templates {

// ServiceImports are the import paths that every service file must import,
// in the order in which they are added: the project's dal and models
// packages and the field package of GORM's gen module.
inline constexpr std::array<std::string_view, 3> ServiceImports = {
    "app/internal/dal",
    "app/internal/models",
    "gorm.io/gen/field",
};

// The text of a newly created service file before it is completed.
inline constexpr std::string_view kServiceFileSeed = "package services\n";

}  // namespace quorlet::templates
