#pragma once
// Ignore files in Git's syntax (".gitignore", ".ignore", "info/exclude") and their precedence.
//
// Matching follows Git's wildmatch rules byte for byte: "!" negates, a '/' at the start or in the
// middle anchors a pattern to the folder of its file, "**" forms cross folders, a trailing '/'
// matches folders only, '\' escapes, "[a-z]", "[!x]", "[^x]" and "[[:alpha:]]" classes, trailing
// spaces dropped unless escaped, '#' comments. Within one file the last matching line wins.
//
// Across files (ripgrep's order): a ".ignore" match anywhere wins over any ".gitignore" match,
// which wins over "info/exclude"; within each kind the deepest folder's file wins. ".gitignore"
// and "info/exclude" files stop applying above the first folder that holds a ".git" entry (the
// root of the working copy); ".ignore" files apply at every level.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon::platform {

/// Git's wildmatch: whether `text` matches `pattern`. With `pathname`, '*', '?' and classes do
/// not match '/', and "**" between slashes matches any number of folders.
bool wildmatch(std::string_view pattern, std::string_view text, bool pathname);

/// What the lines of ignore files say about a path.
enum class Verdict { none, ignore, keep };

/// The parsed lines of one ignore file, matched against paths relative to its folder.
class IgnoreFile {
 public:
  /// Parses the text of an ignore file (a UTF-8 byte-order mark and carriage returns before line
  /// feeds are dropped).
  static IgnoreFile parse(std::string_view text);

  /// The verdict of the last line matching `path` ('/'-separated, relative to the file's
  /// folder, no leading or trailing '/'); `is_dir` tells whether the path is a folder.
  Verdict match(std::string_view path, bool is_dir) const;
  /// Whether the file has no pattern at all.
  bool empty() const { return patterns_.empty(); }

 private:
  struct Pattern {
    std::string text;      ///< without "!" and the trailing '/'
    size_t literal = 0;    ///< length of the leading part without wildcard characters
    bool negated = false;  ///< "!" line: a match keeps the path
    bool dir_only = false; ///< trailing '/': matches folders only
    bool basename = false; ///< no '/' but a trailing one: matched against the last component
  };
  std::vector<Pattern> patterns_;
};

/// The ignore files of one folder, linked to those of the folder above it.
struct IgnoreLevel {
  std::string base;        ///< the folder's absolute path followed by '/'
  IgnoreFile dot_ignore;   ///< its ".ignore"
  IgnoreFile gitignore;    ///< its ".gitignore"
  IgnoreFile exclude;      ///< "info/exclude" of its Git folder, when it holds ".git"
  bool has_git = false;    ///< it holds a ".git" entry (folder, file or link)
  std::shared_ptr<const IgnoreLevel> parent;
};

/// Whether the entry at absolute `path` is ignored by `level` and the levels above it; every
/// level's `base` must be a prefix of `path`. A null level ignores nothing.
bool is_ignored(const IgnoreLevel* level, std::string_view path, bool is_dir);

}  // namespace tiravelon::platform
