#pragma once
// Helpers of the import-resolution tests: a tree of in-memory files (several repositories
// allowed), resolved the way a scan resolves it, and one-line descriptions of the results.

#include <fmt/format.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "discover/code/extract.hpp"
#include "discover/code/parse.hpp"

namespace tiravelon::code::testing {

/// Owned files of a target and the `Input` views over them, in insertion order.
struct Tree {
  struct File {
    uint64_t repo;
    std::string path, text;
  };
  std::deque<File> files;
  std::deque<std::string> workspace_texts;
  std::vector<Workspace> workspaces;

  Tree() = default;
  /// Files of repository 0 as (path, text) pairs.
  Tree(std::initializer_list<std::pair<std::string, std::string>> list) {
    for (const auto& [path, text] : list) add(path, text);
  }
  Tree& add(std::string path, std::string text = {}, uint64_t repo = 0) {
    files.push_back(File{repo, std::move(path), std::move(text)});
    return *this;
  }
  Tree& workspace(std::string dir, std::string name, uint64_t repo = 0) {
    workspace_texts.push_back(std::move(dir));
    const std::string& d = workspace_texts.back();
    workspace_texts.push_back(std::move(name));
    workspaces.push_back(Workspace{d, workspace_texts.back(), repo});
    return *this;
  }
  std::vector<Input> inputs() const {
    std::vector<Input> out;
    for (const File& f : files) out.push_back(Input{f.path, f.text, {}, f.repo});
    return out;
  }
};

/// What resolution gave for a tree, described with paths instead of file indices.
struct Resolution {
  /// "from -> to rule line:column", in record order ("-" for no rule).
  std::vector<std::string> imports;
  /// "path: name" per external name of a file, in file order.
  std::vector<std::string> externals;
  /// "repo:name" per unresolved bare name.
  std::vector<std::string> imported_names;
};

/// Parses and resolves every file of `tree` as a scan does, with a cache of its own.
inline Resolution resolve(const Tree& tree) {
  std::vector<Input> inputs = tree.inputs();
  ParseCache cache;
  Options options;
  options.processors = 1;
  options.cache = &cache;
  Output out = extract_with(inputs, tree.workspaces, Hooks{}, options);
  Resolution r;
  for (const Import& i : out.imports) {
    r.imports.push_back(fmt::format("{} -> {} {} {}:{}", inputs[i.from].path, inputs[i.to].path,
                                    i.rule ? *i.rule : std::string_view("-"), i.line, i.column));
  }
  for (const auto& [file, names] : out.externals) {
    for (const std::string& n : names) r.externals.push_back(fmt::format("{}: {}", inputs[file].path, n));
  }
  for (const auto& [repo, name] : out.imported_names) r.imported_names.push_back(fmt::format("{}:{}", repo, name));
  return r;
}

/// Only the import records of `resolve(tree)`.
inline std::vector<std::string> imports_of(const Tree& tree) { return resolve(tree).imports; }

}  // namespace tiravelon::code::testing
