#include "surface/serve/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tiravelon::serve {
namespace {

// The table is searched by exact name, so it must be sorted and hold the page and every file
// the page loads.
TEST(EmbeddedFiles, SortedPageWithEachFileItLoads) {
  const auto files = embedded_files();
  if (files.empty()) GTEST_SKIP() << "built without the web interface";
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.name < b.name; }));
  const auto index = std::find_if(files.begin(), files.end(), [](const EmbeddedFile& f) { return f.name == "index.html"; });
  ASSERT_NE(index, files.end());
  EXPECT_NE(index->bytes.find("id=\"app\""), std::string_view::npos);
  int scripts = 0;
  for (const EmbeddedFile& f : files) {
    if (f.name == "index.html") continue;
    EXPECT_TRUE(f.name.starts_with("assets/")) << f.name;
    EXPECT_FALSE(f.bytes.empty()) << f.name;
    if (f.name.ends_with(".js")) ++scripts;
  }
  // The entry script, the application, the translation module and the layout worker.
  EXPECT_EQ(scripts, 4);
  EXPECT_EQ(files.size(), 6u);
  // The page names the entry script it starts with.
  const auto entry = std::find_if(files.begin(), files.end(), [](const EmbeddedFile& f) { return f.name.starts_with("assets/index-"); });
  ASSERT_NE(entry, files.end());
  EXPECT_NE(index->bytes.find(std::string(entry->name)), std::string_view::npos);
}

}  // namespace
}  // namespace tiravelon::serve
