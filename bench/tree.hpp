#pragma once
// The files of a dependency tree as a scan would hand them to an extractor, for the benchmarks
// that time one extractor against a whole scan of that tree.
//
// Tree: TIRAVELON_BENCH_TREE, by default /tmp/tiravelon-bench/node_modules (see walk_bench.sh).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::bench_support {

/// Paths relative to the tree's root, their texts, and extractor inputs viewing both.
struct Tree {
  std::vector<std::string> paths, texts;
  std::vector<endpoints::Input> inputs;
  size_t bytes = 0;
};

/// Every file of at most 2 MiB (the largest text a scan loads) under the tree whose relative
/// path `keep` accepts.
template <class Keep>
Tree load_tree(Keep keep) {
  namespace fs = std::filesystem;
  Tree t;
  const char* env = std::getenv("TIRAVELON_BENCH_TREE");
  fs::path root = env ? env : "/tmp/tiravelon-bench/node_modules";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec) || it->file_size(ec) > 2 * 1024 * 1024) continue;
    std::string rel = fs::relative(it->path(), root, ec).generic_string();
    if (!keep(rel)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    t.bytes += text.size();
    t.paths.push_back(std::move(rel));
    t.texts.push_back(std::move(text));
  }
  for (size_t i = 0; i < t.paths.size(); ++i) t.inputs.push_back({t.paths[i], t.texts[i]});
  return t;
}

}  // namespace tiravelon::bench_support
