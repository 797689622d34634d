#pragma once
// Safe writing: replacing a file whole through a temporary file and a rename, creating a file
// only where no name exists yet, refusing a folder that is a symbolic link, and clearing away the
// temporary files of writers that died. None of them follows a link, so a checkout cannot steer
// a write outside itself with a planted link.
//
// A writer holds an advisory lock (flock) on its temporary file from its creation until the
// rename; whoever finds such a file unlocked knows that its writer is gone.

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::platform {

/// Fails with "refus d'écrire à travers un lien symbolique : {path}" when `path` itself is a
/// symbolic link (dangling or not); succeeds when it is anything else or absent.
Result<void> refuse_link(const std::filesystem::path& path);

/// Creates the file `path` holding `bytes`, only when no entry of that name exists (a link, even
/// dangling, counts as one and is never followed). Returns false, writing nothing, when one
/// exists. A failed write removes the new file again; the error carries the system's message.
Result<bool> create_new_file(const std::filesystem::path& path, std::string_view bytes);

/// What `replace_file` does with an existing target that is not a regular file, a folder or a
/// link: a pipe, a device, a socket.
enum class SpecialTarget {
  write_into,  ///< write the bytes into it (/dev/null, /dev/stdout, a pipe someone reads)
  refuse,      ///< fail with "la cible n'est pas un fichier ordinaire : {target}", never opening it
};

/// Who may read the file that `replace_file` leaves.
enum class Readers {
  anyone,  ///< 0666 less what the umask takes away, as any new file
  owner,   ///< 0600: the user alone, whatever the umask and whatever mode the former file had
};

/// Replaces the file `target` with `bytes`, all or nothing: the bytes go to a new file created
/// exclusively (never through an existing name or a link) in the target's folder, named
/// ".{target name}.tmp-" and six letters or digits, with the mode `readers` says, locked while
/// it is written, flushed to the disk, and that file is renamed over the target. Refuses when
/// `target` is a symbolic link or a folder; any other special file is handled as `special` says.
/// On failure the target is left as it was and the temporary file is removed.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes,
                          SpecialTarget special = SpecialTarget::write_into, Readers readers = Readers::anyone);

/// A content made in consecutive pieces: `make(put)` hands them to `put` in order and stops once
/// `put` returns false (the write failed).
using Pieces = std::function<void(const std::function<bool(std::string_view)>& put)>;

/// `replace_file` with a content that is written piece by piece as `content` makes it.
Result<void> replace_file(const std::filesystem::path& target, const Pieces& content,
                          SpecialTarget special = SpecialTarget::write_into, Readers readers = Readers::anyone);

/// Removes, in the folder of `target`, the temporary files that `replace_file` calls for that
/// target left behind when their process was killed: the regular files of its naming pattern
/// that no live writer holds locked. Anything else (a file being written, a link, a pipe, a
/// file that cannot be opened) stays. Never fails; never blocks on a writer.
void remove_stale_temporaries(const std::filesystem::path& target);

}  // namespace tiravelon::platform
