// `bench` over the committed corpus: the table, the baseline rewrite and the regression guard.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bench/bench.hpp"
#include "../../support.hpp"
#include "closed_output.hpp"

namespace tiravelon::cli::testing {
namespace {

const std::filesystem::path SOURCE_CORPUS = std::filesystem::path(TIRAVELON_SOURCE_DIR) / "corpus";

/// A copy of the committed corpus, its checkouts prepared by its own fetch script.
struct Corpus {
  // Declared before path, whose initialiser uses it; members are initialised in declaration order,
  // so swapping the two would read an unconstructed folder.
  ScratchDir dir;
  std::filesystem::path path = dir.path / "corpus";
  Corpus() {
    std::filesystem::copy(SOURCE_CORPUS, path, std::filesystem::copy_options::recursive);
    // Checkouts copied along from the source tree are discarded, so the tests run on what the
    // fetch script prepares in this copy.
    std::filesystem::remove_all(path / ".cache");
    // The quotes keep a path with spaces in one piece. Only standard output is discarded, so the
    // script's errors still show in the test log.
    const std::string command = "bash '" + (path / "fetch.sh").string() + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::filesystem::path baseline() const { return path / "baseline.json"; }
};

TEST(BenchCommand, PrintsTheTableOfTheCommittedCorpusAndMatchesItsBaseline) {
  Corpus corpus;
  Capture capture;
  EXPECT_EQ(run_with(capture, {"tiravelon", "bench", corpus.path.string()}), 0) << capture.err_text();
  expect_golden_file(capture.out_text(), std::string(TIRAVELON_FIXTURES) + "/bench/corpus.expected.md");
  EXPECT_EQ(capture.err_text(), "");
}

TEST(BenchCommand, UpdateBaselineRewritesTheFileWhole) {
  Corpus corpus;
  // This content matches no real row, so if any of it were merged instead of replaced, the
  // comparison with the committed file below would fail.
  spit(corpus.baseline(), "{\"stale\": {}}\n");
  Capture capture;
  EXPECT_EQ(run_with(capture, {"tiravelon", "bench", corpus.path.string(), "--update-baseline"}), 0);
  EXPECT_EQ(capture.err_text(), "tiravelon: référence réécrite → " + corpus.baseline().string() + "\n");
  EXPECT_FALSE(capture.out_text().empty());
  // The rewritten file is the committed one: the baseline in the repository is up to date.
  expect_golden_file(slurp(corpus.baseline()), SOURCE_CORPUS / "baseline.json");
  // A temporary file left beside the baseline would mean that the rewrite did not finish by moving
  // it into place or removing it.
  for (const auto& entry : std::filesystem::directory_iterator(corpus.path)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".baseline.json.tmp-")) << entry.path();
  }
}

TEST(BenchCommand, ARegressionAgainstTheBaselineFailsAfterTheTable) {
  Corpus corpus;
  auto stored = bench::read_baseline(slurp(corpus.baseline()));
  ASSERT_TRUE(stored) << stored.error().display();
  bench::Score& uses = stored->at("guichet").at("uses");
  // Raising the stored scores makes the measured ones look worse: recall falls from 100.0 % to 0.0
  // %. The added "retired row" has no counterpart in the run, and a row that disappears counts as
  // a regression too.
  uses.recall = 1.0;
  uses.precision = 1.0;
  (*stored)["guichet"]["retired row"] = uses;
  spit(corpus.baseline(), bench::write_baseline(*stored));

  Capture capture;
  EXPECT_EQ(run_with(capture, {"tiravelon", "bench", corpus.path.string()}), 1);
  // The table is printed in full even though the run fails, so the figures behind the verdict can
  // be read.
  EXPECT_TRUE(capture.out_text().starts_with("| Source | Type |"));
  EXPECT_EQ(capture.err_text(),
            "Error: régressions par rapport à la référence :\n"
            "guichet/retired row : disparu du rapport\n"
            "guichet/uses : rappel 100.0 % → 0.0 %\n");

  // A reader of the table that went away early changes nothing of the verdict.
  const Output gone = reader_gone();
  Capture piped;
  const std::vector<std::string> args = {"tiravelon", "bench", corpus.path.string()};
  // The table cannot be written here, yet the exit code and the messages must equal those of the
  // captured run.
  EXPECT_EQ(run(args, Streams{gone.get(), piped.err}), 1);
  EXPECT_EQ(piped.err_text(), capture.err_text());
}

TEST(BenchCommand, MissingBaselineOrCheckoutSaysWhatToRun) {
  Corpus corpus;
  std::filesystem::remove(corpus.baseline());
  Capture no_baseline;
  EXPECT_EQ(run_with(no_baseline, {"tiravelon", "bench", corpus.path.string()}), 1);
  // Scores are computed and printed before the baseline is read, so its absence costs the
  // comparison but not the table.
  EXPECT_FALSE(no_baseline.out_text().empty());
  EXPECT_TRUE(no_baseline.err_text().starts_with(
      "Error: corpus/baseline.json absent : lancer avec --update-baseline\n\nCaused by:"))
      << no_baseline.err_text();

  // A baseline that is a link to a device that never ends is refused, never read.
  std::filesystem::create_symlink("/dev/zero", corpus.baseline());
  Capture device;
  EXPECT_EQ(run_with(device, {"tiravelon", "bench", corpus.path.string()}), 1);
  EXPECT_TRUE(device.err_text().ends_with("Caused by:\n    Not a regular file\n")) << device.err_text();

  // The baseline is still the link to the device at this point. The error names the checkout
  // instead, and no table appears, because a missing checkout stops the run before either is
  // reached.
  std::filesystem::remove_all(corpus.path / ".cache" / "guichet");
  Capture no_checkout;
  EXPECT_EQ(run_with(no_checkout, {"tiravelon", "bench", corpus.path.string()}), 1);
  EXPECT_EQ(no_checkout.out_text(), "");
  EXPECT_EQ(no_checkout.err_text(),
            "Error: " + (corpus.path / ".cache" / "guichet").string() + " absent : lancer corpus/fetch.sh\n");
}

}  // namespace
}  // namespace tiravelon::cli::testing
