// quorlet-fmt: formats Go source files as gofmt does, with gofmt's flags
// -l, -w, -d and -e, its directory walk, messages and exit status.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cmd/quorlet-fmt/diff.h"
#include "gofront/format/format.h"
#include "platform/flag/flag.h"
#include "platform/fs/fs.h"
#include "platform/memory/memory.h"
#include "platform/stack/stack.h"

namespace {

struct Settings {
  bool list = false;
  bool write = false;
  bool diff = false;
  bool all_errors = false;
};

// One unit of work, reported in the order the units were found.
struct Task {
  std::string path;  // empty for standard input
  std::string error;  // set when the task is known to fail before it runs
  std::string out;
  std::string err;
  bool failed = false;
  // An argument not looked up before it runs: it may turn out to be a
  // directory (is_dir), which is walked when its turn comes to be reported.
  bool unchecked = false;
  bool is_dir = false;
};

void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

bool ReadAllStdin(std::string* out) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

void Process(const Settings& s, Task* t, const std::string* stdin_src) {
  // Each thread reads its files into memory it keeps for the next one.
  thread_local platform::fs::FileReader reader;
  std::string_view src;
  const std::string_view filename = t->path.empty() ? std::string_view("<standard input>") : t->path;
  gofront::format::SourceOptions opts;
  opts.all_errors = s.all_errors;
  opts.fragment_ok = stdin_src != nullptr;
  // Listing, writing and diffs need the result only where it differs from
  // the source, which is then told without a copy of it.
  bool same = false;
  if (s.list || s.write || s.diff) opts.same = &same;
  std::string res;
  std::string errors;
  bool ok;
  try {
    if (stdin_src) {
      src = *stdin_src;
    } else {
      std::string e = t->unchecked ? reader.ReadUnlessDirectory(t->path, &src, &t->is_dir) : reader.Read(t->path, &src);
      if (!e.empty()) {
        t->err = e + "\n";
        t->failed = true;
        return;
      }
      if (t->is_dir) return;
    }
    ok = gofront::format::Source(filename, src, opts, &res, &errors);
  } catch (const std::bad_alloc&) {
    // The file needs more memory than the process may have (a deeply
    // nested file's output grows with the square of its depth): it fails
    // alone, and the memory its formatting held is free again.
    t->err.append(filename).append(": out of memory\n");
    t->failed = true;
    return;
  }
  if (!ok) {
    t->err += errors;
    t->failed = true;
    return;
  }
  if (opts.same ? !same : res != src) {
    if (s.list) t->out.append(filename).push_back('\n');
    if (s.write) {
      platform::fs::ReplaceResult r = platform::fs::ReplaceFile(t->path, res);
      if (r.stage != platform::fs::ReplaceResult::kOk) {
        t->err += r.error + "\n";
        t->failed = true;
        return;
      }
    }
    if (s.diff) t->out += quorlet_fmt::UnifiedDiff(std::string(filename) + ".orig", src, filename, res);
  }
  if (!s.list && !s.write && !s.diff) {
    // The result is the output: handed over, not copied.
    if (t->out.empty()) {
      t->out = std::move(res);
    } else {
      t->out += res;
    }
  }
}

// The room a thread's heap is readied with: as much as the files of a
// usual run need at most.
constexpr size_t kUsualPeak = size_t{16} << 20;

// The cores this process may run on, as Go counts them for GOMAXPROCS: a
// process pinned to some cores makes no more workers than it has cores.
unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool IsGoFile(const std::string& name, bool is_dir) {
  return !is_dir && !name.empty() && name[0] != '.' && name.size() >= 3 &&
         name.compare(name.size() - 3, 3, ".go") == 0;
}

// The walk of filepath.WalkDir: entries in name order, directories entered
// (symbolic links are not followed), each entry's type taken from its
// directory as far as that tells it; an unreadable directory ends the walk
// with an error.
bool Walk(const std::string& dir, std::vector<Task>* tasks, std::string* error) {
  std::vector<platform::fs::DirEntry> entries;
  std::string e = platform::fs::ReadDirEntries(dir, &entries);
  if (!e.empty()) {
    *error = e;
    return false;
  }
  for (const platform::fs::DirEntry& entry : entries) {
    std::string path = platform::fs::Join(dir, entry.name);
    bool is_dir = entry.type == platform::fs::DirEntry::kDirectory;
    if (entry.type == platform::fs::DirEntry::kUnknown) {
      // The directory does not tell: the entry itself does.
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) continue;
      is_dir = S_ISDIR(st.st_mode);
    }
    if (is_dir) {
      if (!Walk(path, tasks, error)) return false;
    } else if (IsGoFile(entry.name, false)) {
      Task t;
      t.path = path;
      tasks->push_back(std::move(t));
    }
  }
  return true;
}

// AddArgument adds the tasks for one path argument, looked up through dirs:
// the file itself, or the Go files of the directory's walk, or the error.
void AddArgument(const std::string& arg, platform::fs::DirCache* dirs, std::vector<Task>* tasks) {
  platform::fs::StatInfo info;
  std::string e = dirs->Stat(arg, &info);
  if (!e.empty()) {
    Task t;
    t.error = e;
    tasks->push_back(std::move(t));
  } else if (!info.is_dir) {
    Task t;
    t.path = arg;
    tasks->push_back(std::move(t));
  } else if (struct stat st; ::lstat(arg.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The walk does not follow a link, not even at its root: a linked
    // directory counts as one entry, a file only by its name.
    std::string_view base = arg;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    size_t slash = base.rfind('/');
    if (slash != std::string_view::npos && base.size() > 1) base.remove_prefix(slash + 1);
    if (IsGoFile(std::string(base), false)) {
      Task t;
      t.path = arg;
      tasks->push_back(std::move(t));
    }
  } else {
    std::string werr;
    if (!Walk(arg, tasks, &werr)) {
      Task t;
      t.error = werr;
      tasks->push_back(std::move(t));
    }
  }
}

// Whether an argument is most likely a Go file: it is then looked up only
// when it is read, which tells a directory too.
bool LooksLikeGoFile(std::string_view arg) { return arg.ends_with(".go"); }

void Run(const Settings& s, Task* t) {
  if (!t->error.empty()) {
    t->err = t->error + "\n";
    t->failed = true;
    return;
  }
  Process(s, t, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the file-size limit fails with "file too large", as in
  // gofmt, rather than killing the process in the middle of a file.
  signal(SIGXFSZ, SIG_IGN);
  platform::memory::KeepFreedMemory();
  Settings s;
  platform::flag::FlagSet flags(argv[0]);
  flags.Bool(&s.diff, "d", false, "display diffs instead of rewriting files");
  flags.Bool(&s.all_errors, "e", false, "report all errors (not just the first 10 on different lines)");
  flags.Bool(&s.list, "l", false, "list files whose formatting differs from gofmt's");
  flags.Bool(&s.write, "w", false, "write result to (source) file instead of stdout");
  flags.SetUsageHeader("usage: quorlet-fmt [flags] [path ...]\n");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string diag;
  auto outcome = flags.Parse(args, &diag);
  if (outcome != platform::flag::FlagSet::Outcome::kOk) {
    WriteAll(2, diag);
    return outcome == platform::flag::FlagSet::Outcome::kHelp ? 0 : 2;
  }

  const std::vector<std::string>& paths = flags.Args();
  if (paths.empty()) {
    if (s.write) {
      WriteAll(2, "error: cannot use -w with standard input\n");
      return 2;
    }
    std::string src;
    ReadAllStdin(&src);
    Task t;
    Process(s, &t, &src);
    WriteAll(1, t.out);
    WriteAll(2, t.err);
    return t.failed ? 2 : 0;
  }

  std::vector<Task> tasks;
  tasks.reserve(paths.size());  // a task per argument, as a rule
  platform::fs::DirCache dirs;
  for (const std::string& arg : paths) {
    if (LooksLikeGoFile(arg)) {
      Task t;
      t.path = arg;
      t.unchecked = true;
      tasks.push_back(std::move(t));
    } else {
      AddArgument(arg, &dirs, &tasks);
    }
  }

  // Files are formatted on all cores; results are written in walk order.
  // The thread that writes them formats files too while the next result is
  // not ready, so a single core runs everything on one thread, without a
  // hand-off per file. All threads run on large stacks of their own, which
  // deep trees need, rather than making a thread per file.
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::condition_variable cv;
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[tasks.size()]);
  for (size_t k = 0; k < tasks.size(); ++k) done[k].store(false, std::memory_order_relaxed);
  auto take_one = [&]() -> bool {
    size_t k = next.fetch_add(1);
    if (k >= tasks.size()) return false;
    Run(s, &tasks[k]);
    {
      std::lock_guard<std::mutex> lock(mu);
      done[k].store(true, std::memory_order_release);
    }
    cv.notify_all();
    return true;
  };
  size_t helpers = std::min<size_t>(UsableCores() - 1, tasks.empty() ? 0 : tasks.size() - 1);
  std::vector<std::thread> pool;
  for (size_t i = 0; i < helpers; ++i) {
    pool.emplace_back([&] {
      platform::stack::RunWithLargeStack([&] {
        platform::memory::ReserveHeap(kUsualPeak);
        while (take_one()) {
        }
      });
    });
  }
  int status = 0;
  platform::stack::RunWithLargeStack([&] {
    platform::memory::ReserveHeap(kUsualPeak);
    for (size_t k = 0; k < tasks.size(); ++k) {
      while (!done[k].load(std::memory_order_acquire)) {
        if (take_one()) continue;
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return done[k].load(std::memory_order_acquire); });
      }
      if (tasks[k].is_dir) {
        // A directory found late: walked and formatted here, in its place.
        std::vector<Task> walked;
        platform::fs::DirCache walk_dirs;
        AddArgument(tasks[k].path, &walk_dirs, &walked);
        for (Task& t : walked) {
          Run(s, &t);
          WriteAll(1, t.out);
          WriteAll(2, t.err);
          if (t.failed) status = 2;
        }
        continue;
      }
      WriteAll(1, tasks[k].out);
      WriteAll(2, tasks[k].err);
      if (tasks[k].failed) status = 2;
      std::string().swap(tasks[k].out);
    }
  });
  for (std::thread& t : pool) t.join();
  return status;
}
