/*
 * Finds the user's data folder from the environment or the user database, and creates folder
 * chains with a private mode. Each lookup falls back to the next source and ends in nullopt when
 * none gives an absolute path.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tiravelon::platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails here like a relative one, because its first character is the terminator.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home() {
  if (auto h = absolute_env("HOME")) return h;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // `sysconf` returns -1 when the system states no limit, hence the fallback size.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> user_data_home() {
  if (auto xdg = absolute_env("XDG_DATA_HOME")) return xdg;
  auto h = home();
  if (!h) return std::nullopt;
  return *h / ".local" / "share";
}

bool create_private_dirs(const std::filesystem::path& path) {
  // Parents first, each created on its own so that every new one gets the private mode (a
  // shell's umask may only take bits away from 0700).
  std::filesystem::path built;
  for (const auto& part : path) {
    built /= part;
    // EEXIST lets existing folders pass, "/" included. It also lets a plain file pass, which the
    // folder test at the end turns into false.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace tiravelon::platform
