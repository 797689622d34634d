#include "discover/repos.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/unicode.hpp"
#include "discover/walk.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

namespace {

using platform::EntryKind;
using platform::FileSystem;

/// Folder names never searched for repositories: dependencies, builds, environments, caches.
constexpr std::array<std::string_view, 12> SKIPPED_FOLDERS = {
    "bin", "obj", ".git", "venv", "dist", ".venv", "build", "target", "vendor", ".tiravelon", "__pycache__",
    "node_modules"};

bool is_skipped_folder(std::string_view name) {
  return std::find(SKIPPED_FOLDERS.begin(), SKIPPED_FOLDERS.end(), name) != SKIPPED_FOLDERS.end();
}

/// The content of a Git file of at most `max_size` bytes when it reads and is valid UTF-8. A
/// link at the file's own name is followed only when `follow`.
std::optional<std::string> read_text(const FileSystem& fs, const std::filesystem::path& file, bool follow,
                                     uint64_t max_size = platform::MAX_GIT_FILE_SIZE) {
  auto bytes = fs.read(file, follow, max_size);
  if (!bytes || !unicode::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

bool is_valid_hash(std::string_view s) {
  if (s.size() != 40 && s.size() != 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool is_folder(const FileSystem& fs, const std::filesystem::path& p) {
  return fs.kind(p, true) == EntryKind::directory;
}

/// The Git folder of the working copy holding `folder`, searching upward.
std::optional<std::filesystem::path> find_git_dir(const FileSystem& fs, const std::filesystem::path& folder) {
  for (std::filesystem::path d = folder;;) {
    std::filesystem::path g = d / ".git";
    if (is_folder(fs, g)) return g;
    // A ".git" file may be a link, and its "gitdir:" may lead anywhere, as Git allows.
    if (auto text = read_git_file(g, fs); text && *text && unicode::is_valid_utf8(**text)) {
      std::string_view t = unicode::trim(**text);
      if (t.size() >= 7 && t.starts_with("gitdir:")) {
        // An absolute value replaces `d`; a relative one is taken from `d`. It may lead outside
        // the working copy, as a worktree's or submodule's does.
        std::filesystem::path joined = d / std::string(unicode::trim(t.substr(7)));
        if (is_folder(fs, joined)) return joined;
      }
    }
    if (!d.has_relative_path()) return std::nullopt;
    std::filesystem::path parent = d.parent_path();
    if (parent == d) return std::nullopt;
    d = std::move(parent);
  }
}

/// The trimmed content of a ref file when it is a valid hash; a link there is not followed.
std::optional<std::string> read_ref_file(const FileSystem& fs, const std::filesystem::path& file) {
  auto text = read_text(fs, file, false);
  if (!text) return std::nullopt;
  std::string_view t = unicode::trim(*text);
  if (!is_valid_hash(t)) return std::nullopt;
  return std::string(t);
}

std::optional<std::string> packed_ref(const FileSystem& fs, const std::filesystem::path& common,
                                      std::string_view ref) {
  auto text = read_text(fs, common / "packed-refs", false, MAX_PACKED_REFS_SIZE);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string_view hash = line.substr(0, space);
    if (unicode::trim(line.substr(space + 1)) == ref && is_valid_hash(hash)) return std::string(hash);
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<std::string>> read_git_file(const std::filesystem::path& dot_git, const FileSystem& fs) {
  const std::optional<EntryKind> kind = fs.kind(dot_git, true);
  if (!kind || *kind == EntryKind::directory) return std::nullopt;
  auto text = fs.read(dot_git, true, platform::MAX_GIT_FILE_SIZE);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(*text);
}

bool is_valid_ref_name(std::string_view name) {
  if (!name.starts_with("refs/")) return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  // No component may begin with '.': no "." or ".." folder steps, no hidden names.
  for (size_t start = 0; start <= name.size();) {
    size_t slash = name.find('/', start);
    if (start < name.size() && name[start] == '.') return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::optional<std::string> git_commit(const std::filesystem::path& folder, const FileSystem& fs) {
  auto git_dir = find_git_dir(fs, folder);
  if (!git_dir) return std::nullopt;

  std::filesystem::path common = *git_dir;
  if (auto text = read_text(fs, *git_dir / "commondir", true)) {
    common = *git_dir / std::string(unicode::trim(*text));
  }

  // HEAD and the refs are read where they are: a link planted in a checkout's Git folder could
  // otherwise have any file of the machine read.
  auto head_text = read_text(fs, *git_dir / "HEAD", false);
  if (!head_text) return std::nullopt;
  std::string_view head = unicode::trim(*head_text);

  if (head.size() >= 4 && head.starts_with("ref:")) {
    std::string_view ref = unicode::trim(head.substr(4));
    // The ref name becomes a path below the Git folder: only a well-formed name is looked up.
    if (!is_valid_ref_name(ref)) return std::nullopt;
    std::string ref_path(ref);
    if (auto h = read_ref_file(fs, *git_dir / ref_path)) return h;
    if (auto h = read_ref_file(fs, common / ref_path)) return h;
    return packed_ref(fs, common, ref);
  }
  if (is_valid_hash(head)) return std::string(head);
  return std::nullopt;
}

std::vector<std::filesystem::path> search_repos(const std::filesystem::path& target,
                                                std::vector<std::filesystem::path> starts,
                                                const std::set<std::string>& excluded, const FileSystem& fs,
                                                const std::function<bool()>& stop) {
  // Every processor lists folders from one shared stack: the search lists every folder of the
  // tree, which on a large tree is most of its time. The order found does not matter: the
  // repositories are sorted by path once they are all found.
  std::vector<std::filesystem::path> pending = std::move(starts);
  std::vector<std::filesystem::path> found;
  if (pending.empty()) return found;
  std::mutex mutex;
  std::condition_variable wake;
  size_t busy = 0;  // workers listing a folder, which may push more
  bool stopped = false;
  auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return !pending.empty() || busy == 0; });
      if (pending.empty()) return;
      std::filesystem::path folder = std::move(pending.back());
      pending.pop_back();
      ++busy;
      lock.unlock();
      bool is_repo = false;
      std::vector<std::filesystem::path> below;
      const bool halt = stop && stop();
      if (!halt && (excluded.empty() || !excluded.contains(rel_path(target, folder)))) {
        if (auto listing = fs.list(folder, folder == target)) {
          for (const platform::DirEntry& e : *listing) {
            if (e.name == ".git") {
              is_repo = true;
              continue;
            }
            // Links (and junctions) to folders are never entered: the listing reports them as links.
            if (e.kind == EntryKind::directory && !is_skipped_folder(e.name)) below.push_back(folder / e.name);
          }
        }
      }
      lock.lock();
      --busy;
      if (halt) {
        // Nothing more is listed: the folders still pending are dropped.
        stopped = true;
        pending.clear();
      }
      if (is_repo) found.push_back(std::move(folder));
      if (!stopped) {
        for (auto& b : below) pending.push_back(std::move(b));
      }
      if (!below.empty() || busy == 0) wake.notify_all();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned w = 1; w < platform::default_parallelism(); ++w) workers.emplace_back(work);
    work();
  }
  return found;
}

bool searches_below(std::string_view relative, const std::set<std::string>& excluded) {
  if (excluded.contains(std::string())) return false;
  if (relative.empty()) return true;
  for (size_t from = 0;;) {
    size_t slash = relative.find('/', from);
    std::string_view name = relative.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    if (is_skipped_folder(name)) return false;
    if (!excluded.empty() && excluded.contains(std::string(relative.substr(0, slash)))) return false;
    if (slash == std::string_view::npos) return true;
    from = slash + 1;
  }
}

std::vector<Repo> repos_of(const std::filesystem::path& target, std::string_view target_name,
                           const std::vector<std::filesystem::path>& found, const FileSystem& fs) {
  std::vector<Repo> repos;
  for (const auto& r : found) {
    Repo repo;
    repo.path = rel_path(target, r);
    repo.name = repo.path.empty() ? std::string(target_name) : repo.path;
    repo.commit = git_commit(r, fs);
    repo.git = true;
    repos.push_back(std::move(repo));
  }
  bool has_target = std::any_of(repos.begin(), repos.end(), [](const Repo& r) { return r.path.empty(); });
  if (!has_target) {
    Repo repo;
    repo.name = std::string(target_name);
    repo.commit = git_commit(target, fs);
    repo.git = repo.commit.has_value();
    repos.push_back(std::move(repo));
  }
  std::stable_sort(repos.begin(), repos.end(), [](const Repo& a, const Repo& b) { return a.path < b.path; });
  return repos;
}

std::vector<Repo> find_repos(const std::filesystem::path& target, std::string_view target_name,
                             const std::set<std::string>& excluded, const FileSystem& fs,
                             const std::function<bool()>& stop) {
  return repos_of(target, target_name, search_repos(target, {target}, excluded, fs, stop), fs);
}

}  // namespace tiravelon::discover
