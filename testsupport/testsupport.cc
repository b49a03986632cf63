// Subprocesses, temporary files and a parallel loop for the test programs.
#include "testsupport/testsupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// Runs child processes with piped standard streams, handles temporary files and spreads work over
// threads. Run drives a child from spawn to exit in one poll loop, and GoRoot builds on it to ask
// the go command for its root. The file helpers report failure through empty results or not at all
// rather than by throwing, so callers must check what they get back.
extern char** environ;

namespace testsupport {

RunResult Run(const std::vector<std::string>& argv, std::string_view stdin_data, const std::string& cwd) {
  RunResult r;
  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from inheriting the raw pipe ends; the dup2 copies on 0 to 2
  // lose the flag and survive. If the child held in[1], it would never see end of input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop the child's ends, since out[0] and err[0] reach end of file only once no
  // writer is left.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    r.err = std::string("spawn ") + argv[0] + ": " + std::strerror(rc);
    return r;
  }
  // Feed stdin and drain both outputs together so that no pipe fills up.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (stdin_data.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    // POLLOUT promises only some room, so a blocking write of large input could stall here while
    // the child waits for its output to be drained.
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open || in[1] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out[0], POLLIN, 0};
    if (err_open) fds[n++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = write(in[1], stdin_data.data() + written, stdin_data.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // Input ends when all of it is written or on a lasting error, such as EPIPE from a child
        // that stopped reading; the output is still collected.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == stdin_data.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        if (fds[i].fd == out[0]) out_open = false;
        else err_open = false;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 128 + 9 = 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

const std::string& GoRoot() {
  // Initialized once, even with concurrent callers; a failed lookup is cached as empty too.
  static const std::string root = [] {
    RunResult r = Run({"go", "env", "GOROOT"});
    std::string s = r.status == 0 ? r.out : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }();
  return root;
}

std::vector<std::string> GoFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  auto opts = fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
  // Errors land in ec and end the walk, so a missing dir yields an empty list.
  for (fs::recursive_directory_iterator it(dir, opts, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    if (p.extension() == ".go" && it->is_regular_file(ec)) files.push_back(p.string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the X's in place, so tmpl then holds the real name.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quorlet-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

void RemoveAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void ParallelFor(size_t n, const std::function<void(size_t)>& fn) {
  size_t workers = std::max(1u, std::thread::hardware_concurrency());
  // No more threads than items: n = 3 on 8 cores starts 3, and n = 0 starts none.
  workers = std::min(workers, n);
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // fetch_add hands each index to exactly one worker, in no fixed finishing order, so fn must
      // tolerate concurrent calls.
      for (size_t i; (i = next.fetch_add(1)) < n;) fn(i);
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace testsupport
