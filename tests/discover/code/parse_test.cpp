// The parse phase: chunking over workers, progress, the content-keyed cache across scans,
// cancellation and the timing line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "core/hash.hpp"
#include "discover/code/parse.hpp"

namespace tiravelon::code {
namespace {

/// Owned texts and the `Input` views over them.
struct Files {
  std::vector<std::string> paths, texts, hashes;
  std::vector<Input> inputs;

  void add(std::string path, std::string text, std::string hash = {}) {
    paths.push_back(std::move(path));
    texts.push_back(std::move(text));
    hashes.push_back(std::move(hash));
  }
  std::span<const Input> view() {
    inputs.clear();
    for (size_t i = 0; i < paths.size(); ++i) inputs.push_back(Input{paths[i], texts[i], hashes[i], 0});
    return inputs;
  }
};

/// `n` distinct Python files, each importing its own module.
Files python_files(size_t n, std::string_view tag = "m") {
  Files f;
  for (size_t i = 0; i < n; ++i) f.add(fmt::format("p{}.py", i), fmt::format("import {}{}\n", tag, i));
  return f;
}

/// What the hooks saw: progress calls and the threads that asked for cancellation.
struct Recorder {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::set<std::thread::id> threads;
  size_t asked = 0;
  size_t cancel_after = SIZE_MAX;

  Hooks hooks() {
    return Hooks{
        [this](uint64_t done, uint64_t total) {
          std::lock_guard lock(mutex);
          progress.emplace_back(done, total);
        },
        [this] {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
          return ++asked > cancel_after;
        },
    };
  }
};

TEST(ParsePhase, WorkersAndChunks) {
  EXPECT_EQ(worker_count(0), 1u);
  EXPECT_EQ(worker_count(8), 8u);
  EXPECT_EQ(worker_count(32), 16u);
  EXPECT_EQ(parse_threads(0, 8), 0u);
  EXPECT_EQ(parse_threads(64, 8), 1u);
  EXPECT_EQ(parse_threads(100, 8), 2u);
  EXPECT_EQ(parse_threads(1000, 16), 16u);
  EXPECT_EQ(parse_threads(2000, worker_count(32)), 16u);
}

TEST(ParsePhase, LargestFilesAreTakenFirst) {
  Files files;
  files.add("a.py", "import a\n");
  files.add("notes.txt", "a long text with no language at all\n");
  files.add("b.py", "import bbbbbbbb\n");
  files.add("c.py", "import c\n");
  files.add("d.py", "import dddd\n");
  auto langs = select_languages(files.view());
  ASSERT_EQ(langs.size(), 4u);
  // b, d, then a and c (same size) in file order.
  EXPECT_EQ(parse_order(files.view(), langs), (std::vector<size_t>{1, 3, 0, 2}));
}

TEST(ParsePhase, ThreadsFollowTheFileCount) {
  struct Case {
    size_t files;
    unsigned processors;
    size_t threads;
  } cases[] = {{64, 8, 1}, {100, 8, 2}, {1000, 16, 16}, {300, 2, 2}};
  for (const Case& c : cases) {
    ParseCache cache;
    Files files = python_files(c.files);
    Recorder rec;
    Parsed parsed = parse_phase(files.view(), rec.hooks(), ParseOptions{c.processors, &cache, nullptr});
    // Threads take files in turn: a thread that starts late may find none left.
    EXPECT_LE(rec.threads.size(), c.threads) << c.files << " files, " << c.processors << " processors";
    if (c.threads == 1) EXPECT_EQ(rec.threads.size(), 1u);
    ASSERT_EQ(parsed.facts.size(), c.files);
    // Results follow the input order whatever thread parsed them.
    for (size_t i = 0; i < c.files; ++i) {
      const auto& fact = std::get<PyImport>(parsed.facts[i]->front());
      EXPECT_EQ(fact.module, fmt::format("m{}", i));
    }
  }
}

TEST(ParsePhase, ProgressOnceBeforeThenAtMultiplesOf32) {
  ParseCache cache;
  Files first = python_files(10);
  parse_phase(first.view(), {}, ParseOptions{1, &cache, nullptr});
  Files files = python_files(64);  // the first ten are cached
  Recorder rec;
  parse_phase(files.view(), rec.hooks(), ParseOptions{1, &cache, nullptr});
  EXPECT_EQ(rec.progress, (std::vector<std::pair<uint64_t, uint64_t>>{{10, 64}, {32, 64}, {64, 64}}));
}

TEST(ParsePhase, ProgressFromManyWorkersCountsEveryFile) {
  ParseCache cache;
  Files files = python_files(1000);
  Recorder rec;
  parse_phase(files.view(), rec.hooks(), ParseOptions{16, &cache, nullptr});
  std::sort(rec.progress.begin(), rec.progress.end());
  std::vector<std::pair<uint64_t, uint64_t>> expected{{0, 1000}};
  for (uint64_t n = 32; n <= 1000; n += 32) expected.emplace_back(n, 1000);
  EXPECT_EQ(rec.progress, expected);
}

TEST(ParsePhase, SecondScanComesFromTheCache) {
  ParseCache cache;
  Files files = python_files(100);
  Parsed first = parse_phase(files.view(), {}, ParseOptions{4, &cache, nullptr});
  Recorder rec;
  Parsed second = parse_phase(files.view(), rec.hooks(), ParseOptions{4, &cache, nullptr});
  EXPECT_TRUE(rec.progress.empty());
  EXPECT_EQ(rec.asked, 0u);  // no worker started
  ASSERT_EQ(second.facts.size(), 100u);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(first.facts[i], second.facts[i]);  // the same shared lists
  EXPECT_EQ(cache.size(), 100u);
}

// A scan whose process keeps nothing neither reads the cache nor changes it.
TEST(ParsePhase, WithoutTheCacheEveryFileIsParsedAndTheCacheStaysAsItWas) {
  ParseCache cache;
  Files files = python_files(40);
  Parsed kept = parse_phase(files.view(), {}, ParseOptions{4, &cache, nullptr});
  Files others = python_files(70);
  ParseOptions options{4, &cache, nullptr};
  options.use_cache = false;
  Recorder rec;
  Parsed fresh = parse_phase(others.view(), rec.hooks(), options);
  EXPECT_EQ(rec.asked, 70u);  // every file parsed, none taken from the cache
  ASSERT_EQ(fresh.facts.size(), 70u);
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_NE(fresh.facts[i], kept.facts[i]);
    EXPECT_EQ(*fresh.facts[i], *kept.facts[i]);
  }
  EXPECT_EQ(cache.size(), 40u);
}

TEST(ParsePhase, CacheHoldsExactlyTheLastScansKeys) {
  ParseCache cache;
  Files files;
  files.add("a.py", "import a\n");
  files.add("b.py", "import b\n");
  files.add("copy.py", "import b\n");   // same language and content as b.py: one entry
  files.add("b.js", "import b\n");      // same content, other language: its own entry
  files.add("notes.txt", "import c\n"); // no language
  Parsed parsed = parse_phase(files.view(), {}, ParseOptions{1, &cache, nullptr});
  EXPECT_EQ(parsed.langs.size(), 4u);
  EXPECT_EQ(cache.size(), 3u);
  // An empty hash field keys the file by the hash of its text.
  EXPECT_TRUE(cache.find(ContentKey{Lang::python, blake3_hex("import a\n")}));
  EXPECT_TRUE(cache.find(ContentKey{Lang::javascript, blake3_hex("import b\n")}));

  Files next;
  next.add("b.py", "import b\n", "given-hash");
  next.add("c.py", "import c\n");
  parse_phase(next.view(), {}, ParseOptions{1, &cache, nullptr});
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache.find(ContentKey{Lang::python, "given-hash"}));
  EXPECT_FALSE(cache.find(ContentKey{Lang::python, blake3_hex("import a\n")}));

  Files none;
  none.add("README.md", "# x");
  Recorder rec;
  parse_phase(none.view(), rec.hooks(), ParseOptions{1, &cache, nullptr});
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(rec.progress.empty());
}

TEST(ParsePhase, CancellationSkipsTheRestAndIsLatched) {
  ParseCache cache;
  Files files = python_files(100);
  Recorder rec;
  rec.cancel_after = 50;
  Parsed parsed = parse_phase(files.view(), rec.hooks(), ParseOptions{1, &cache, nullptr});
  ASSERT_EQ(parsed.facts.size(), 100u);
  // One worker takes the files in the parse order: the first fifty of that order were parsed.
  std::vector<size_t> order = parse_order(files.view(), select_languages(files.view()));
  for (size_t at = 0; at < 100; ++at) EXPECT_EQ(parsed.facts[order[at]]->empty(), at >= 50) << at;
  EXPECT_EQ(rec.asked, 51u);  // once it answered true, it is not asked again
  // Skipped files are not cached: a later scan parses them and finds their facts.
  EXPECT_EQ(cache.size(), 50u);
  Parsed again = parse_phase(files.view(), {}, ParseOptions{1, &cache, nullptr});
  for (size_t i = 0; i < 100; ++i) EXPECT_FALSE(again.facts[i]->empty()) << i;
  EXPECT_EQ(cache.size(), 100u);
}

TEST(ParsePhase, CancellationKeepsAnEntryAnotherScanMadeMeanwhile) {
  ParseCache cache;
  Files files = python_files(1);
  std::span<const Input> inputs = files.view();
  Hooks hooks{nullptr, [&] {
                // A concurrent scan of the same file finishes while this one is being cancelled.
                parse_phase(inputs, {}, ParseOptions{1, &cache, nullptr});
                return true;
              }};
  Parsed cancelled = parse_phase(inputs, hooks, ParseOptions{1, &cache, nullptr});
  EXPECT_TRUE(cancelled.facts[0]->empty());
  Parsed later = parse_phase(inputs, {}, ParseOptions{1, &cache, nullptr});
  ASSERT_EQ(later.facts[0]->size(), 1u);
  EXPECT_EQ(std::get<PyImport>(later.facts[0]->front()).module, "m0");
}

TEST(ParsePhase, TimingLineWhenTheVariableExists) {
  ParseCache cache;
  Files files = python_files(3);
  ::setenv("TIRAVELON_TIMING", "", 1);
  ::testing::internal::CaptureStderr();
  parse_phase(files.view(), {}, ParseOptions{1, &cache, nullptr});
  std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TIRAVELON_TIMING");
  EXPECT_THAT(printed, ::testing::MatchesRegex("    analyse tree-sitter : [0-9]+ ms \\(3 fichiers\\)\n"));

  ::testing::internal::CaptureStderr();
  parse_phase(files.view(), {}, ParseOptions{1, &cache, nullptr});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ParsePhase, ProcessCacheIsShared) {
  EXPECT_EQ(&process_cache(), &process_cache());
  Files files = python_files(2, "shared");
  parse_phase(files.view(), {});
  EXPECT_TRUE(process_cache().find(ContentKey{Lang::python, blake3_hex("import shared0\n")}));
}

}  // namespace
}  // namespace tiravelon::code
