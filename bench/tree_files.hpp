#pragma once
// The files of the benchmark tree, loaded once per benchmark program.
//
// Tree: TIRAVELON_BENCH_TREE, by default /tmp/tiravelon-bench/node_modules (see walk_bench.sh).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tiravelon::bench {

/// Paths (relative to the tree, '/' separators) and texts of the regular files of at most 2 MiB
/// (the largest text a scan loads) that `keep` accepts for their relative path.
struct TreeFiles {
  std::vector<std::string> paths, texts;
  size_t bytes = 0;
};

inline TreeFiles load_tree(const std::function<bool(const std::string&)>& keep) {
  namespace fs = std::filesystem;
  TreeFiles t;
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
  return t;
}

}  // namespace tiravelon::bench
