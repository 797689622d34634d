// The whole-scan yardsticks over one large tree, with the scan's own file list (same repository
// search, walker, filters and size limit):
//
//   mixed_scan parse DIR [REPEATS]   bare tree-sitter parse of the files the scan parses, all
//                                    languages together and then each alone, next to the parse
//                                    phase (facts, smells, flows, cache fill) of the same files
//   mixed_scan bare DIR              the bare parse of all those files once: "bare WALL CPU"
//   mixed_scan walk DIR [REPEATS]    the repository search and the walk before the parse, apart
//                                    and in one pass
//   mixed_scan rescan DIR            two whole scans in one process, as the local server and the
//                                    tool server run them: cold, then over the warm parse cache
//   mixed_scan edit DIR FILE [N]     the local server's first map of DIR, then N (100) one-line
//                                    edits of FILE in a row, each followed by the server's refresh
//                                    (the watcher's quiet time apart), timed until the new map is
//                                    served; FILE is restored at the end
//
// Threads and the order of the files are those of the parse phase (the processors the process may run on, at
// most 16). Times are wall and CPU (every thread of the process) in milliseconds; with REPEATS,
// bare loop and phase alternate and the medians are printed.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bare_parse.hpp"
#include "surface/serve/driven.hpp"
#include "surface/serve/refresh.hpp"
#include "surface/serve/scan.hpp"
#include "discover/code/parse.hpp"
#include "discover/code/syntax.hpp"
#include "discover/repos.hpp"
#include "discover/scan.hpp"
#include "discover/walk.hpp"
#include "platform/system.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tiravelon;
using namespace tiravelon::code;

double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
         (static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3);
}

struct Timing {
  double wall = 0, cpu = 0;
};

template <class F>
Timing timed(F&& f) {
  double c0 = cpu_ms();
  auto t0 = std::chrono::steady_clock::now();
  f();
  auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu_ms() - c0};
}

Timing median(std::vector<Timing> runs) {
  auto mid = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::vector<double> w, c;
  for (const Timing& t : runs) {
    w.push_back(t.wall);
    c.push_back(t.cpu);
  }
  return {mid(w), mid(c)};
}

unsigned workers() { return worker_count(platform::processor_count()); }

// The parse phase's order and threads; each file parsed whole under a budget that caps nothing,
// nothing kept.
void bare_parse(const std::vector<Input>& inputs) {
  bench_support::bare_parse_loop(inputs, select_languages(inputs), workers(),
                                 [](syntax::Parser& parser, const Input& in) {
                                   if (!parser.parse(in.text, syntax::Budget{}).tree) {
                                     std::fprintf(stderr, "mixed_scan: no tree for %.*s\n",
                                                  int(in.path.size()), in.path.data());
                                   }
                                 });
}

void phase(const std::vector<Input>& inputs) {
  ParseCache cache;
  Parsed parsed = parse_phase(inputs, {}, ParseOptions{workers(), &cache, nullptr});
  if (parsed.facts.size() > inputs.size()) std::abort();
}

std::string family(Lang lang) {
  switch (lang) {
    case Lang::typescript:
    case Lang::tsx:
    case Lang::javascript:
      return "JavaScript/TypeScript";
    default:
      return std::string(lang_name(lang));
  }
}

// The scan's own walk of the tree.
discover::FileWalk walk(const fs::path& root) {
  std::vector<discover::Repo> repos = discover::find_repos(root, root.filename().string(), {});
  auto walked = discover::walk_files(root, repos, discover::WalkObserver{});
  if (!walked) {
    std::fprintf(stderr, "mixed_scan: %s\n", walked.error().message().c_str());
    std::exit(1);
  }
  return std::move(*walked);
}

int parse_mode(const fs::path& root, int repeats, bool bare_only) {
  auto walked = std::optional<discover::FileWalk>(walk(root));
  // The parse phase's inputs as the scan builds them; markup files are read as text, never parsed.
  std::map<std::string, std::vector<Input>> groups;
  std::vector<Input> all;
  for (const discover::FileRecord& f : walked->records) {
    Input in{f.path, f.text ? std::string_view(*f.text) : std::string_view(), f.hash, f.repo};
    auto lang = language_of(f.path);
    if (!lang || *lang == Lang::markup) continue;
    all.push_back(in);
    groups[family(*lang)].push_back(in);
  }
  if (bare_only) {
    Timing t = timed([&] { bare_parse(all); });
    std::printf("bare %.0f %.0f\n", t.wall, t.cpu);
    return 0;
  }
  std::printf("tree %s: %zu files walked (%.1f MB), %zu parsed, %u workers\n", root.c_str(),
              walked->records.size(), static_cast<double>(walked->bytes) / 1e6, all.size(), workers());
  std::printf("%-24s %7s %8s %10s %10s %10s %10s %6s %6s\n", "files", "count", "MB", "bare_wall", "bare_cpu",
              "phase_wall", "phase_cpu", "wall_x", "cpu_x");
  auto row = [&](const std::string& name, const std::vector<Input>& inputs) {
    size_t bytes = 0;
    for (const Input& in : inputs) bytes += in.text.size();
    std::vector<Timing> bare, ph;
    for (int r = 0; r < repeats; ++r) {
      bare.push_back(timed([&] { bare_parse(inputs); }));
      ph.push_back(timed([&] { phase(inputs); }));
    }
    Timing b = median(bare), p = median(ph);
    std::printf("%-24s %7zu %8.1f %10.0f %10.0f %10.0f %10.0f %6.2f %6.2f\n", name.c_str(), inputs.size(),
                static_cast<double>(bytes) / 1e6, b.wall, b.cpu, p.wall, p.cpu, p.wall / b.wall, p.cpu / b.cpu);
    std::fflush(stdout);
  };
  row("all", all);
  for (const auto& [name, inputs] : groups) row(name, inputs);
  return 0;
}

// The scan's steps before the parse: the repository search, then the walk (listing, filters,
// reading, hashing), medians of `repeats`.
int walk_mode(const fs::path& root, int repeats) {
  std::vector<Timing> search, files, both;
  for (int r = 0; r < repeats; ++r) {
    std::vector<discover::Repo> repos;
    search.push_back(timed([&] { repos = discover::find_repos(root, root.filename().string(), {}); }));
    files.push_back(timed([&] {
      if (!discover::walk_files(root, repos, discover::WalkObserver{})) std::exit(1);
    }));
    both.push_back(timed([&] {
      if (!discover::walk_tree(root, root.filename().string(), discover::WalkObserver{})) std::exit(1);
    }));
  }
  Timing a = median(search), b = median(files), c = median(both);
  std::printf("repository search %.0f ms (cpu %.0f), walk %.0f ms (cpu %.0f); both in one pass %.0f ms (cpu %.0f)\n",
              a.wall, a.cpu, b.wall, b.cpu, c.wall, c.cpu);
  return 0;
}

int rescan_mode(const fs::path& root) {
  Timing cold, warm;
  size_t nodes = 0;
  bool same = false;
  std::string first;
  Timing text;
  cold = timed([&] {
    auto scan = discover::discover(root);
    if (!scan) std::exit(1);
    text = timed([&] { first = scan->graph.to_json(); });
    nodes = scan->graph.nodes.size();
  });
  warm = timed([&] {
    auto scan = discover::discover(root);
    if (!scan) std::exit(1);
    same = scan->graph.to_json() == first;
  });
  std::printf("cold scan %.0f ms (cpu %.0f; map text %.0f ms), rescan %.0f ms (cpu %.0f): %.1f x faster; %zu nodes; maps %s\n",
              cold.wall, cold.cpu, text.wall, warm.wall, warm.cpu, cold.wall / warm.wall, nodes,
              same ? "identical" : "DIFFERENT");
  return same ? 0 : 1;
}

// Resident memory of the process now, in MiB.
double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The server's first map (what `serve` does before it listens), then `count` edits of `file`, each
// one line at its top that the next edit rewrites, and the refresh the watcher would run. The
// file's own bytes are put back at the end.
int edit_mode(const fs::path& root, const fs::path& file, int count) {
  const std::string original = read_file(file);
  if (original.empty()) {
    std::fprintf(stderr, "mixed_scan: %s is empty or unreadable\n", file.c_str());
    return 2;
  }
  serve::Handle state = serve::make_state();
  Timing first = timed([&] {
    auto scanned = serve::rescan_observed(root, discover::Observer::silent());
    if (!scanned) std::exit(1);
    auto guard = state->lock();
    serve::install_map(*guard, root, std::move(scanned->loaded), 1, nullptr);
  });
  Timing first_guide = timed([&] {
    if (auto analysis = state->lock()->analysis) static_cast<void>(analysis->get());
  });
  std::printf("first map %.0f ms (cpu %.0f), guide ready %.0f ms later, resident %.0f MiB\n", first.wall, first.cpu,
              first_guide.wall, resident_mib());
  std::fflush(stdout);

  const std::string comment = file.extension() == ".py" ? "# " : "// ";
  std::vector<double> walls, residents;
  uint64_t changed = 0;
  for (int i = 1; i <= count; ++i) {
    write_file(file, comment + "edit " + std::to_string(i) + "\n" + original);
    const uint64_t before = state->lock()->graph_version;
    // The edit is shown once the new map is installed: a thread notes when, while the refresh
    // goes on to free the map it replaced.
    std::atomic<bool> over{false};
    double served = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread note([&] {
      auto guard = state->lock();
      while (guard->graph_version == before && !over.load()) {
        guard.wait_for_change(serve::watched(*guard), std::chrono::milliseconds(20));
      }
      served = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    Timing t = timed([&] { serve::refresh(state, root, {}, 1, "edit"); });
    over.store(true);
    note.join();
    if (state->lock()->graph_version != before) ++changed;
    t.wall = std::min(t.wall, served);
    walls.push_back(t.wall);
    // The reading guide of the new map is made after it is served, on a thread of its own: it is
    // let finish, as between a person's edits, so that it does not share the next edit's time.
    Timing guide = timed([&] {
      if (auto analysis = state->lock()->analysis) static_cast<void>(analysis->get());
    });
    residents.push_back(resident_mib());
    if (i <= 5 || i % 10 == 0) {
      std::printf("edit %d: %.0f ms (cpu %.0f), guide ready %.0f ms later, resident %.0f MiB\n", i, t.wall, t.cpu,
                  guide.wall, residents.back());
      std::fflush(stdout);
    }
  }
  write_file(file, original);
  const size_t ten = std::min<size_t>(10, walls.size());
  std::vector<double> head(walls.begin(), walls.begin() + static_cast<long>(ten));
  std::vector<double> tail(walls.end() - static_cast<long>(ten), walls.end());
  std::printf("edits %d (%llu changed the map): median %.0f ms = %.3f x the first map; first ten %.0f ms, last ten "
              "%.0f ms (medians); resident after the first ten %.0f MiB, after the last %.0f MiB\n",
              count, static_cast<unsigned long long>(changed), median_of(walls), median_of(walls) / first.wall,
              median_of(head), median_of(tail), residents[ten - 1],
              residents.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mixed_scan parse|bare|walk|rescan DIR [REPEATS] | edit DIR FILE [EDITS]\n");
    return 2;
  }
  std::error_code ec;
  fs::path root = fs::canonical(argv[2], ec);
  if (ec) {
    std::fprintf(stderr, "mixed_scan: %s: %s\n", argv[2], ec.message().c_str());
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "parse") return parse_mode(root, argc > 3 ? std::max(1, std::atoi(argv[3])) : 1, false);
  if (mode == "bare") return parse_mode(root, 1, true);
  if (mode == "rescan") return rescan_mode(root);
  if (mode == "edit" && argc > 3) {
    return edit_mode(root, fs::path(argv[3]), argc > 4 ? std::max(1, std::atoi(argv[4])) : 100);
  }
  if (mode == "walk") return walk_mode(root, argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
  std::fprintf(stderr, "usage: mixed_scan parse|bare|walk|rescan DIR [REPEATS] | edit DIR FILE [EDITS]\n");
  return 2;
}
