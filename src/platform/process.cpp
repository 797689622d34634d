/*
 * Starts children through posix_spawn, with their descriptors, signals and folder described
 * beforehand as actions and attributes that take effect in the child. A captured child is read
 * through a pipe until end of file and then reaped by the caller's thread, while a detached one is
 * reaped by a thread of its own. The program search walks PATH itself and starts nothing.
 */
#include "platform/process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tiravelon::platform {

namespace {

/// Owns the pieces of a spawn request and releases them on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

/// What every child gets: no descriptor of ours beyond the three standard ones, the default
/// action for SIGPIPE (which this process ignores) and no blocked signal; `extra_flags` adds to
/// the spawn flags.
void common_setup(SpawnSetup& setup, short extra_flags) {
  // File actions run in the order they were added, so this one has to follow the `dup2` of the
  // pipe, whose original descriptor it closes in the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // An ignored signal stays ignored across exec, so without this reset the child would inherit our
  // SIGPIPE setting.
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  // The signal set and the mask above take effect only when their flags are set here.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags);
}

std::vector<char*> argument_vector(std::span<const std::string> argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers lead into the caller's strings, which must stay alive and unchanged until the
  // spawn returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Result<Captured> run_capture(std::span<const std::string> argv, const std::filesystem::path& cwd, size_t max_output) {
  if (argv.empty()) return fail("aucun programme à lancer");
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec: a child started by another thread meanwhile does not hold our pipe open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("tube impossible : {}", std::strerror(errno));
  int read_end = pipe_fds[0];
  int write_end = pipe_fds[1];

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate does not carry close-on-exec, so the child's standard output survives the exec
  // while the original pipe ends close.
  posix_spawn_file_actions_adddup2(&setup.actions, write_end, 1);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str());
  common_setup(setup, 0);
  std::vector<char*> args = argument_vector(argv);

  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
  // Our copy of the write end must go before the loop below: while it is open, the read would
  // never see end of file.
  close_quietly(write_end);
  // The spawn call returns its error number directly and does not report through errno.
  if (spawned != 0) {
    close_quietly(read_end);
    return fail("impossible de lancer {} : {}", argv[0], std::strerror(spawned));
  }

  Captured captured;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(read_end, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // `out` never grows past the cap, so this cannot wrap. With a cap of 100000, a first read of
    // 65536 leaves room for 34464; a second read of 65536 keeps only those and marks the output
    // truncated. Output of exactly the cap is not truncated.
    const size_t room = max_output - captured.out.size();
    if (static_cast<size_t>(n) > room) {
      captured.out.append(buf, room);
      captured.truncated = true;
      ::kill(pid, SIGKILL);
      break;
    }
    captured.out.append(buf, static_cast<size_t>(n));
  }
  // Closed before the wait, so that a child still writing after a failed read gets a broken pipe
  // and does not block on a full one.
  close_quietly(read_end);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("attente du programme {} impossible : {}", argv[0], std::strerror(errno));
  }
  captured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return captured;
}

Result<void> spawn_detached(std::span<const std::string> argv) {
  if (argv.empty()) return fail("aucun programme à lancer");
  SpawnSetup setup;
  // Only standard input is replaced; standard output and error remain those of this process.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // A session of its own: neither the terminal's interrupt nor its hang-up reaches the child.
  common_setup(setup, POSIX_SPAWN_SETSID);
  std::vector<char*> args = argument_vector(argv);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
  if (spawned != 0) return std::unexpected(Error(std::strerror(spawned)).context("impossible de lancer " + argv[0]));
  try {
    // The thread holds the pid by value, since it outlives this call.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the child stays a zombie until the server ends; it still runs.
  }
  return {};
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  auto runnable = [](const std::filesystem::path& p) {
    std::error_code ec;
    // Folders usually carry the execute bit as well, so the access test alone would accept them.
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path p(name);
    return runnable(p) ? std::optional(p) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty PATH entry means the current folder: "/bin::/usr/bin" tries "/bin", "." and
    // "/usr/bin" in that order.
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / std::string(name);
    if (runnable(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace tiravelon::platform
