/*
 * Exercises the small stores kept in the data folder: recent folders, exclusion scopes and the
 * saved language, along with the analysis cache where it shares their rules. Each test that
 * touches a store points the data home at a ScopedDataHome, plants a file or calls a writer, then
 * checks both what the readers return and the exact bytes on disk. Readers drop what they cannot
 * use instead of failing, and writers build on what was readable. Order of entries, file modes,
 * size caps and concurrent updates are all part of the contract.
 */
#include "surface/app/data.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <thread>

#include "../../env.hpp"
#include "../../support.hpp"
#include "surface/app/cache.hpp"
#include "surface/app/folders.hpp"
#include "core/json_read.hpp"

namespace tiravelon::app {
namespace {

using cli::testing::ScopedDataHome;
using cli::testing::slurp;
using cli::testing::spit;
using cli::testing::TempFolder;

TEST(DataFolder, IsTheProductFolderOfTheDataHome) {
  ScopedDataHome home;
  ASSERT_TRUE(data_dir());
  EXPECT_EQ(*data_dir(), home.data());
  EXPECT_FALSE(std::filesystem::exists(home.data()));  // computing it creates nothing
}

TEST(Recents, ABadEntryIsSkippedAndTheOthersKept) {
  ScopedDataHome home;
  TempFolder a, b, c, e;
  std::filesystem::create_directories(home.data());
  // Of seven entries four survive. Dropped are the one without repos, the one whose folder does
  // not exist and the one with a negative time; the array form and the extra field are accepted.
  // Newest first gives b (9), a (5), c (5), e (1).
  spit(home.data() / "recents.json",
       R"([{"path":")" + a.path.string() + R"(","name":"a","at":5,"files":1,"repos":1},
           {"path":"/x","name":"no repos","at":7,"files":1},
           {"path":")" + b.path.string() + R"(","name":"b","at":9,"files":2,"repos":1},
           [")" + c.path.string() + R"(","c",5,3,1],
           {"path":"/no/such/tiravelon","name":"gone","at":11,"files":1,"repos":1},
           {"path":")" + e.path.string() + R"(","name":"e","at":-1,"files":1,"repos":1},
           {"path":")" + e.path.string() + R"(","name":"e","at":1,"files":1,"repos":1,"extra":true}])");
  auto list = recents();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "b");
  EXPECT_EQ(list[1].name, "a");  // equal times keep the file's order
  EXPECT_EQ(list[2].name, "c");
  EXPECT_EQ(list[3].name, "e");
  // In the array form the values follow the field order path, name, at, files, repos, so the
  // fourth one, 3, is the file count.
  EXPECT_EQ(list[2].files, 3u);

  // Remembering one more keeps every readable entry.
  TempFolder d;
  remember(d.path, 4, 2);
  EXPECT_EQ(recents().size(), 5u);
}

TEST(Recents, RememberPutsTheFolderFirstAndKeepsEight) {
  ScopedDataHome home;
  // The folders must stay on disk for the whole test, because reading the list skips an entry
  // whose folder is gone.
  std::vector<std::unique_ptr<TempFolder>> folders;
  for (int i = 0; i < 9; ++i) {
    folders.push_back(std::make_unique<TempFolder>());
    remember(folders.back()->path, i, 1);
  }
  auto list = recents();
  ASSERT_EQ(list.size(), RECENT_LIMIT);
  EXPECT_EQ(list.front().path, folders[8]->path);
  // Folder 2 is still listed, since only folder 0 fell out when the ninth was added. Remembering
  // it again must replace its entry and move it to the front, not push another one out.
  remember(folders[2]->path / "", 42, 3);  // the same folder, written with a trailing separator
  list = recents();
  ASSERT_EQ(list.size(), RECENT_LIMIT);
  EXPECT_EQ(list.front().files, 42u);
  EXPECT_EQ(list.front().name, display_name(folders[2]->path));
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const Recent& r) { return same_path(r.path, folders[2]->path); }),
            1);

  forget(folders[2]->path);
  EXPECT_EQ(recents().size(), RECENT_LIMIT - 1);
}

TEST(Recents, FileLayoutHasTwoSpacesAndFieldOrder) {
  ScopedDataHome home;
  save_recents({});
  EXPECT_EQ(slurp(home.data() / "recents.json"), "[]");
  save_recents({Recent{"/src/shop", "shop", 1, 2, 3}});
  EXPECT_EQ(slurp(home.data() / "recents.json"),
            "[\n  {\n    \"path\": \"/src/shop\",\n    \"name\": \"shop\",\n    \"at\": 1,\n    \"files\": 2,\n"
            "    \"repos\": 3\n  }\n]");
  // The byte 0xff is not valid UTF-8, so JSON cannot carry this path. The previous list must
  // survive the failed save instead of being emptied or cut short.
  save_recents({Recent{"/src/\xff", "bad", 1, 2, 3}});  // cannot be written: the file stays
  EXPECT_NE(slurp(home.data() / "recents.json").find("/src/shop"), std::string::npos);
}

// Remembering reads the list, changes it and writes it back, so two unserialised writers could
// start from the same list and one entry would vanish. Eight folders fit within the limit, hence a
// smaller count can only mean a lost update.
TEST(Recents, ConcurrentWritersLoseNothing) {
  ScopedDataHome home;
  std::vector<std::unique_ptr<TempFolder>> folders;
  for (int i = 0; i < 8; ++i) folders.push_back(std::make_unique<TempFolder>());
  std::vector<std::thread> writers;
  // The index is captured by value because the loop goes on changing it while the threads run; the
  // vector is captured by reference and stays unchanged until they are joined.
  for (int i = 0; i < 8; ++i) writers.emplace_back([&, i] { remember(folders[i]->path, i, 1); });
  for (auto& w : writers) w.join();
  EXPECT_EQ(recents().size(), 8u);
}

TEST(Scopes, NormalisedSortedAndRemovedWhenNothingIsLeft) {
  ScopedDataHome home;
  // Outer slashes are trimmed, backslashes become slashes and duplicates collapse. "/build/" gives
  // "build", but "\gen" keeps its leading separator and gives "/gen". Items that are empty after
  // trimming or hold a ".." component are dropped, while "./keep" stays as written. Sorting is by
  // byte, so "." comes before "/" and both before letters.
  set_scope("/src/shop", {"/build/", "node_modules", "node_modules", "a\\b", "../x", "", "/", "\\gen", "./keep"});
  EXPECT_EQ(scope("/src/shop"), (std::vector<std::string>{"./keep", "/gen", "a/b", "build", "node_modules"}));
  set_scope("/src/other", {"x"});
  // Keys are written in sorted order, not in the order they were set: /src/other comes first
  // although it was added last.
  EXPECT_EQ(slurp(home.data() / "perimetres.json"),
            "{\n  \"/src/other\": [\n    \"x\"\n  ],\n  \"/src/shop\": [\n    \"./keep\",\n    \"/gen\",\n"
            "    \"a/b\",\n    \"build\",\n    \"node_modules\"\n  ]\n}");
  // A ".." is refused in the middle of a path as well as at its start, so nothing of this list
  // remains. The scope of the other folder must not be touched.
  set_scope("/src/shop", {"../x", "a/../b", ""});
  EXPECT_TRUE(scope("/src/shop").empty());
  EXPECT_EQ(scope("/src/other"), std::vector<std::string>{"x"});
}

TEST(Scopes, ABadEntryIsSkippedAndADamagedFileStartsAgain) {
  ScopedDataHome home;
  std::filesystem::create_directories(home.data());
  // One wrong item spoils its whole list: /c is dropped entirely instead of being kept as ["y"],
  // and /b is no list at all. That leaves /a and /d.
  spit(home.data() / "perimetres.json", R"({"/a":["x"],"/b":"not a list","/c":["y",1],"/d":["z"]})");
  EXPECT_EQ(scopes().size(), 2u);
  EXPECT_EQ(scope("/d"), std::vector<std::string>{"z"});
  spit(home.data() / "perimetres.json", "{ damaged");
  EXPECT_TRUE(scope("/a").empty());
  // Nothing can be recovered from the damaged text, so the next write starts a fresh file holding
  // /e alone.
  set_scope("/e", {"w"});
  EXPECT_EQ(scopes().size(), 1u);
}

TEST(SavedLang, IsTwoBytes) {
  ScopedDataHome home;
  save_lang(true);
  EXPECT_EQ(slurp(home.data() / "lang"), "en");
  save_lang(false);
  EXPECT_EQ(slurp(home.data() / "lang"), "fr");
}

// What the data folder tells of the user's folders is for the user alone, whatever the umask
// and whatever mode an older file had.
TEST(DataFolder, EveryFileIsWrittenForTheUserAlone) {
  ScopedDataHome home;
  TempFolder a;
  std::filesystem::create_directories(home.data());
  spit(home.data() / "recents.json", "[]");
  std::filesystem::permissions(home.data() / "recents.json", std::filesystem::perms(0644));
  // With a zero umask nothing is masked off at creation, so the 0600 expected below has to come
  // from the writers themselves. The older recents file, set to 0644, must be tightened too.
  const mode_t mask = ::umask(0);
  remember(a.path, 1, 1);
  set_scope(a.path, {"docs"});
  save_lang(true);
  ASSERT_TRUE(store_analysis_now(a.path, {}, "{}", 1));
  ::umask(mask);
  for (const auto& file : {home.data() / "recents.json", home.data() / "perimetres.json", home.data() / "lang",
                           *cache_file(a.path, {})}) {
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600)) << file;
  }
}

// A store that is a pipe, a device or a giant reads as absent at once, is told once on standard
// error, and the writers go on without blocking.
TEST(DataFolder, AStoreThatIsNoSmallRegularFileReadsAsAbsent) {
  TempFolder a;
  using Plant = std::function<void(const std::filesystem::path&, uint64_t cap)>;
  const std::pair<std::string, Plant> kinds[] = {
      {"pipe", [](const std::filesystem::path& p, uint64_t) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const std::filesystem::path& p, uint64_t) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"one byte over the cap",
       [](const std::filesystem::path& p, uint64_t cap) {
         spit(p, "[");
         std::filesystem::resize_file(p, cap + 1);  // sparse: costs no disk
       }},
  };
  // Each kind is planted in place of all three stores, with the cap that belongs to each. The pipe
  // and the link ignore the cap; the third kind ends up exactly one byte too large.
  for (const auto& [kind, plant] : kinds) {
    SCOPED_TRACE(kind);
    ScopedDataHome home;  // a data folder of its own: each file is told once per process
    const std::filesystem::path dir = home.data();
    // The location depends on the data home, so it is computed only once this round's
    // ScopedDataHome is in place.
    const std::filesystem::path cached = *cache_file(a.path, {});
    std::filesystem::create_directories(cached.parent_path());
    plant(dir / "recents.json", MAX_RECENTS_FILE);
    plant(dir / "perimetres.json", MAX_SCOPES_FILE);
    plant(cached, MAX_CACHE_FILE);
    ::testing::internal::CaptureStderr();
    // The first round must print the notice and the second must stay silent; both read as absent.
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(recents().empty());
      EXPECT_TRUE(scope(a.path).empty());
      EXPECT_FALSE(cached_analysis(a.path, {}));
    }
    // The writers read the old store before replacing it, so they too could hang on the pipe or
    // never finish the device. They run while standard error is still captured, so a repeated
    // notice would be seen.
    set_scope(a.path, {"docs"});
    remember(a.path, 1, 1);
    const std::string told = ::testing::internal::GetCapturedStderr();
    for (const auto& f : {dir / "recents.json", dir / "perimetres.json", cached}) {
      const std::string line = "tiravelon: fichier de données ignoré : " + f.string() + " (";
      size_t at = told.find(line);
      EXPECT_NE(at, std::string::npos) << told;
      // Searching again from one character past the first hit proves that the notice appears once
      // per file.
      EXPECT_EQ(told.find(line, at + 1), std::string::npos) << told;
    }
  }
}

TEST(Recents, AGrownFileIsCutToTheLimitWhenRead) {
  ScopedDataHome home;
  TempFolder a, b;
  std::filesystem::create_directories(home.data());
  std::string text = "[";
  for (int i = 0; i < 5000; ++i) {
    text += std::string(i ? "," : "") + R"({"path":")" + a.path.string() + R"(","name":"a","at":)" + std::to_string(i) +
            R"(,"files":1,"repos":1})";
  }
  spit(home.data() / "recents.json", text + "]");
  // Above the cap the file would read as absent and the cut to the limit would not be tested at
  // all.
  ASSERT_LT(std::filesystem::file_size(home.data() / "recents.json"), MAX_RECENTS_FILE);
  auto list = recents();
  ASSERT_EQ(list.size(), RECENT_LIMIT);
  EXPECT_EQ(list.front().at, 4999u);
  // Times run from 0 to 4999 and the newest are kept; with a limit of eight the last one is 4999 -
  // 8 + 1 = 4992. The entries all name the same folder, so reading does not merge duplicates.
  EXPECT_EQ(list.back().at, 4999u - RECENT_LIMIT + 1);
  // Folder b is not in the list, so nothing is removed, yet the file is rewritten with only the
  // entries that reading kept.
  forget(b.path);  // rewrites what it read
  EXPECT_EQ(read_json(slurp(home.data() / "recents.json"))->size(), RECENT_LIMIT);
}

// Doubled slashes, a trailing slash and "." components do not matter. Case does, ".." is not
// resolved, and a relative path never equals an absolute one.
TEST(FolderPaths, EqualByComponents) {
  EXPECT_TRUE(same_path("/src//shop/", "/src/shop"));
  EXPECT_TRUE(same_path("/src/./shop", "/src/shop"));
  EXPECT_FALSE(same_path("/src/shop", "/src/Shop"));
  EXPECT_FALSE(same_path("/src/a/../shop", "/src/shop"));
  EXPECT_FALSE(same_path("src/shop", "/src/shop"));
}

}  // namespace
}  // namespace tiravelon::app
