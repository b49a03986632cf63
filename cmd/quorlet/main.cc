// quorlet: makes sure that every struct type of a Go project's models
// directory has a service file in its services directory.
#include <signal.h>
#include <unistd.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "internal/parser/scan.h"
#include "internal/writer/writer.h"
#include "platform/flag/flag.h"
#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "platform/memory/memory.h"
#include "platform/stack/stack.h"
#include "platform/text/text.h"

namespace {

void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(fd, s.data(), s.size());
    if (n <= 0) return;  // failures to write to the standard streams are ignored
    s.remove_prefix(static_cast<size_t>(n));
  }
}

// ImplementServices runs the scan and one update per model, reporting every
// failure itself. It returns false when the scan failed or an update
// returned an error, so that the process can exit with status 1.
bool ImplementServices(const std::string& mainPkgDir, bool reimplement) {
  quorlet::scan::StructNames scanned = quorlet::scan::GetStructNames(platform::fs::Join(mainPkgDir, "models"));
  if (!scanned.error.empty()) {
    platform::log::Print("Error: " + scanned.error + "\n");
    return false;
  }
  const std::vector<std::string>* modelsNames = scanned.names ? &*scanned.names : nullptr;
  WriteAll(1, "Found models: " + platform::text::QuoteStringList(modelsNames) + "\n");
  bool ok = true;
  if (!modelsNames) return ok;
  for (const std::string& modelName : *modelsNames) {
    platform::log::Print(modelName);
    std::string err = quorlet::writer::ImplementService(mainPkgDir, modelName, reimplement);
    if (!err.empty()) {
      platform::log::Print("Error implement service for model " + modelName + ": " + err + "\n");
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the file-size limit fails with "file too large", as in
  // a Go program, rather than killing the process in the middle of a file.
  signal(SIGXFSZ, SIG_IGN);
  platform::memory::KeepFreedMemory();
  std::string projectPath;
  bool reimplement = false;
  platform::flag::FlagSet flags(argc > 0 ? argv[0] : "quorlet");
  flags.String(&projectPath, "p", ".", "project path");
  flags.Bool(&reimplement, "f", false, "pass -f to allow tool to overwrite exist functions and service structure");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string diagnostics;
  switch (flags.Parse(args, &diagnostics)) {
    case platform::flag::FlagSet::Outcome::kHelp:
      WriteAll(2, diagnostics);
      return 0;
    case platform::flag::FlagSet::Outcome::kError:
      WriteAll(2, diagnostics);
      return 2;
    case platform::flag::FlagSet::Outcome::kOk:
      break;
  }
  // On one large stack for the whole run, the parser and the printer never
  // need to move deeply nested files to threads of their own.
  bool ok = false;
  try {
    platform::stack::RunWithLargeStack([&] { ok = ImplementServices(projectPath, reimplement); });
  } catch (const std::bad_alloc&) {
    // The run ends as a Go program's would, with the runtime's message and
    // status. The service file in hand is untouched: it is formatted in
    // memory before it replaces the one on disk.
    WriteAll(2, "fatal error: runtime: out of memory\n");
    return 2;
  }
  return ok ? 0 : 1;
}
