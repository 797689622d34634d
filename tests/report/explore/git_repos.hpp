#pragma once
// Throwaway Git repositories for the history and revision tests, made with libgit2 itself: files,
// commits at fixed times, branches, tags, remote refs, packed refs, a detached or unborn HEAD,
// depth-1 copies with their shallow file, and raw trees that no Git command would write.

#include <git2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tiravelon::explore::testing {

/// Fails the test on a libgit2 error.
inline void check(int code) {
  const git_error* e = code < 0 ? git_error_last() : nullptr;
  ASSERT_GE(code, 0) << (e != nullptr ? e->message : "");
}

/// Mode of a plain file in a tree.
inline constexpr uint32_t FILE_MODE = 0100644;

/// One entry of a raw tree: mode, name (any bytes) and object.
struct RawEntry {
  uint32_t mode;
  std::string name;
  git_oid id;
};

class TestRepo {
 public:
  /// A new repository in `dir` whose HEAD names the unborn branch `head`.
  explicit TestRepo(const std::filesystem::path& dir, const char* head = "main") : dir_(dir) {
    git_libgit2_init();
    git_repository_init_options opts = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    opts.flags = GIT_REPOSITORY_INIT_MKPATH;
    opts.initial_head = head;
    check(git_repository_init_ext(&repo_, dir.c_str(), &opts));
  }
  TestRepo(const TestRepo&) = delete;
  TestRepo& operator=(const TestRepo&) = delete;
  ~TestRepo() {
    git_repository_free(repo_);
    git_libgit2_shutdown();
  }

  git_repository* get() const { return repo_; }
  const std::filesystem::path& dir() const { return dir_; }

  git_oid blob(std::string_view bytes) {
    git_oid id{};
    check(git_blob_create_from_buffer(&id, repo_, bytes.data(), bytes.size()));
    return id;
  }

  /// The tree of `files` (path → content, '/'-separated paths).
  git_oid tree(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::map<std::string, std::string>> folders;
    git_treebuilder* b = nullptr;
    check(git_treebuilder_new(&b, repo_, nullptr));
    for (const auto& [path, content] : files) {
      size_t slash = path.find('/');
      if (slash == std::string::npos) {
        git_oid id = blob(content);
        check(git_treebuilder_insert(nullptr, b, path.c_str(), &id, GIT_FILEMODE_BLOB));
      } else {
        folders[path.substr(0, slash)][path.substr(slash + 1)] = content;
      }
    }
    for (const auto& [name, inner] : folders) {
      git_oid id = tree(inner);
      check(git_treebuilder_insert(nullptr, b, name.c_str(), &id, GIT_FILEMODE_TREE));
    }
    git_oid id{};
    check(git_treebuilder_write(&id, b));
    git_treebuilder_free(b);
    return id;
  }

  /// A tree written byte for byte, names unchecked.
  git_oid raw_tree(const std::vector<RawEntry>& entries) {
    std::string bytes;
    for (const RawEntry& e : entries) {
      bytes += fmt_mode(e.mode) + " " + e.name;
      bytes += '\0';
      bytes.append(reinterpret_cast<const char*>(e.id.id), GIT_OID_RAWSZ);
    }
    git_odb* odb = nullptr;
    check(git_repository_odb(&odb, repo_));
    git_oid id{};
    check(git_odb_write(&id, odb, bytes.data(), bytes.size(), GIT_OBJECT_TREE));
    git_odb_free(odb);
    return id;
  }

  /// A commit of `tree` at `time` (committer and author alike) with `parents`, moving `ref`
  /// (none when null).
  git_oid commit_tree(const git_oid& tree_id, std::string_view message, int64_t time,
                      const std::vector<git_oid>& parents = {}, const char* ref = "HEAD",
                      const char* author = "Ada") {
    git_signature* sig = nullptr;
    check(git_signature_new(&sig, author, "ada@example.org", time, 0));
    git_tree* t = nullptr;
    check(git_tree_lookup(&t, repo_, &tree_id));
    std::vector<git_commit*> ps;
    for (const git_oid& p : parents) {
      git_commit* c = nullptr;
      check(git_commit_lookup(&c, repo_, &p));
      ps.push_back(c);
    }
    git_oid id{};
    const std::string msg(message);
    check(git_commit_create(&id, repo_, ref, sig, sig, nullptr, msg.c_str(), t, ps.size(),
                            const_cast<const git_commit**>(ps.data())));
    for (git_commit* c : ps) git_commit_free(c);
    git_tree_free(t);
    git_signature_free(sig);
    return id;
  }

  git_oid commit(const std::map<std::string, std::string>& files, std::string_view message, int64_t time,
                 const std::vector<git_oid>& parents = {}, const char* ref = "HEAD") {
    return commit_tree(tree(files), message, time, parents, ref);
  }

  /// A direct reference `name` (full name) at `id`, replacing any.
  void ref(const char* name, const git_oid& id) {
    git_reference* r = nullptr;
    check(git_reference_create(&r, repo_, name, &id, 1, nullptr));
    git_reference_free(r);
  }
  /// A symbolic reference `name` to `target`.
  void symbolic(const char* name, const char* target) {
    git_reference* r = nullptr;
    check(git_reference_symbolic_create(&r, repo_, name, target, 1, nullptr));
    git_reference_free(r);
  }
  /// An annotated tag `name` on `id`.
  void annotated_tag(const char* name, const git_oid& id, int64_t time) {
    git_object* target = nullptr;
    check(git_object_lookup(&target, repo_, &id, GIT_OBJECT_COMMIT));
    git_signature* sig = nullptr;
    check(git_signature_new(&sig, "Ada", "ada@example.org", time, 0));
    git_oid tag{};
    check(git_tag_create(&tag, repo_, name, target, sig, "release", 0));
    git_signature_free(sig);
    git_object_free(target);
  }
  /// Moves every loose reference into "packed-refs".
  void pack_refs() {
    git_refdb* db = nullptr;
    check(git_repository_refdb(&db, repo_));
    check(git_refdb_compress(db));
    git_refdb_free(db);
  }
  void detach(const git_oid& id) { check(git_repository_set_head_detached(repo_, &id)); }

  /// Copies the objects `ids` into `to` (another repository).
  void copy_objects(TestRepo& to, const std::vector<git_oid>& ids) {
    git_odb* from_odb = nullptr;
    git_odb* to_odb = nullptr;
    check(git_repository_odb(&from_odb, repo_));
    check(git_repository_odb(&to_odb, to.repo_));
    for (const git_oid& id : ids) {
      git_odb_object* o = nullptr;
      check(git_odb_read(&o, from_odb, &id));
      git_oid written{};
      check(git_odb_write(&written, to_odb, git_odb_object_data(o), git_odb_object_size(o), git_odb_object_type(o)));
      git_odb_object_free(o);
    }
    git_odb_free(to_odb);
    git_odb_free(from_odb);
  }

  /// Every object that the tree of commit `id` holds, the tree itself included.
  std::vector<git_oid> tree_objects(const git_oid& commit_id) {
    git_commit* c = nullptr;
    check(git_commit_lookup(&c, repo_, &commit_id));
    std::vector<git_oid> out{*git_commit_tree_id(c)};
    git_commit_free(c);
    for (size_t i = 0; i < out.size(); ++i) {
      git_object* o = nullptr;
      check(git_object_lookup(&o, repo_, &out[i], GIT_OBJECT_ANY));
      if (git_object_type(o) == GIT_OBJECT_TREE) {
        auto* t = reinterpret_cast<git_tree*>(o);
        for (size_t k = 0; k < git_tree_entrycount(t); ++k) out.push_back(*git_tree_entry_id(git_tree_entry_byindex(t, k)));
      }
      git_object_free(o);
    }
    return out;
  }

  /// Makes `to` a depth-1 clone of this repository at `tip` on branch `branch`: the commit, its
  /// tree and a shallow file naming it.
  void shallow_copy(TestRepo& to, const git_oid& tip, const char* branch = "refs/heads/main") {
    std::vector<git_oid> ids{tip};
    for (const git_oid& id : tree_objects(tip)) ids.push_back(id);
    copy_objects(to, ids);
    to.ref(branch, tip);
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &tip);
    std::ofstream(std::filesystem::path(git_repository_path(to.repo_)) / "shallow") << hex << "\n";
  }

  /// Writes `files` into the working tree.
  void work(const std::map<std::string, std::string>& files) const {
    for (const auto& [path, content] : files) {
      std::filesystem::path p = dir_ / path;
      std::filesystem::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << content;
    }
  }

 private:
  static std::string fmt_mode(uint32_t mode) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%o", mode);
    return buf;
  }

  std::filesystem::path dir_;
  git_repository* repo_ = nullptr;
};

/// A repository in `dir`/full with two commits on main (times 100 and 200), and its depth-1
/// clone in `dir`/shallow.
struct ShallowPair {
  explicit ShallowPair(const std::filesystem::path& dir) : full(dir / "full"), shallow(dir / "shallow") {
    full.shallow_copy(shallow, two);
  }
  TestRepo full;
  git_oid one = full.commit({{"f", "1"}}, "one", 100);
  git_oid two = full.commit({{"f", "2"}}, "two", 200, {one});
  TestRepo shallow;
};

/// The full hexadecimal id.
inline std::string hex(const git_oid& id) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, &id);
  return buf;
}

}  // namespace tiravelon::explore::testing
