/*
 * Covers opening the browser window, asking for a folder through a desktop dialog, and finding a
 * dropped folder again from its name and entries. Browsers and dialogs are stub programs that
 * record their arguments, and may print a canned answer and exit with a chosen code, so no display
 * is needed. Environment variables steer which program is found, and scoped helpers set them for
 * one test or block. The dropped-folder search runs over a small tree under a temporary HOME.
 */
#include "surface/app/window.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../../env.hpp"
#include "../../support.hpp"

namespace tiravelon::app {
namespace {

using cli::testing::recorded_args;
using cli::testing::ScopedDataHome;
using cli::testing::ScopedEnv;
using cli::testing::stub_program;
using cli::testing::TempFolder;

TEST(Window, BrowserGetsTheWindowSwitchesAndAPrivateProfile) {
  ScopedDataHome home;
  TempFolder bin;
  // The space in the name shows that the variable is taken as one program path and is not split
  // into words.
  auto browser = stub_program(bin.path, "my browser");
  ScopedEnv chosen("TIRAVELON_BROWSER", browser.string());
  ASSERT_TRUE(open_window("http://127.0.0.1:7457/"));
  const auto profile = home.data() / "fenetre";
  EXPECT_EQ(recorded_args(bin.path, "my browser"),
            (std::vector<std::string>{"--app=http://127.0.0.1:7457/", "--user-data-dir=" + profile.string(),
                                      "--window-size=1440,900", "--no-first-run", "--no-default-browser-check",
                                      "--disable-sync", "--class=Quendril", "--window-name=Quendril"}));
  // The profile folder is created by the call itself, and its permission bits must be open to the
  // user alone.
  struct stat st {};
  ASSERT_EQ(::stat(profile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Window, AChromiumOnThePathIsFound) {
  ScopedDataHome home;
  TempFolder bin;
  stub_program(bin.path, "chromium");
  ScopedEnv unset("TIRAVELON_BROWSER", std::nullopt);
  // The search path holds nothing but the stub's folder, so a browser installed on the machine
  // cannot be picked instead.
  ScopedEnv path("PATH", bin.path.string());
  ASSERT_TRUE(open_window("http://127.0.0.1:1/"));
  auto args = recorded_args(bin.path, "chromium");
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.front(), "--app=http://127.0.0.1:1/");
}

TEST(Window, ABrowserThatCannotStartIsTheError) {
  ScopedDataHome home;
  ScopedEnv chosen("TIRAVELON_BROWSER", "/no/such/browser");
  auto opened = open_window("http://127.0.0.1:1/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().display(), "lancement de /no/such/browser: No such file or directory");
}

TEST(Picker, ChosenCancelledAndUnavailable) {
  TempFolder bin;
  ScopedEnv path("PATH", bin.path.string());
  // Either display variable could count as a display, so this one stays unset throughout and
  // DISPLAY alone decides.
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  {
    ScopedEnv display("DISPLAY", std::nullopt);
    auto p = pick_folder(std::nullopt);
    EXPECT_EQ(p.outcome, Picked::Outcome::unavailable);
    EXPECT_EQ(p.message, "aucun affichage pour le sélecteur de dossier");
  }
  ScopedEnv display("DISPLAY", ":0");
  // There is a display now, but the only folder on the search path is still empty, so neither
  // dialog program can be found.
  EXPECT_EQ(pick_folder(std::nullopt).message, "ni zenity ni kdialog n'est installé");

  stub_program(bin.path, "zenity", "/home/u/shop\n", 0);
  // The line feed the dialog prints after the path is not part of the folder. The starting folder
  // is passed with a trailing slash, "/home/u" becoming "/home/u/", which makes zenity open inside
  // it.
  auto chosen = pick_folder(std::filesystem::path("/home/u"));
  EXPECT_EQ(chosen.outcome, Picked::Outcome::chosen);
  EXPECT_EQ(chosen.folder, "/home/u/shop");
  EXPECT_EQ(recorded_args(bin.path, "zenity"),
            (std::vector<std::string>{"--file-selection", "--directory", "--title=Dossier à cartographier",
                                      "--filename=/home/u/"}));
  // Exit code 1 means the user cancelled, which is an ordinary outcome; another failing code such
  // as 5 is reported as unavailable, with the code in the message.
  stub_program(bin.path, "zenity", "", 1);
  EXPECT_EQ(pick_folder(std::nullopt).outcome, Picked::Outcome::cancelled);
  stub_program(bin.path, "zenity", "", 5);
  auto failed = pick_folder(std::nullopt);
  EXPECT_EQ(failed.outcome, Picked::Outcome::unavailable);
  EXPECT_EQ(failed.message, "le sélecteur de dossier a échoué (code 5)");
}

TEST(Dropped, BodyReading) {
  // The rules match those for cache headers: any field order, extra fields and the array form
  // pass, while a repeated key, a missing field, a wrongly typed entry or trailing text is
  // refused.
  const std::pair<std::string, bool> cases[] = {
      {R"({"name":"shop","entries":["a","b"]})", true},
      {R"( {"entries":["a","b"],"name":"shop","other":1} )", true},
      {R"(["shop",["a","b"]])", true},
      {R"({"name":"shop","name":"x","entries":["a"]})", false},
      {R"({"name":"shop"})", false},
      {R"({"name":"shop","entries":["a",2]})", false},
      {R"({"name":"shop","entries":[]} x)", false},
      {"not json", false},
  };
  for (const auto& [body, ok] : cases) EXPECT_EQ(read_dropped(body).has_value(), ok) << body;
}

TEST(Dropped, FoundWhereItLiesWithExactlyItsEntries) {
  TempFolder home;
  ScopedDataHome data;
  ScopedEnv env("HOME", home.path.string());
  auto make = [&](const std::string& rel, std::vector<std::string> entries) {
    for (const auto& e : entries) {
      std::filesystem::create_directories(home.path / rel);
      cli::testing::spit(home.path / rel / e, "x");
    }
  };
  make("shop", {"a", "b"});
  make("dev/shop", {"b", "a"});
  make("work/shop", {"a", "b", "c"});   // one entry more
  make("other/shop", {"A", "b"});       // another case
  // Following this link would report dev/shop a second time as linked/shop; the search must find
  // two folders, not three.
  std::filesystem::create_directory_symlink(home.path / "dev", home.path / "linked");
  auto found = locate(Dropped{"shop", {"b", "a"}});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], home.path / "shop");
  EXPECT_EQ(found[1], home.path / "dev/shop");
  // The name must be a single plain component, so an empty one, ".." and one with a slash find
  // nothing. An empty entry list is refused even though a folder called shop exists.
  for (const Dropped& refused : {Dropped{"", {"a"}}, Dropped{"..", {"a"}}, Dropped{"a/b", {"a"}},
                                 Dropped{"shop", {}}}) {
    EXPECT_TRUE(locate(refused).empty()) << refused.name;
  }
}

}  // namespace
}  // namespace tiravelon::app
