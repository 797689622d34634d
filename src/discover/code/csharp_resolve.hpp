#pragma once
// C# name resolution: the name occurrences of every C# file become links to the files that
// declare the named types, within the visibility that project files give (a project sees its own
// files and those of the projects it references), and a MediatR message type's file is linked to
// each handler of that message. Also the C# phase of import resolution, which feeds it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/code/csharp_summary.hpp"

namespace tiravelon::code {
struct Context;
}

namespace tiravelon::csharp {

/// One C# file handed to `resolve`; its position in the list is its entry index.
struct FileEntry {
  std::string_view path;  ///< as the scan gives it, '/' separators
  size_t file = 0;        ///< file index in the scan; links carry it
  uint64_t repo = 0;      ///< repository index
  const Summary* summary = nullptr;
};

/// One C# project file.
struct Project {
  std::vector<std::string> references;  ///< ProjectReference targets joined to `dir`
  std::vector<std::string> compile;     ///< explicit Compile items without '*', joined to `dir`
  std::vector<std::string> usings;      ///< namespaces every file of the project imports
  std::string_view dir;                 ///< the project file's folder, borrowed from its path
  friend bool operator==(const Project&, const Project&) = default;
};

/// Project files by (repository index, path).
using Projects = std::map<std::pair<uint64_t, std::string_view>, Project>;

/// One link found by `resolve`.
struct Found {
  size_t from = 0;
  size_t to = 0;
  /// Name lookup: the name's offset in `from` (0 for a link made by a using directive).
  /// MediatR: the message type's offset in `to`, the handler's file.
  uint32_t offset = 0;
  bool mediatr = false;
  friend bool operator==(const Found&, const Found&) = default;
};

/// The project of the file at `path` with the project-file text `text`.
Project project(std::string_view path, std::string_view text);

/// Every link between the C# files `files` that the projects allow, each (from, to) pair once per
/// kind with the offset of its first occurrence, sorted by (from, offset, to). Files outside
/// every project, and all files when there is no project, get no link. Never fails.
std::vector<Found> resolve(std::span<const FileEntry> files, const Projects& projects);

}  // namespace tiravelon::csharp

namespace tiravelon::code {

/// The C# phase: the summaries of the C# files `files` (file indexes, ascending) and the
/// ".csproj" inputs go through name resolution, whose links become imports with the rules
/// "csharp.name-lookup@1" and "csharp.mediatr-dispatch@1".
void csharp_imports(Context& ctx, std::span<const size_t> files);

}  // namespace tiravelon::code
