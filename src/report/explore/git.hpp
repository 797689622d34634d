#pragma once
// The few reads of a Git repository that history and past revisions need, over libgit2: handles
// that free themselves, the library's last error as an `Error`, and a commit walk that also
// reads shallow clones. Private to this folder.

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::explore::git {

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};

using Repository = std::unique_ptr<git_repository, Freer<git_repository, git_repository_free>>;
using Reference = std::unique_ptr<git_reference, Freer<git_reference, git_reference_free>>;
using ReferenceIterator =
    std::unique_ptr<git_reference_iterator, Freer<git_reference_iterator, git_reference_iterator_free>>;
using Object = std::unique_ptr<git_object, Freer<git_object, git_object_free>>;
using Commit = std::unique_ptr<git_commit, Freer<git_commit, git_commit_free>>;
using Tree = std::unique_ptr<git_tree, Freer<git_tree, git_tree_free>>;
using Blob = std::unique_ptr<git_blob, Freer<git_blob, git_blob_free>>;
using TreeEntry = std::unique_ptr<git_tree_entry, Freer<git_tree_entry, git_tree_entry_free>>;
using Odb = std::unique_ptr<git_odb, Freer<git_odb, git_odb_free>>;

/// The library's message for the failed call that returned `code`.
Error last_error(int code);

/// A repository opened for a folder, and where that folder lies in the repository's trees.
struct Opened {
  Repository repo;
  std::string folder;  ///< below the working tree's root, '/'-separated; empty for the root itself
};

/// Opens the repository that holds `folder` as Git finds it: the folder itself, else the nearest
/// folder above it with a Git folder of its own, never across into another file system. A
/// folder that lies in no working tree (a bare repository, the inside of a Git folder) opens only
/// as a repository of its own. The library is set up on first use. Every repository is opened
/// here, and every file the library reads as it opens one (".git" files on the way, "commondir",
/// HEAD, a worktree's "gitdir", the config with every file it includes, conditionally or not, and
/// the alternates of the object store, as deep as the library goes) is first read through the
/// bounded reader: a giant, a pipe or a device there is refused with the reader's reason, naming
/// the file. The folder's own repository is read whoever owns it, since nothing of it is ever
/// run; but a "gitdir:" pointer leads only to a Git folder of the pointer's owner or of the user
/// running the program, or one declared in "safe.directory". A repository found above the folder
/// is taken only where Git would take it (its working tree, Git folder and pointer owned by the
/// user running the program, or declared in "safe.directory"), and its owner is known before any
/// of its files is read; else the search stops with an error naming it. An open that the library
/// does not end within seconds (a file swapped behind the checks) fails alone.
Result<Opened> open(const std::filesystem::path& folder);

/// The commit `id` names, or null when it is absent or not a commit.
Commit find_commit(git_repository* repo, const git_oid& id);

/// The full hexadecimal form of an id.
std::string hex(const git_oid& id);

/// The commit HEAD leads to, or nothing (unborn branch, unreadable HEAD).
std::optional<git_oid> head_commit(git_repository* repo);

/// The reader's short form of a full reference name: without "refs/heads/", "refs/tags/",
/// "refs/remotes/" or, failing those, "refs/"; the name itself otherwise.
std::string shorthand(std::string_view full_name);

/// The committer's time of a commit, in seconds since the Unix epoch.
int64_t commit_time(const git_commit* commit);

}  // namespace tiravelon::explore::git
