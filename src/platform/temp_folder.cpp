#include "platform/temp_folder.hpp"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/system.hpp"

namespace tiravelon::platform {

Result<TempFolder> TempFolder::make(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(Error(ec.message()).context("dossier temporaire introuvable"));
  std::string pattern = (root / (std::string(prefix) + "XXXXXX")).native();
  // mkdtemp makes the folder itself, with mode 0700, and fails rather than reuse any name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int err = errno;
    return std::unexpected(Error(std::system_category().message(err)).context("création impossible : " + to_utf8(std::string_view(pattern))));
  }
  return TempFolder(std::filesystem::path(pattern));
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempFolder::~TempFolder() { remove(); }

void TempFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace tiravelon::platform
