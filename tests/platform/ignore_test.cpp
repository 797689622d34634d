#include "platform/ignore.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

using testing::TempTree;

struct Case {
  std::string lines;  ///< the ignore file
  std::string path;   ///< relative to the ignore file's folder
  bool is_dir;
  bool ignored;  ///< what Git says
};

// Each case's expectation is Git's own answer; the oracle test below checks that against
// `git check-ignore`.
const std::vector<Case> CASES = {
    {"*.log\n", "debug.log", false, true},
    {"*.log\n", "logs/debug.log", false, true},
    {"*.log\n", "debug.log.txt", false, false},
    {"/debug.log\n", "debug.log", false, true},
    {"/debug.log\n", "sub/debug.log", false, false},
    {"doc/frotz\n", "doc/frotz", false, true},
    {"doc/frotz\n", "a/doc/frotz", false, false},
    {"frotz/\n", "frotz", true, true},
    {"frotz/\n", "frotz", false, false},
    {"frotz/\n", "a/frotz", true, true},
    {"frotz/\n", "frotz/inner.txt", false, true},
    {"**/foo\n", "foo", false, true},
    {"**/foo\n", "a/b/foo", false, true},
    {"**/foo/bar\n", "x/foo/bar", false, true},
    {"abc/**\n", "abc", true, false},
    {"abc/**\n", "abc/x/y", false, true},
    {"a/**/b\n", "a/b", false, true},
    {"a/**/b\n", "a/x/y/b", false, true},
    {"a/**/b\n", "ax/b", false, false},
    {"a**/b\n", "ax/y/b", false, true},
    {"a*/c\n", "ab/c", false, true},
    {"a*/c\n", "a/b/c", false, false},
    {"foo/*\n", "foo/bar/baz", false, true},
    {"foo/**/\n", "foo/a", false, false},
    {"foo/**/\n", "foo/a/b", false, true},
    {"**\n", "deep/er/file", false, true},
    {"*.txt\n!keep.txt\n", "keep.txt", false, false},
    {"*.txt\n!keep.txt\n", "other.txt", false, true},
    {"!keep.txt\n*.txt\n", "keep.txt", false, true},
    {"dir/\n!dir/keep\n", "dir/keep", false, true},
    {"/*\n!/keep/\n", "keep", true, false},
    {"/*\n!/keep/\n", "other", true, true},
    {"/*\n!/keep/\n", "keep/x", false, false},
    {"a/b/\n", "a/b", true, true},
    {"a/b/\n", "a/b", false, false},
    {"*/\n", "d", true, true},
    {"*/\n", "f", false, false},
    {"build\n", "x/build", true, true},
    {"foo[0-9].c\n", "foo5.c", false, true},
    {"foo[0-9].c\n", "fooa.c", false, false},
    {"foo[!0-9].c\n", "fooa.c", false, true},
    {"foo[!0-9].c\n", "foo5.c", false, false},
    {"foo[^0-9].c\n", "fooa.c", false, true},
    {"[]]x\n", "]x", false, true},
    {"[a-c]x\n", "dx", false, false},
    {"[[:digit:]]x\n", "5x", false, true},
    {"[[:digit:]]x\n", "ax", false, false},
    {"[[:upper:][:punct:]]y\n", "_y", false, true},
    {"a?c\n", "abc", false, true},
    {"\\#hash\n", "#hash", false, true},
    {"#hash\n", "#hash", false, false},
    {"\\!bang\n", "!bang", false, true},
    {"\\*star\n", "*star", false, true},
    {"\\*star\n", "xstar", false, false},
    {"trail   \n", "trail", false, true},
    {"space\\ \n", "space ", false, true},
    {"space\\ \n", "space", false, false},
    {"crlf.txt\r\n", "crlf.txt", false, true},
    {"\xEF\xBB\xBF" "bom.txt\n", "bom.txt", false, true},
    {"last-line-without-newline", "last-line-without-newline", false, true},
    {"\n\n   \n", "anything", false, false},
};

/// What the walk concludes: a path inside an ignored folder is ignored as well.
bool ignored_as_walked(const IgnoreFile& file, const std::string& path, bool is_dir) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (file.match(path.substr(0, slash), true) == Verdict::ignore) return true;
  }
  return file.match(path, is_dir) == Verdict::ignore;
}

TEST(IgnoreFile, MatchesLikeGit) {
  for (const Case& c : CASES) {
    IgnoreFile file = IgnoreFile::parse(c.lines);
    EXPECT_EQ(ignored_as_walked(file, c.path, c.is_dir), c.ignored)
        << "lines \"" << c.lines << "\" path \"" << c.path << "\" dir " << c.is_dir;
  }
}

TEST(IgnoreFile, NegationGivesKeep) {
  IgnoreFile file = IgnoreFile::parse("*.txt\n!keep.txt\n");
  EXPECT_EQ(file.match("keep.txt", false), Verdict::keep);
  EXPECT_EQ(file.match("a.txt", false), Verdict::ignore);
  EXPECT_EQ(file.match("a.md", false), Verdict::none);
}

TEST(Wildmatch, PathnameRules) {
  EXPECT_TRUE(wildmatch("a/*", "a/b", true));
  EXPECT_FALSE(wildmatch("a/*", "a/b/c", true));
  EXPECT_TRUE(wildmatch("a/*", "a/b/c", false));
  EXPECT_FALSE(wildmatch("a?b", "a/b", true));
  EXPECT_FALSE(wildmatch("a[/]b", "a/b", true));
  EXPECT_TRUE(wildmatch("**/x", "x", true));
  EXPECT_FALSE(wildmatch("x\\", "x", true));  // a trailing backslash matches nothing
  EXPECT_FALSE(wildmatch("[", "[", true));    // an unclosed class matches nothing
  EXPECT_FALSE(wildmatch("[[:nope:]]", "a", true));
  // Many stars against a long miss must end quickly (the aborts cut the backtracking).
  EXPECT_FALSE(wildmatch("*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), true));
}

// Runs of "**/" against deep paths: each further group could once double the work, and a run as
// long as a whole line is no deeper a problem than a short one.
TEST(Wildmatch, LongRunsOfDoubleStarsEndQuickly) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "a/";
  for (size_t groups : {30u, 100'000u}) {
    std::string run;
    for (size_t i = 0; i < groups; ++i) run += "**/";
    EXPECT_FALSE(wildmatch(run + "x", deep + "y.js", true)) << groups;
    EXPECT_TRUE(wildmatch(run + "y.js", deep + "y.js", true)) << groups;
    EXPECT_TRUE(wildmatch(run + "a/" + run + "y*", deep + "y.js", true)) << groups;
    EXPECT_FALSE(wildmatch("b/" + run + "y.js", deep + "y.js", true)) << groups;
  }
}

/// A level for folder `base` with the given files.
std::shared_ptr<IgnoreLevel> level(std::string base, std::string gitignore, std::string dot_ignore = "",
                                   bool has_git = false, std::shared_ptr<const IgnoreLevel> parent = nullptr) {
  auto l = std::make_shared<IgnoreLevel>();
  l->base = std::move(base);
  l->gitignore = IgnoreFile::parse(gitignore);
  l->dot_ignore = IgnoreFile::parse(dot_ignore);
  l->has_git = has_git;
  l->parent = std::move(parent);
  return l;
}

TEST(IsIgnored, DeeperFilesWinAndDotIgnoreWinsOverGitignore) {
  auto top = level("/r/", "*.txt\n", "");
  auto sub = level("/r/sub/", "!keep.txt\n", "", false, top);
  EXPECT_TRUE(is_ignored(sub.get(), "/r/sub/a.txt", false));
  EXPECT_FALSE(is_ignored(sub.get(), "/r/sub/keep.txt", false));

  // A ".ignore" match anywhere beats any ".gitignore" match, however deep.
  auto top2 = level("/r/", "", "*.md\n");
  auto sub2 = level("/r/sub/", "!*.md\n", "", false, top2);
  EXPECT_TRUE(is_ignored(sub2.get(), "/r/sub/a.md", false));
  auto sub3 = level("/r/sub/", "*.cfg\n", "!*.cfg\n", false, top);
  EXPECT_FALSE(is_ignored(sub3.get(), "/r/sub/a.cfg", false));

  auto exclude = std::make_shared<IgnoreLevel>();
  exclude->base = "/r/";
  exclude->exclude = IgnoreFile::parse("*.bak\n*.keep\n");
  exclude->gitignore = IgnoreFile::parse("!*.keep\n");
  exclude->has_git = true;
  EXPECT_TRUE(is_ignored(exclude.get(), "/r/x.bak", false));
  EXPECT_FALSE(is_ignored(exclude.get(), "/r/x.keep", false));  // .gitignore over info/exclude
}

TEST(IsIgnored, GitignoreAboveAWorkingCopyStopsApplying) {
  auto outer = level("/w/", "*.tmp\n", "*.log\n");
  auto repo = level("/w/repo/", "", "", true, outer);
  EXPECT_FALSE(is_ignored(repo.get(), "/w/repo/a.tmp", false));
  EXPECT_TRUE(is_ignored(repo.get(), "/w/repo/a.log", false));  // .ignore files still apply
  auto plain = level("/w/dir/", "", "", false, outer);
  EXPECT_TRUE(is_ignored(plain.get(), "/w/dir/a.tmp", false));
  EXPECT_FALSE(is_ignored(nullptr, "/w/a.tmp", false));
}

/// Runs git with no system or user configuration (so no global excludes) in `dir`.
int git(const std::filesystem::path& dir, const std::string& args) {
  std::string d = testing::shell_quote(dir.string());
  return testing::run_shell("cd " + d + " && GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME=" + d +
                            " XDG_CONFIG_HOME=" + d + " git " + args);
}

/// The paths among `paths` that `git check-ignore --no-index` reports as ignored in `dir`.
std::set<std::string> git_ignored(const std::filesystem::path& dir, const std::vector<std::string>& paths) {
  {
    std::ofstream in(dir / "paths.in", std::ios::binary);
    for (const auto& p : paths) in << p << '\n';
  }
  int rc = git(dir, "check-ignore --no-index --stdin < paths.in > paths.out 2> paths.err");
  EXPECT_TRUE(rc == 0 || rc == 1) << "git check-ignore failed with " << rc;
  std::set<std::string> out;
  std::ifstream result(dir / "paths.out", std::ios::binary);
  for (std::string line; std::getline(result, line);) out.insert(line);
  return out;
}

TEST(IgnoreFile, AgreesWithGitCheckIgnore) {
  if (!testing::have_git()) GTEST_SKIP() << "git is not installed";
  TempTree tree;
  ASSERT_EQ(git(tree.root(), "init -q ."), 0);
  std::vector<std::string> paths;
  for (size_t i = 0; i < CASES.size(); ++i) {
    const Case& c = CASES[i];
    std::string dir = "c" + std::to_string(i);
    tree.file(dir + "/.gitignore", c.lines);
    if (c.is_dir) tree.dir(dir + "/" + c.path);
    else tree.file(dir + "/" + c.path);
    paths.push_back(dir + "/" + c.path);
  }
  std::set<std::string> ignored = git_ignored(tree.root(), paths);
  for (size_t i = 0; i < CASES.size(); ++i) {
    EXPECT_EQ(ignored.contains(paths[i]), CASES[i].ignored)
        << "git disagrees on lines \"" << CASES[i].lines << "\" path \"" << CASES[i].path << "\"";
  }
}

// Random ignore files and paths from a small alphabet, Git's verdicts taken in one call: runs of
// "**/", negations, classes and escapes in every combination the generator meets.
TEST(IgnoreFile, AgreesWithGitOnRandomPatterns) {
  if (!testing::have_git()) GTEST_SKIP() << "git is not installed";
  static constexpr std::string_view PIECES[] = {"a", "b", "*", "?", "**/", "**/", "/", "[ab]", "[!a]", "\\*", "**", "ab"};
  std::mt19937 rng(20261231);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  TempTree tree;
  ASSERT_EQ(git(tree.root(), "init -q ."), 0);
  struct Probe {
    size_t file;       // which ignore file
    std::string path;  // relative to its folder
  };
  std::vector<std::string> texts;
  std::vector<IgnoreFile> files;
  std::vector<Probe> probes;
  std::vector<std::string> paths;
  for (size_t c = 0; c < 300; ++c) {
    std::string text;
    for (size_t line = 0, lines = 1 + pick(3); line < lines; ++line) {
      if (line > 0 && pick(2) == 0) text += '!';
      for (size_t i = 0, n = 1 + pick(6); i < n; ++i) text += PIECES[pick(std::size(PIECES))];
      text += '\n';
    }
    std::string dir = "r" + std::to_string(c);
    tree.file(dir + "/.gitignore", text);
    // Files up to five folders deep, which need not exist: Git, like the walk, judges each
    // folder on the way as a folder.
    for (size_t k = 0; k < 8; ++k) {
      std::string path;
      for (size_t depth = 0, d = 1 + pick(5); depth < d; ++depth) {
        if (depth > 0) path += '/';
        path += pick(3) == 0 ? "ab" : pick(2) == 0 ? "a" : "b";
      }
      probes.push_back(Probe{files.size(), path});
      paths.push_back(dir + "/" + path);
    }
    texts.push_back(text);
    files.push_back(IgnoreFile::parse(text));
  }
  std::set<std::string> ignored = git_ignored(tree.root(), paths);
  size_t hits = 0;
  for (size_t i = 0; i < probes.size(); ++i) {
    const Probe& p = probes[i];
    hits += ignored.contains(paths[i]);
    EXPECT_EQ(ignored_as_walked(files[p.file], p.path, false), ignored.contains(paths[i]))
        << "lines \"" << texts[p.file] << "\" path \"" << p.path << "\"";
  }
  // The alphabet is small enough for both verdicts to be frequent.
  EXPECT_GT(hits, probes.size() / 5);
  EXPECT_LT(hits, probes.size() * 4 / 5);
}

}  // namespace
}  // namespace tiravelon::platform
