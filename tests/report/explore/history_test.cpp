// Repository refs and history, read from throwaway repositories made in the test.
#include <gtest/gtest.h>

#include "git_repos.hpp"
#include "maps.hpp"

namespace tiravelon::explore {
namespace {

using cli::testing::ScratchDir;
using testing::hex;
using testing::must;
using testing::TestRepo;

/// The ids of a history's commits, in walk order.
std::vector<std::string> ids(const History& h) {
  std::vector<std::string> out;
  for (const HistoryCommit& c : h.commits) out.push_back(c.id);
  return out;
}

/// A repository with two commits on main, a tag and a remote on the second, a branch on the
/// first, origin/HEAD, a commit reachable only from the stash, and its refs half packed.
struct Labelled {
  // Members are built in the order they are declared, so scratch must stay above repo, whose path
  // is taken from it, and repo above the commits. The folder also outlives repo when the struct is
  // destroyed.
  ScratchDir scratch;
  TestRepo repo{scratch.path / "r"};
  git_oid one = repo.commit({{"a.txt", "1"}}, "one", 1'000);
  git_oid two = repo.commit({{"a.txt", "2"}}, "two", 2'000, {one});
  // With nullptr in place of a ref no branch moves, so main stays on two. Its time is the latest
  // of the three, so it would head the history if the walk started from the stash or the notes.
  git_oid stashed = repo.commit({{"a.txt", "s"}}, "stash", 3'000, {two}, nullptr);
  Labelled() {
    repo.ref("refs/heads/feature", one);
    repo.ref("refs/remotes/origin/main", two);
    repo.ref("refs/remotes/upstream/feature", one);
    // This ref only points to origin/main. It must not show up as a name or a label of its own,
    // and the expected lists below hold no origin/HEAD.
    repo.symbolic("refs/remotes/origin/HEAD", "refs/remotes/origin/main");
    repo.ref("refs/stash", stashed);
    repo.ref("refs/notes/commits", stashed);
    // Packing has to come after the refs above and before the tags below. In another order the
    // fixture would no longer mix packed and loose refs.
    repo.pack_refs();
    // A tag written after the packing stays loose: both kinds are listed together.
    repo.annotated_tag("2.4.0", two, 2'500);
    repo.ref("refs/tags/release", one);
    // The same short name is now a tag and a branch. git_refs returns release once, while the
    // history labels commit one with both kinds.
    repo.ref("refs/heads/release", one);
  }
};

TEST(GitRefs, ShortNamesOfBranchesRemotesAndTagsOnce) {
  Labelled l;
  // Without this check the test could pass on loose refs alone and say nothing about reading
  // packed ones.
  ASSERT_TRUE(std::filesystem::exists(l.repo.dir() / ".git" / "packed-refs"));
  EXPECT_EQ(git_refs(l.repo.dir()),
            (std::set<std::string>{"2.4.0", "feature", "main", "origin/main", "release", "upstream/feature"}));
  // A folder without a repository gives no value at all, which callers can tell apart from a
  // repository whose set of names is empty.
  ScratchDir plain;
  EXPECT_EQ(git_refs(plain.path), std::nullopt);
}

TEST(History, NewestFirstWithTheLabelsOfEachCommit) {
  Labelled l;
  const History h = must(history(l.repo.dir(), 10));
  EXPECT_EQ(h.head, hex(l.two));
  EXPECT_EQ(h.branch, "main");
  // The stash's commit is newer, yet nothing taken leads to it.
  EXPECT_EQ(ids(h), (std::vector<std::string>{hex(l.two), hex(l.one)}));
  EXPECT_FALSE(h.more);
  EXPECT_FALSE(h.shallow);
  // Labels go by kind, branch then remote then tag, and by name within a kind. The annotated tag
  // is shown on the commit it points to, not under the id of its own tag object.
  EXPECT_EQ(h.commits[0].refs,
            (std::vector<RefLabel>{{"branch", "main"}, {"remote", "origin/main"}, {"tag", "2.4.0"}}));
  EXPECT_EQ(h.commits[1].refs, (std::vector<RefLabel>{{"branch", "feature"},
                                                     {"branch", "release"},
                                                     {"remote", "upstream/feature"},
                                                     {"tag", "release"}}));
  EXPECT_EQ(h.commits[0].parents, std::vector<std::string>{hex(l.one)});
  EXPECT_EQ(h.commits[0].summary, "two");
  EXPECT_EQ(h.commits[0].author, "Ada");
  EXPECT_EQ(h.commits[0].time, 2'000);

  // The flag tells that a commit was left out, not that the limit was reached: with two commits,
  // limit 1 sets it and limit 2 does not.
  const History first = must(history(l.repo.dir(), 1));
  EXPECT_EQ(ids(first), std::vector<std::string>{hex(l.two)});
  EXPECT_TRUE(first.more);
  EXPECT_FALSE(must(history(l.repo.dir(), 2)).more);
}

TEST(History, MergesFollowEveryParentByCommitterTime) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  const git_oid base = repo.commit({{"a", "0"}}, "base", 100);
  // This commit goes to its own branch, so main stays on base until the next line adds the other
  // child.
  const git_oid side = repo.commit({{"a", "s"}}, "side", 150, {base}, "refs/heads/side");
  const git_oid main = repo.commit({{"a", "m"}}, "main", 200, {base});
  const git_oid merge = repo.commit({{"a", "sm"}}, "merge", 300, {main, side});
  const History h = must(history(repo.dir(), 10));
  // Both parents lead to base, yet it is listed once, after its two children. The times 300, 200,
  // 150 and 100 give the order, so side, written before main, comes after it.
  EXPECT_EQ(ids(h), (std::vector<std::string>{hex(merge), hex(main), hex(side), hex(base)}));
  EXPECT_EQ(h.commits[0].parents, (std::vector<std::string>{hex(main), hex(side)}));
}

TEST(History, UnbornAndDetachedHeads) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r", "trunk");
  // A repository without commits is a success with an empty history, not an error. The branch that
  // HEAD names is still reported although it has no commit yet.
  const History unborn = must(history(repo.dir(), 10));
  EXPECT_EQ(unborn.head, std::nullopt);
  EXPECT_EQ(unborn.branch, "trunk");
  EXPECT_TRUE(unborn.commits.empty());
  EXPECT_FALSE(unborn.more);

  const git_oid one = repo.commit({{"a", "1"}}, "one", 100);
  // The commit is on no branch, so trunk stays on one. Only the detached HEAD set on the next line
  // makes it reachable, and the walk must start there to find it.
  const git_oid loose = repo.commit({{"a", "2"}}, "loose", 200, {one}, nullptr);
  repo.detach(loose);
  const History detached = must(history(repo.dir(), 10));
  EXPECT_EQ(detached.head, hex(loose));
  EXPECT_EQ(detached.branch, std::nullopt);
  EXPECT_EQ(ids(detached), (std::vector<std::string>{hex(loose), hex(one)}));
}

TEST(History, ShallowCloneEndsAtItsBoundary) {
  ScratchDir scratch;
  const testing::ShallowPair pair(scratch.path);
  // The limit is well above the number of commits expected, so the walk ends because of the
  // shallow boundary. This is why more stays false even though a parent is named.
  const History h = must(history(pair.shallow.dir(), 10));
  EXPECT_TRUE(h.shallow);
  EXPECT_EQ(ids(h), std::vector<std::string>{hex(pair.two)});
  EXPECT_FALSE(h.more);
  // The stored parent is still named, though it is not there.
  EXPECT_EQ(h.commits[0].parents, std::vector<std::string>{hex(pair.one)});
}

TEST(History, SummaryIsTheFirstLineTrimmed) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  // The first line has leading spaces and ends with a carriage return. Both are trimmed, and the
  // body after the blank line is left out.
  const git_oid one = repo.commit({{"a", "1"}}, "  Fix build\r\n\nThe body.\n", 100);
  repo.commit({{"a", "2"}}, "   ", 200, {one});
  const History h = must(history(repo.dir(), 10));
  // The indexes below need both commits. The walk is newest first, so index 0 is the commit with
  // the blank message, whose summary is empty rather than missing.
  ASSERT_EQ(h.commits.size(), 2u);
  EXPECT_EQ(h.commits[0].summary, "");
  EXPECT_EQ(h.commits[1].summary, "Fix build");
}

// A folder of a working tree reads the repository that holds it, as Git does.
TEST(History, AFolderInsideARepositoryReadsThatRepository) {
  Labelled l;
  // The folder is two levels below the root and in no commit, so the repository can only be found
  // by going up through the parent folders.
  const std::filesystem::path folder = l.repo.dir() / "apps" / "shop";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(git_refs(folder), git_refs(l.repo.dir()));
  const History h = must(history(folder, 10));
  EXPECT_EQ(h.head, hex(l.two));
  EXPECT_EQ(ids(h), (std::vector<std::string>{hex(l.two), hex(l.one)}));
}

TEST(History, AFolderThatIsNoRepositoryIsUnreadable) {
  ScratchDir plain;
  // The result is kept as it is instead of going through must, because the error itself is checked
  // here: its message with the path, then the length of its chain.
  auto h = history(plain.path, 10);
  ASSERT_FALSE(h.has_value());
  EXPECT_EQ(h.error().message(), "repo git illisible : " + plain.path.string());
  EXPECT_EQ(h.error().chain().size(), 2u);
}

TEST(History, JsonWritesAbsentTextsAsNullAndLabelsAsPairs) {
  History h;
  // The fields are given by position: id, parents, summary, author, time and labels. The quotes in
  // the summary test the escaping, and the negative time shows that times before 1970 are written
  // as they are.
  h.commits.push_back({"c1", {"p1", "p2"}, "Fix \"x\"", "Ada", -5, {{"branch", "main"}, {"tag", "v1"}}});
  h.shallow = true;
  EXPECT_EQ(to_json(h, JsonLayout::compact),
            R"({"head":null,"branch":null,"commits":[{"id":"c1","parents":["p1","p2"],"summary":"Fix \"x\"",)"
            R"("author":"Ada","time":-5,"refs":[["branch","main"],["tag","v1"]]}],"more":false,"shallow":true})");
}

TEST(CommonRefs, NamesEveryReadableRepositoryHas) {
  ScratchDir scratch;
  TestRepo a(scratch.path / "a");
  TestRepo b(scratch.path / "b");
  const git_oid ca = a.commit({{"f", "1"}}, "a", 100);
  const git_oid cb = b.commit({{"f", "1"}}, "b", 100);
  a.ref("refs/tags/v1", ca);
  a.ref("refs/heads/only-a", ca);
  b.ref("refs/tags/v1", cb);
  // The middle path does not exist. It is skipped, where counting it as a repository without refs
  // would empty the result. only-a is dropped because b lacks it, and v1 stays although it marks a
  // different commit in each repository.
  const std::vector<std::filesystem::path> repos{a.dir(), scratch.path / "none", b.dir()};
  EXPECT_EQ(common_refs(repos), (std::vector<std::string>{"main", "v1"}));
  const std::vector<std::filesystem::path> nothing{scratch.path / "none"};
  EXPECT_TRUE(common_refs(nothing).empty());
}

TEST(HistoryLimit, KeptBetweenOneAndFiveThousand) {
  // Text that is not wholly a number gives the default of 300, as do an absent value and a
  // negative one. A number that parses is brought into range, so 0 becomes 1 and 9999 becomes
  // 5000. The last case does not fit in 64 bits, so it counts as unparsable and gives 300, not
  // 5000.
  const std::pair<std::optional<std::string_view>, uint64_t> cases[] = {
      {std::nullopt, 300}, {"", 300},   {"abc", 300},    {"-3", 300},  {"12x", 300},
      {"0", 1},            {"+42", 42}, {"5000", 5000}, {"9999", 5000}, {"99999999999999999999999", 300},
  };
  for (const auto& [query, limit] : cases) EXPECT_EQ(history_limit(query), limit) << query.value_or("(absent)");
}

TEST(RepoFolder, FindsTheNamedRepositoryInsideTheTarget) {
  testing::Map m;
  // Two repositories share the name a. The first has a number for its path, which is no usable
  // folder, so the search must go on to the second instead of failing on the first match.
  m.node(NodeType::repo, "repo:a", "a", std::nullopt, {{"path", 3}})
      .node(NodeType::repo, "repo:a2", "a", std::nullopt, {{"path", "libs/a"}})
      .node(NodeType::repo, "repo:up", "up", std::nullopt, {{"path", "../elsewhere"}})
      .node(NodeType::repo, "repo:abs", "abs", std::nullopt, {{"path", "/etc"}});
  EXPECT_EQ(must(repo_folder(m.g, "/t", "a")), std::filesystem::path("/t/libs/a"));
  EXPECT_EQ(repo_folder(m.g, "/t", "b").error().message(), "repo inconnu : b");
  // A known repository whose path climbs out of the target, or is absolute, is refused with its
  // own message, distinct from the one for an unknown name.
  EXPECT_EQ(repo_folder(m.g, "/t", "up").error().message(), "chemin de repo invalide : ../elsewhere");
  EXPECT_EQ(repo_folder(m.g, "/t", "abs").error().message(), "chemin de repo invalide : /etc");
}

}  // namespace
}  // namespace tiravelon::explore
