// The service file update: one model's service file created when missing,
// parsed, completed and written back in canonical Go formatting.
#pragma once

#include <string>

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

}  // namespace quorlet::writer
