// `brief`, `explain` and `verify` on the scanned sample: whole outputs against committed golden
// files, the claims files `verify` refuses before any scan, its reports and exit codes.
#include "surface/cli/agent_commands.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../support.hpp"
#include "closed_output.hpp"

namespace tiravelon::cli {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::run_with;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// The sample copied out of this checkout, so that no enclosing Git repository lends it a commit.
class AgentCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    fs::copy(fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop", dir_->path / "shop", fs::copy_options::recursive);
    fs::remove_all(dir_->path / "shop" / ".tiravelon");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string shop() { return (dir_->path / "shop").string(); }
  static fs::path golden(const std::string& name) { return fs::path(TIRAVELON_FIXTURES) / "agent" / name; }

  /// Standard output of a run that must succeed without a word on standard error.
  static std::string output(std::vector<std::string> args) {
    args.insert(args.begin(), "tiravelon");
    Capture c;
    EXPECT_EQ(run_with(c, args), 0) << c.err_text();
    EXPECT_EQ(c.err_text(), "");
    return c.out_text();
  }

  /// A claims file with `text` in the scratch folder.
  static std::string claims(const std::string& name, const std::string& text) {
    const fs::path p = dir_->path / name;
    spit(p, text);
    return p.string();
  }

  static inline ScratchDir* dir_ = nullptr;
};

TEST_F(AgentCommands, BriefIsTheSameBytesOnEveryRun) {
  const std::string first = output({"brief", shop()});
  EXPECT_EQ(output({"brief", shop()}), first);
  testing::expect_golden_file(first, golden("shop.brief.json"));
}

TEST_F(AgentCommands, ExplainTheMapAndOneUnit) {
  testing::expect_golden_file(output({"explain", shop()}), golden("shop.explain.md"));
  testing::expect_golden_file(output({"explain", shop(), "--unit", "billing"}), golden("shop.explain-billing.md"));

  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "explain", shop(), "--unit", "nothing"}), 1);
  EXPECT_EQ(c.out_text(), "");
  EXPECT_EQ(c.err_text(), "Error: aucune unité ne correspond à « nothing »\n");
}

// The sample's own claims file: one claim out of five does not hold, which still lets the
// answer be shown.
TEST_F(AgentCommands, VerifyTheSampleClaims) {
  const std::string report =
      output({"verify", (fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop.claims.json").string(), "--path", shop()});
  testing::expect_golden_file(report, golden("shop.verify.json"));
  EXPECT_NE(report.find("\"rejected\": 1,"), std::string::npos);
  EXPECT_NE(report.find("\"displayable\": true,"), std::string::npos);
}

TEST_F(AgentCommands, VerifyRefusesBadClaimsFilesBeforeAnyScan) {
  const std::string missing = (dir_->path / "absent.json").string();
  const std::string folder = dir_->path.string();
  // Read neither whole nor at all: a link to a device that never ends, a pipe nobody writes to,
  // and a file larger than any claims file (sparse).
  const std::string zero = (dir_->path / "zero.json").string();
  fs::create_symlink("/dev/zero", zero);
  const std::string pipe = (dir_->path / "pipe.json").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string big = claims("big.json", "");
  fs::resize_file(big, (uint64_t{64} << 20) + 1);
  const std::pair<std::string, std::string> cases[] = {
      {missing, "impossible de lire " + missing + "\n\nCaused by:\n    No such file or directory"},
      {folder, "impossible de lire " + folder + "\n\nCaused by:\n    Is a directory"},
      {zero, "impossible de lire " + zero + "\n\nCaused by:\n    Not a regular file"},
      {pipe, "impossible de lire " + pipe + "\n\nCaused by:\n    Not a regular file"},
      {big, "impossible de lire " + big + "\n\nCaused by:\n    File too large"},
      {claims("latin1.json", "{\"claims\": [\xe9]}"),
       "impossible de lire " + (dir_->path / "latin1.json").string() +
           "\n\nCaused by:\n    le contenu n'est pas de l'UTF-8 valide"},
      {claims("no-claims.json", R"({"schema": "tiravelon/guide@1"})"),
       "affirmations illisibles (tiravelon/guide@1)\n\nCaused by:\n    missing field `claims` at line 1 column 31"},
      {claims("no-text.json", R"({"claims": [{"id": "a", "kind": "deduced"}]})"),
       "affirmations illisibles (tiravelon/guide@1)\n\nCaused by:\n    missing field `text` at line 1 column 42"},
      {claims("v2.json", R"({"schema": "tiravelon/guide@2", "claims": []})"),
       "schéma tiravelon/guide@2 non pris en charge (attendu tiravelon/guide@1)"},
      {claims("case.json", R"({"schema": "Tiravelon/guide@1", "claims": []})"),
       "schéma Tiravelon/guide@1 non pris en charge (attendu tiravelon/guide@1)"},
  };
  for (const auto& [file, message] : cases) {
    Capture c;
    // The target does not exist: a refusal that came after the scan would name it instead.
    EXPECT_EQ(run_with(c, {"tiravelon", "verify", file, "--path", (dir_->path / "no-target").string()}), 1);
    EXPECT_EQ(c.out_text(), "");
    EXPECT_EQ(c.err_text(), "Error: " + message + "\n");
  }
}

TEST_F(AgentCommands, VerifyExitCodeSaysWhetherTheAnswerMayBeShown) {
  const std::string accepted = R"({"id": "ok", "kind": "deduced", "text": "Billing bills orders.", "cites": ["unit:shop:billing"]})";
  const std::string rejected = R"({"id": "no", "kind": "deduced", "text": "Nothing cited."})";
  const std::string question = R"({"id": "q", "kind": "unknown", "text": "Who?"})";
  auto file = [&](int ok, int no, int q) {
    std::string list;
    for (int i = 0; i < ok; ++i) list += (list.empty() ? "" : ",") + accepted;
    for (int i = 0; i < no; ++i) list += (list.empty() ? "" : ",") + rejected;
    for (int i = 0; i < q; ++i) list += (list.empty() ? "" : ",") + question;
    return claims("rate.json", "{\"claims\": [" + list + "]}");
  };
  const std::tuple<int, int, int, int, std::string> cases[] = {
      {0, 0, 0, 1, "\"pass_rate\": 0.0,"}, {0, 0, 2, 1, "\"pass_rate\": 0.0,"}, {3, 1, 0, 1, "\"pass_rate\": 0.75,"},
      {4, 1, 0, 0, "\"pass_rate\": 0.8,"}, {1, 0, 0, 0, "\"pass_rate\": 1.0,"},
  };
  for (const auto& [ok, no, q, code, rate] : cases) {
    Capture c;
    EXPECT_EQ(run_with(c, {"tiravelon", "verify", file(ok, no, q), "--path", shop()}), code) << rate;
    EXPECT_EQ(c.err_text(), "");  // not displayable is no error: the report says it all
    EXPECT_NE(c.out_text().find(rate), std::string::npos) << c.out_text();
    EXPECT_TRUE(c.out_text().ends_with("]\n}\n")) << c.out_text();
  }
}

// A report that cannot be shown is in the pipe, whole, by the time the exit code is known.
TEST_F(AgentCommands, VerifyReportReachesAPipeBeforeTheFailingExit) {
  const std::string file = claims("none.json", R"({"claims": [{"id": "no", "kind": "deduced", "text": "x"}]})");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* out = ::fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IOFBF, 1 << 20);  // larger than the report: only a flush empties it
  Capture c;
  const std::vector<std::string> args = {"tiravelon", "verify", file, "--path", shop()};
  EXPECT_EQ(run(args, Streams{out, c.err}), 1);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  std::string received;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
  std::fclose(out);
  ::close(fds[0]);
  EXPECT_TRUE(received.starts_with("{\n  \"schema\": \"tiravelon/verify@1\",")) << received;
  EXPECT_TRUE(received.ends_with("]\n}\n")) << received;
  EXPECT_EQ(c.err_text(), "");
}

// `verify … | head`: the reader going away early changes nothing of the verdict, and says nothing;
// a report that could not be written for another reason is an error.
TEST_F(AgentCommands, VerifyGivesItsVerdictWhenTheReaderHasGone) {
  const std::string rejected = claims("rejected.json", R"({"claims": [{"id": "no", "kind": "deduced", "text": "x"}]})");
  const std::string accepted = claims(
      "accepted.json",
      R"({"claims": [{"id": "ok", "kind": "deduced", "text": "Billing bills orders.", "cites": ["unit:shop:billing"]}]})");
  const std::tuple<std::string, testing::Output (*)(), int, std::string> cases[] = {
      {rejected, testing::reader_gone, 1, ""},
      {accepted, testing::reader_gone, 0, ""},
      {accepted, testing::full_device, 1, "Error: No space left on device\n"},
  };
  for (const auto& [guide, make, code, message] : cases) {
    const testing::Output output = make();
    ASSERT_NE(output, nullptr);
    Capture c;
    const std::vector<std::string> args = {"tiravelon", "verify", guide, "--path", shop()};
    EXPECT_EQ(run(args, Streams{output.get(), c.err}), code) << guide;
    EXPECT_EQ(c.err_text(), message) << guide;
  }
}

}  // namespace
}  // namespace tiravelon::cli
