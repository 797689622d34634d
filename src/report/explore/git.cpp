#include "report/explore/git.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/i18n.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/repos.hpp"
#include "platform/system.hpp"

namespace tiravelon::explore::git {

namespace {

namespace fs = std::filesystem;

void set_up() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

/// How long an open may take in the library before it is given up. Every file the library reads
/// on opening is checked first, so an open that waits this long has met a file swapped behind the
/// checks' back (or a disk that stopped answering): its request fails alone.
constexpr auto OPEN_DEADLINE = std::chrono::seconds(5);
/// How deep the library follows config includes and alternate object stores.
constexpr int MAX_INCLUDE_DEPTH = 10;
constexpr int MAX_ALTERNATE_DEPTH = 5;
/// Files of config includes and of alternates checked for one repository: far beyond any real
/// one, while a config that includes itself again and again costs nothing.
constexpr size_t MAX_CHECKED_FILES = 256;
/// The config and every file it includes, together.
constexpr uint64_t MAX_CONFIG_SIZE = platform::MAX_GIT_FILE_SIZE;

const platform::FileSystem& disk() { return platform::real_file_system(); }

bool is_folder(const fs::path& path) { return disk().kind(path, true) == platform::EntryKind::directory; }

/// The whole text of the Git file `file` (links followed) when something is there, read through the
/// bounded reader as the library would read it whole: nothing when nothing is there; an error
/// naming the file for a pipe, a device, a folder or a file larger than `max_size`.
Result<std::optional<std::string>> read_present(const fs::path& file, uint64_t max_size = platform::MAX_GIT_FILE_SIZE) {
  if (!disk().kind(file, true)) return std::nullopt;
  auto text = disk().read(file, true, max_size);
  if (!text) return std::unexpected(std::move(text.error()).context(trf("fichier git refusé : {}", platform::to_utf8(file))));
  return std::move(*text);
}

/// The Git folder a "gitdir:" pointer names, taken from the folder that holds the ".git" file.
std::optional<fs::path> pointer_target(const fs::path& folder, std::string_view text) {
  text = unicode::trim(text);
  if (!text.starts_with("gitdir:")) return std::nullopt;
  const std::string_view target = unicode::trim(text.substr(7));
  if (target.empty()) return std::nullopt;
  return folder / std::string(target);
}

/// Whether `dir` may be a Git folder as the library tells one, seen without reading any of its
/// files: a HEAD, and a "commondir" or the objects and refs folders.
bool may_be_git_folder(const fs::path& dir) {
  if (!disk().kind(dir / "HEAD", true)) return false;
  return disk().kind(dir / "commondir", true) || (is_folder(dir / "objects") && is_folder(dir / "refs"));
}

/// The common folder of the Git folder `dir` (its "commondir", else itself) when `dir` is one as
/// the library tells one (a HEAD file, objects and refs folders in the common folder); nothing
/// otherwise.
Result<std::optional<fs::path>> common_folder(const fs::path& dir) {
  fs::path common = dir;
  auto link = read_present(dir / "commondir");
  if (!link) return std::unexpected(std::move(link.error()));
  if (*link) common = dir / std::string(unicode::trim_end(**link));
  if (!is_folder(common / "objects") || !is_folder(common / "refs")) return std::nullopt;
  auto head = read_present(dir / "HEAD");
  if (!head) return std::unexpected(std::move(head.error()));
  if (!*head) return std::nullopt;
  return common;
}

/// One value of a config line, from `at` on, as the library reads it: quotes kept out, escapes
/// undone, a comment or the blanks that end it dropped; a backslash at the end of a line joins
/// the next one. `at` is left after the lines read.
std::string config_value(std::string_view text, size_t& at) {
  std::string out;
  size_t kept = 0;  // the length of `out` up to its last character that blanks do not end
  bool quoted = false;
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '\n') {
      if (!quoted) break;
      out += c;
    } else if (c == '\\') {
      if (at >= text.size()) break;
      const char next = text[at++];
      if (next == '\n') continue;
      if (next == '\r' && at < text.size() && text[at] == '\n') {
        ++at;
        continue;
      }
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'b' ? '\b' : next;
      kept = out.size();
    } else if (c == '"') {
      quoted = !quoted;
      kept = out.size();
    } else if (!quoted && (c == '#' || c == ';')) {
      while (at < text.size() && text[at] != '\n') ++at;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (!out.empty()) out += c;
    } else {
      out += c;
      kept = out.size();
    }
  }
  out.resize(kept);
  return out;
}

/// The files a config includes, as written: the "path" of every "include" and "includeIf"
/// section, whatever its condition (one whose condition is not met is checked all the same).
std::vector<std::string> config_includes(std::string_view text) {
  std::vector<std::string> out;
  bool including = false;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    if (at >= text.size()) break;
    if (text[at] == '#' || text[at] == ';') {
      while (at < text.size() && text[at] != '\n') ++at;
      continue;
    }
    if (text[at] == '[') {
      // The section's name up to a blank, a quote, a dot or the bracket; what follows the
      // bracket on the same line is read as a variable.
      size_t end = ++at;
      while (end < text.size() && std::string_view(" \t\".]\n").find(text[end]) == std::string_view::npos) ++end;
      const std::string name = ascii_lower(text.substr(at, end - at));
      including = name == "include" || name == "includeif";
      while (end < text.size() && text[end] != ']' && text[end] != '\n') ++end;
      at = end < text.size() && text[end] == ']' ? end + 1 : end;
      continue;
    }
    size_t end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    const std::string key = ascii_lower(text.substr(at, end - at));
    at = end;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at < text.size() && text[at] == '=') {
      std::string value = config_value(text, ++at);
      if (including && key == "path" && !value.empty()) out.push_back(std::move(value));
    } else {
      while (at < text.size() && text[at] != '\n') ++at;
    }
  }
  return out;
}

/// Where the library looks for an included file: "~/" from the user's global settings folder, a
/// relative path from the including file's folder.
fs::path included_file(const fs::path& including, const std::string& path) {
  if (path.starts_with("~/")) {
    git_buf found = GIT_BUF_INIT;
    fs::path home;
    if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, &found) == 0 && found.ptr != nullptr) {
      for (std::string_view dir : split(found.ptr, GIT_PATH_LIST_SEPARATOR)) {
        if (!dir.empty() && is_folder(std::string(dir))) {
          home = std::string(dir);
          break;
        }
      }
    }
    git_buf_dispose(&found);
    return home / path.substr(2);
  }
  return including.parent_path() / path;
}

/// Counts the files checked for one repository, against `MAX_CHECKED_FILES`.
struct Checked {
  size_t files = 0;
  uint64_t config_bytes = 0;
  std::set<std::pair<uint64_t, uint64_t>> stores;  ///< object folders seen, by device and inode

  Result<void> one_more(const fs::path& file) {
    if (++files <= MAX_CHECKED_FILES) return {};
    return std::unexpected(Error(trf("plus de {} fichiers à lire à l'ouverture", MAX_CHECKED_FILES))
                               .context(trf("fichier git refusé : {}", platform::to_utf8(file))));
  }
};

/// Checks the config `file` and, below it, every file it includes, as deep as the library goes.
Result<void> check_config(const fs::path& file, int depth, Checked& checked) {
  if (auto more = checked.one_more(file); !more) return more;
  auto text = read_present(file, MAX_CONFIG_SIZE - checked.config_bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return {};
  checked.config_bytes += (*text)->size();
  if (depth == MAX_INCLUDE_DEPTH) return {};
  for (const std::string& include : config_includes(**text)) {
    if (auto ok = check_config(included_file(file, include), depth + 1, checked); !ok) return ok;
  }
  return {};
}

/// Checks the alternates of the object folder `objects` and those of every store they name, as
/// deep as the library goes. Only the repository's own list may name a store relative to it.
Result<void> check_alternates(const fs::path& objects, int depth, Checked& checked) {
  const auto stamp = disk().folder_stamp(objects);
  if (stamp && !checked.stores.emplace(stamp->device, stamp->inode).second) return {};
  const fs::path file = objects / "info" / "alternates";
  if (auto more = checked.one_more(file); !more) return more;
  auto text = read_present(file);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text || depth == MAX_ALTERNATE_DEPTH) return {};
  std::string_view rest = **text;
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const fs::path store = line.front() == '.' && depth == 0 ? objects / std::string(line) : fs::path(std::string(line));
    if (!is_folder(store)) continue;
    if (auto ok = check_alternates(store, depth + 1, checked); !ok) return ok;
  }
  return {};
}

/// Checks, through the bounded reader, every file the library reads as it opens the Git folder
/// `dir` of common folder `common` or soon after: its worktree's "gitdir" file, the config with
/// every file it includes, and the alternates of the object store.
Result<void> check_files(const fs::path& dir, const fs::path& common) {
  if (auto link = read_present(dir / "gitdir"); !link) return std::unexpected(std::move(link.error()));
  Checked checked;
  if (auto ok = check_config(common / "config", 0, checked); !ok) return ok;
  return check_alternates(common / "objects", 0, checked);
}

/// A folder without the separators that end it, the root excepted.
std::filesystem::path without_trailing_slash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

/// Whether the user declares one of `paths` safe in Git's "safe.directory", as Git reads it from
/// the user's and the system's settings: an empty value forgets the entries before it, "*"
/// declares every folder safe.
bool declared_safe(const std::vector<fs::path>& paths) {
  git_config* raw = nullptr;
  if (git_config_open_default(&raw) < 0) return false;
  const std::unique_ptr<git_config, Freer<git_config, git_config_free>> config(raw);
  struct Look {
    std::vector<fs::path> paths;
    bool safe = false;
  } look;
  for (const fs::path& p : paths) {
    std::error_code ec;
    look.paths.push_back(fs::weakly_canonical(p, ec));
  }
  git_config_get_multivar_foreach(
      config.get(), "safe.directory", nullptr,
      [](const git_config_entry* entry, void* payload) {
        auto& l = *static_cast<Look*>(payload);
        const std::string_view value = entry->value == nullptr ? "" : entry->value;
        if (value.empty()) {
          l.safe = false;
        } else if (value == "*") {
          l.safe = true;
        } else {
          std::error_code ec;
          const fs::path declared = fs::weakly_canonical(without_trailing_slash(std::string(value)), ec);
          if (!ec && std::ranges::find(l.paths, declared) != l.paths.end()) l.safe = true;
        }
        return 0;
      },
      &look);
  return look.safe;
}

/// Whether every one of `paths` belongs to one of `owners`.
bool owned_by(const std::vector<fs::path>& paths, std::initializer_list<std::optional<uint32_t>> owners) {
  return std::ranges::all_of(paths, [&](const fs::path& p) {
    const std::optional<uint32_t> owner = platform::owner_of(p);
    return owner && std::ranges::find(owners, owner) != owners.end();
  });
}

Error refused(const fs::path& folder) {
  return Error(trf("repo {} refusé : il appartient à un autre utilisateur et safe.directory ne le déclare pas sûr",
                   platform::to_utf8(folder)));
}

/// Where a repository is opened from: the folder given, taken whoever owns it, or a folder above
/// it, taken only where Git would take it.
enum class Place : uint8_t { given, above };

/// Checks the Git folder that the library would open at `folder` before it reads any of it: who
/// owns it first, where that matters (a repository above the folder, a Git folder that a
/// "gitdir:" pointer leads to), then every file it reads on opening. `dot_git` is the text of the
/// folder's ".git" file, if it has one.
Result<void> check_before_open(const fs::path& folder, const std::optional<std::string>& dot_git, Place place) {
  const fs::path link = folder / ".git";
  std::vector<fs::path> candidates;
  std::optional<fs::path> pointed;
  if (is_folder(link)) {
    candidates.push_back(link);
  } else if (dot_git) {
    pointed = pointer_target(folder, *dot_git);
    if (pointed && is_folder(*pointed)) candidates.push_back(*pointed);
  }
  candidates.push_back(folder);
  for (const fs::path& dir : candidates) {
    if (!may_be_git_folder(dir)) continue;
    const bool through_pointer = pointed && dir == *pointed;
    const uint32_t me = platform::current_user();
    const std::optional<uint32_t> pointer_owner = through_pointer ? platform::owner_of(link) : std::nullopt;
    // As Git, a repository above the folder is taken only when its working tree, its Git folder
    // and the pointer between them are the user's own; a pointer alone may also lead to a Git
    // folder of the pointer's owner, as a checkout made with a separate Git folder does.
    if (place == Place::above) {
      std::vector<fs::path> owned{folder, dir};
      if (through_pointer) owned.push_back(link);
      if (!owned_by(owned, {me}) && !declared_safe({folder})) return std::unexpected(refused(folder));
    } else if (through_pointer && !owned_by({dir}, {me, pointer_owner}) && !declared_safe({folder, dir})) {
      return std::unexpected(refused(folder));
    }
    auto common = common_folder(dir);
    if (!common) return std::unexpected(std::move(common.error()));
    if (!*common) continue;
    if (through_pointer && **common != dir && !owned_by({**common}, {me, pointer_owner}) &&
        !declared_safe({folder, dir, **common})) {
      return std::unexpected(refused(folder));
    }
    return check_files(dir, **common);
  }
  return {};
}

/// What one open in the library gave: the repository, or the code and the library's message.
struct Opening {
  Repository repo;
  int code = 0;
  Error error;
};

/// Opens the repository at `folder` alone in the library, with its owner check on or off. The
/// check is one switch for the whole library: each open sets it under one lock, and no
/// repository is opened anywhere else. The open runs on a thread of its own, so that one that
/// never ends holds neither its caller nor the lock past `OPEN_DEADLINE`; its repository, if it
/// ever comes, is then freed unseen.
Opening library_open(const fs::path& folder, bool check_owner) {
  struct Pending {
    std::mutex lock;
    std::condition_variable done;
    std::optional<Opening> result;
    bool abandoned = false;
  };
  const auto run = [folder] {
    git_repository* raw = nullptr;
    const int code = git_repository_open_ext(&raw, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    return Opening{Repository(raw), code, code < 0 ? last_error(code) : Error()};
  };
  static std::mutex mutex;
  const std::scoped_lock held(mutex);
  git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, check_owner ? 1 : 0);
  auto pending = std::make_shared<Pending>();
  try {
    std::thread([pending, run] {
      Opening opening = run();
      const std::scoped_lock lock(pending->lock);
      if (!pending->abandoned) pending->result = std::move(opening);
      pending->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return run();  // no thread to spare: the open runs here, its files checked all the same
  }
  std::unique_lock lock(pending->lock);
  if (!pending->done.wait_for(lock, OPEN_DEADLINE, [&] { return pending->result.has_value(); })) {
    pending->abandoned = true;
    return Opening{Repository(), GIT_ERROR,
                   Error(trf("ouverture abandonnée au bout de {} s : la bibliothèque Git ne répond pas",
                             std::chrono::seconds(OPEN_DEADLINE).count()))};
  }
  return std::move(*pending->result);
}

/// Opens the repository at `folder` alone (its ".git", or the folder as a Git folder itself),
/// with the library's check that the repository belongs to the user running the program (or is
/// declared safe in Git's "safe.directory") on or off; null when there is none there, with the
/// library's word for it in `absent`.
Result<Repository> open_here(const fs::path& folder, Place place, bool check_owner, Error* absent = nullptr) {
  // The library reads a ".git" file whole, whatever its size: it is read through the bounded
  // reader first, and a giant, a pipe or a device is refused before the library sees it.
  const fs::path dot_git = folder / ".git";
  auto file = discover::read_git_file(dot_git);
  if (!file) {
    return std::unexpected(std::move(file.error()).context(trf("fichier .git refusé : {}", platform::to_utf8(dot_git))));
  }
  // So is every other file it reads on opening, and none of them is read before the owner of a
  // repository that needs one is known.
  if (auto ok = check_before_open(folder, *file, place); !ok) return std::unexpected(std::move(ok.error()));
  Opening opening = library_open(folder, check_owner);
  if (opening.code == 0) return std::move(opening.repo);
  // With the check on, the library may say "not found" of a repository it refuses.
  if (opening.code == GIT_ENOTFOUND && !check_owner) {
    if (absent != nullptr) *absent = std::move(opening.error);
    return Repository();
  }
  return std::unexpected(std::move(opening.error));
}

/// Whether the folder `up` lies on another file system than the folder whose stamp is `start`
/// (or cannot be told to lie on the same one).
bool crosses_device(const std::filesystem::path& up, const std::optional<platform::FileStamp>& start) {
  const auto here = platform::real_file_system().folder_stamp(up);
  return !start || !here || here->device != start->device;
}

/// Where `folder` lies below the working tree of `repo`, or nothing when it lies outside it, in
/// its Git folder, or the repository has no working tree.
std::optional<std::string> folder_in_tree(git_repository* repo, const std::filesystem::path& folder) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(without_trailing_slash(workdir), ec);
  if (ec) return std::nullopt;
  const std::filesystem::path here = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  const std::filesystem::path below = here.lexically_relative(root);
  if (below.empty()) return std::nullopt;
  if (below == ".") return std::string();
  for (const std::filesystem::path& step : below) {
    if (step == ".." || ascii_iequal(step.native(), ".git")) return std::nullopt;
  }
  return below.generic_string();
}

}  // namespace

Error last_error(int code) {
  const git_error* e = git_error_last();
  if (e != nullptr && e->message != nullptr && e->message[0] != '\0') return Error(e->message);
  return Error(fmt::format("erreur git {}", code));
}

Result<Opened> open(const std::filesystem::path& folder) {
  set_up();
  // The folder given is taken as it is, whoever owns it: a checkout of another user is only
  // read, and nothing of it is ever run (no hooks, no filters, no configured commands).
  Error absent;
  auto here = open_here(folder, Place::given, false, &absent);
  if (!here) return std::unexpected(std::move(here.error()));
  if (*here) return Opened{std::move(*here), std::string()};
  // Above it, the search goes up as Git's, one folder at a time so that every ".git" on the way
  // is checked before the library reads it, and never across into another file system.
  std::error_code ec;
  std::filesystem::path up = std::filesystem::canonical(folder, ec);
  if (ec) return std::unexpected(absent);
  const std::optional<platform::FileStamp> start = platform::real_file_system().folder_stamp(up);
  while (up.has_relative_path()) {
    up = up.parent_path();
    if (crosses_device(up, start)) break;
    // A repository above the folder is taken only where Git would take it: one planted by
    // another user in a shared folder (the system's temporary folder) is not the folder's past,
    // and none of its files is read before its owner is known.
    auto found = open_here(up, Place::above, false);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) continue;
    // A folder that lies in no working tree (the inside of a Git folder, of a bare repository)
    // opens only as a repository of its own, which it is not.
    auto below = folder_in_tree(found->get(), folder);
    if (!below) return std::unexpected(absent);
    // The library's own check then has the last word.
    auto owned = open_here(up, Place::above, true);
    if (!owned) return std::unexpected(std::move(owned.error()).context(refused(up).message()));
    return Opened{std::move(*owned), std::move(*below)};
  }
  return std::unexpected(absent);
}

Commit find_commit(git_repository* repo, const git_oid& id) {
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, repo, &id) < 0) return nullptr;
  return Commit(raw);
}

std::string hex(const git_oid& id) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, &id);
  return buf;
}

std::optional<git_oid> head_commit(git_repository* repo) {
  git_object* raw = nullptr;
  if (git_revparse_single(&raw, repo, "HEAD") < 0) return std::nullopt;
  Object head(raw);
  git_object* peeled = nullptr;
  if (git_object_peel(&peeled, head.get(), GIT_OBJECT_COMMIT) < 0) return std::nullopt;
  Object commit(peeled);
  return *git_object_id(commit.get());
}

std::string shorthand(std::string_view full_name) {
  for (std::string_view prefix : {"refs/heads/", "refs/tags/", "refs/remotes/", "refs/"}) {
    if (full_name.starts_with(prefix)) return std::string(full_name.substr(prefix.size()));
  }
  return std::string(full_name);
}

int64_t commit_time(const git_commit* commit) { return static_cast<int64_t>(git_commit_time(commit)); }

}  // namespace tiravelon::explore::git
