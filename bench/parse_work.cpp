// The survey behind the parse work budget (src/discover/code/budget.hpp): parses every source
// file of at most 2 MiB under the folders given (or those of TIRAVELON_CORPUS, as
// parse_bench.cpp reads it) under its budget, and prints one line per file on standard output:
// language, bytes, progress checks spent (each a hundred parser operations), bytes allocated,
// reads of the text, lookups and stack steps, microseconds, path; tab-separated, after a header
// line. On standard error it names every file given up past its budget (no real file should
// be) and sums up each language: the largest ratio of checks to bytes (over files of at least
// 1 KiB), the most checks of a smaller file, the file nearest the budget and the share of its
// budget it spent.
//
//   parse_work [DIR...] > work.tsv
//
// With PARSE_WORK_BARE set it parses each file under a budget that caps nothing instead (the
// work is counted, nothing is given up): run both ways under `valgrind --tool=callgrind` to
// weigh what the caps cost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "discover/code/budget.hpp"
#include "discover/code/lang.hpp"
#include "discover/code/syntax.hpp"
#include "platform/large_stack_thread.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tiravelon;
using namespace tiravelon::code;

struct Row {
  std::string path;
  Lang lang;
  size_t bytes = 0;
  uint64_t checks = 0;
  uint64_t allocated = 0;
  uint64_t reads = 0;
  uint64_t steps = 0;
  uint64_t micros = 0;
  bool parsed = false;
  bool exhausted = false;
};

std::vector<std::string> folders(int argc, char** argv) {
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) dirs.emplace_back(argv[i]);
  if (!dirs.empty()) return dirs;
  std::string repo = fs::path(__FILE__).parent_path().parent_path().string();
  const char* env = std::getenv("TIRAVELON_CORPUS");
  std::string list = env ? env
                         : "/tmp/tiravelon-corpus/node_modules:/usr/lib/python3.11:" + repo + "/examples:" +
                               repo + "/tests/fixtures";
  std::stringstream in(list);
  std::string dir;
  while (std::getline(in, dir, ':')) dirs.push_back(dir);
  return dirs;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Row> rows;
  for (const std::string& dir : folders(argc, argv)) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec || !it->is_regular_file(ec) || it->file_size(ec) > 2 * 1024 * 1024) continue;
      auto lang = language_of(it->path().string());
      if (!lang || *lang == Lang::markup) continue;
      rows.push_back(Row{it->path().string(), *lang});
    }
  }

  const bool bare = std::getenv("PARSE_WORK_BARE") != nullptr;
  std::atomic<size_t> next{0};
  {
    std::vector<platform::LargeStackThread> workers;
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned w = 0; w < n; ++w) {
      workers.emplace_back([&] {
        std::map<Lang, syntax::Parser> parsers;
        for (size_t i; (i = next.fetch_add(1)) < rows.size();) {
          Row& row = rows[i];
          std::ifstream in(row.path, std::ios::binary);
          std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          row.bytes = text.size();
          auto [it, fresh] = parsers.try_emplace(row.lang);
          if (fresh) it->second.set_language(syntax::grammar(row.lang));
          auto t0 = std::chrono::steady_clock::now();
          syntax::Attempt a;
          if (bare) {
            a = it->second.parse(text, syntax::Budget{});
          } else {
            a = it->second.parse(text, parse_budget(text.size()));
          }
          row.micros = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - t0)
                                                 .count());
          row.checks = a.checks;
          row.allocated = a.allocated;
          row.reads = a.reads;
          row.steps = a.steps;
          row.parsed = a.tree.has_value();
          row.exhausted = a.exhausted;
        }
      });
    }
  }

  std::printf("lang\tbytes\tchecks\tallocated\treads\tsteps\tmicros\tpath\n");
  struct Sum {
    size_t files = 0, bytes = 0, given_up = 0;
    double ratio = 0, share = 0;
    uint64_t small = 0;
    std::string worst, nearest;
  };
  std::map<Lang, Sum> sums;
  for (const Row& r : rows) {
    std::printf("%s\t%zu\t%llu\t%llu\t%llu\t%llu\t%llu\t%s\n", std::string(lang_name(r.lang)).c_str(), r.bytes,
                static_cast<unsigned long long>(r.checks), static_cast<unsigned long long>(r.allocated),
                static_cast<unsigned long long>(r.reads), static_cast<unsigned long long>(r.steps),
                static_cast<unsigned long long>(r.micros), r.path.c_str());
    Sum& s = sums[r.lang];
    ++s.files;
    s.bytes += r.bytes;
    if (r.exhausted) {
      ++s.given_up;
      std::fprintf(stderr, "given up past its budget: %s\n", r.path.c_str());
    }
    if (r.bytes >= 1024) {
      double ratio = static_cast<double>(r.checks) / static_cast<double>(r.bytes);
      if (ratio > s.ratio) {
        s.ratio = ratio;
        s.worst = r.path;
      }
    } else {
      s.small = std::max(s.small, r.checks);
    }
    double share = static_cast<double>(r.checks) / static_cast<double>(parse_budget(r.bytes).checks);
    if (share > s.share) {
      s.share = share;
      s.nearest = r.path;
    }
  }
  for (const auto& [lang, s] : sums) {
    std::fprintf(stderr,
                 "%-10s %6zu files %8.1f MB  %zu given up  max checks/byte %.4f (%s)  small files max %llu checks  "
                 "nearest the budget: %.2f%% (%s)\n",
                 std::string(lang_name(lang)).c_str(), s.files, static_cast<double>(s.bytes) / 1e6, s.given_up, s.ratio,
                 s.worst.c_str(), static_cast<unsigned long long>(s.small), 100 * s.share, s.nearest.c_str());
  }
  return 0;
}
