/*
 * Keeps a whole tree in one sorted map from normalized absolute path to node and answers the file
 * system interface from it. The building methods normalize the path, create its parents and then
 * store the node; lookups normalize the same way before they search. Listing relies on the map's
 * order, which keeps paths with a common prefix side by side.
 */
#include "platform/memory_fs.hpp"

#include <cstring>

namespace tiravelon::platform {

namespace {

/// '/'-separated absolute form without a trailing '/' ("/" stays "/").
std::string normal(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

class MemoryInputFile final : public InputFile {
 public:
  // Holds a reference to the node's content, not a copy, so the file system must outlive the
  // reader and the file must not be changed while it is open.
  explicit MemoryInputFile(const std::string& bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  Result<size_t> read(char* buf, size_t n) override {
    // `pos_` stays within the size, so the subtraction cannot wrap. Reading 10 bytes in steps of 4
    // gives 4, 4, 2 and then 0 for end of file.
    size_t take = std::min(n, bytes_.size() - pos_);
    std::memcpy(buf, bytes_.data() + pos_, take);
    pos_ += take;
    return take;
  }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

}  // namespace

void MemoryFileSystem::add_parents(const std::string& path) {
  // The search starts after the root's slash: "/a/b/c" adds "/a" and "/a/b", and leaves the last
  // part to the caller. `try_emplace` keeps nodes that already exist.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    nodes_.try_emplace(path.substr(0, slash), Node{});
  }
  nodes_.try_emplace("/", Node{});
}

void MemoryFileSystem::add_file(const std::string& path, std::string content) {
  std::string p = normal(path);
  add_parents(p);
  // Replaces whatever stood at the path, a planted error included, so `fail` has to come after
  // this call.
  nodes_[p] = Node{EntryKind::file, std::move(content), std::nullopt};
}

void MemoryFileSystem::add_dir(const std::string& path) {
  std::string p = normal(path);
  add_parents(p);
  nodes_.try_emplace(p, Node{});
}

void MemoryFileSystem::add_link(const std::string& path, std::string target) {
  std::string p = normal(path);
  add_parents(p);
  nodes_[p] = Node{EntryKind::symlink, std::move(target), std::nullopt};
}

void MemoryFileSystem::fail(const std::string& path, std::string message) {
  std::string p = normal(path);
  // An unknown path becomes an empty file so that the error has a node to sit on; an existing node
  // keeps its kind.
  if (!nodes_.contains(p)) add_file(p, "");
  nodes_[p].error = std::move(message);
}

const MemoryFileSystem::Node* MemoryFileSystem::find(std::string path, bool follow) const {
  path = normal(std::move(path));
  // The bound ends link cycles: "/a" to "/b" to "/a" gives null after 40 lookups, which callers
  // report as a missing file.
  for (int hops = 0; hops < 40; ++hops) {
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return nullptr;
    if (!follow || it->second.kind != EntryKind::symlink) return &it->second;
    path = normal(it->second.content);
  }
  return nullptr;
}

Result<std::vector<DirEntry>> MemoryFileSystem::list(const std::filesystem::path& dir, bool follow) const {
  std::string p = normal(dir.native());
  const Node* n = find(p, false);
  if (n != nullptr && n->kind == EntryKind::symlink && follow) {
    p = normal(n->content);
    n = find(p, true);
  }
  if (n == nullptr) return std::unexpected(Error("No such file or directory"));
  if (n->error) return std::unexpected(Error(*n->error));
  if (n->kind == EntryKind::symlink) return std::unexpected(Error("Too many levels of symbolic links"));
  if (n->kind != EntryKind::directory) return std::unexpected(Error("Not a directory"));
  std::string prefix = p == "/" ? p : p + "/";
  std::vector<DirEntry> out;
  // For "/a" the prefix is "/a/": "/a/b" is listed, "/a/b/c" is skipped as deeper, and "/ab" does
  // not match. For the root, the key "/" itself leaves an empty rest and is skipped too.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
    std::string_view rest = std::string_view(it->first).substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos) continue;
    out.push_back(DirEntry{std::string(rest), it->second.kind});
  }
  return out;
}

Result<std::string> MemoryFileSystem::read(const std::filesystem::path& file, bool follow, uint64_t max_size) const {
  const Node* n = find(file.native(), follow);
  if (n == nullptr) return std::unexpected(Error("No such file or directory"));
  if (n->error) return std::unexpected(Error(*n->error));
  if (n->kind == EntryKind::directory) return std::unexpected(Error("Is a directory"));
  if (n->kind == EntryKind::symlink) return std::unexpected(Error("Too many levels of symbolic links"));
  // The limit is inclusive: content of exactly `max_size` bytes is returned.
  if (n->content.size() > max_size) return std::unexpected(Error("File too large"));
  return n->content;
}

Result<std::unique_ptr<InputFile>> MemoryFileSystem::open(const std::filesystem::path& file) const {
  const Node* n = find(file.native(), false);
  if (n == nullptr) return std::unexpected(Error("No such file or directory"));
  if (n->error) return std::unexpected(Error(*n->error));
  if (n->kind == EntryKind::symlink) return std::unexpected(Error("Too many levels of symbolic links"));
  if (n->kind != EntryKind::file) return std::unexpected(Error("Not a regular file"));
  return std::make_unique<MemoryInputFile>(n->content);
}

std::optional<EntryKind> MemoryFileSystem::kind(const std::filesystem::path& path, bool follow) const {
  const Node* n = find(path.native(), follow);
  if (n == nullptr) return std::nullopt;
  // A planted error is not consulted, so a path that fails to read still reports its kind.
  return n->kind;
}

}  // namespace tiravelon::platform
