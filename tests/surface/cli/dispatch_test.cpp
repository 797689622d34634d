/*
 * Checks how a command line's outcome becomes text, output stream and exit code. One test formats
 * error chains directly; the others run whole command lines and read back both streams through a
 * Capture, which is created anew for each run so that no text carries over. In these cases a usage
 * error gives 2, a text that cannot be written gives 1, and a reader that has gone gives 0.
 */
#include "surface/cli/dispatch.hpp"

#include <gtest/gtest.h>

#include "../../support.hpp"
#include "closed_output.hpp"

namespace tiravelon::cli {
namespace {

using testing::Capture;
using testing::run_with;

TEST(Chained, ShowsCausesAsThePlatformConventionWants) {
  EXPECT_EQ(chained(Error("seul")), "seul");
  // context() wraps from the outside, so the text added last comes first. A single cause is
  // indented by four spaces and gets no number.
  EXPECT_EQ(chained(Error("Permission denied").context("impossible d'écrire out/graph.json")),
            "impossible d'écrire out/graph.json\n\nCaused by:\n    Permission denied");
  EXPECT_EQ(chained(Error("c").context("b").context("a")), "a\n\nCaused by:\n    0: b\n    1: c");
  EXPECT_EQ(chained(Error("l1\nl2").context("top")), "top\n\nCaused by:\n    l1\n    l2");
  // Further lines of a numbered cause line up under its text: four spaces plus the width of "0: "
  // make seven before "b2".
  EXPECT_EQ(chained(Error("c").context("b1\nb2").context("a")), "a\n\nCaused by:\n    0: b1\n       b2\n    1: c");
}

TEST(Run, ParserOutcomesGoToTheirStreamWithTheirCode) {
  {
    Capture c;
    EXPECT_EQ(run_with(c, {"tiravelon"}), 2);
    EXPECT_EQ(c.out_text(), "");
    EXPECT_TRUE(c.err_text().starts_with("Binaire tiravelon.\n"));
  }
  {
    Capture c;
    EXPECT_EQ(run_with(c, {"tiravelon", "--help"}), 0);
    EXPECT_TRUE(c.out_text().starts_with("Binaire tiravelon.\n"));
    EXPECT_EQ(c.err_text(), "");
  }
  {
    Capture c;
    EXPECT_EQ(run_with(c, {"tiravelon", "-V"}), 0);
    EXPECT_EQ(c.out_text(), "tiravelon-cli 0.1.0\n");
  }
  {
    Capture c;
    EXPECT_EQ(run_with(c, {"tiravelon", "scan", "--json"}), 2);
    EXPECT_EQ(c.out_text(), "");
    EXPECT_TRUE(c.err_text().starts_with("error: unexpected argument '--json' found\n"));
  }
}

// Help and version texts that were not written are failures like any other; a reader that went
// away ends them quietly with their own status.
TEST(Run, HelpAndVersionThatCannotBeWrittenFail) {
  const std::tuple<testing::Output (*)(), int, std::string> outputs[] = {
      {testing::full_device, 1, "Error: No space left on device\n"},
      {testing::not_writable, 1, "Error: Bad file descriptor\n"},
      {testing::reader_gone, 0, ""},
  };
  const std::vector<std::string> commands[] = {
      {"tiravelon", "--help"}, {"tiravelon", "--version"}, {"tiravelon", "scan", "--help"}, {"tiravelon", "diff", "--help"}};
  for (const std::vector<std::string>& args : commands) {
    for (const auto& [make, code, message] : outputs) {
      // Made inside the loop so that every run starts with an unused stream. The error stream
      // stays the Capture's, so the failure message can still be read.
      const testing::Output output = make();
      ASSERT_NE(output, nullptr);
      Capture c;
      EXPECT_EQ(run(args, Streams{output.get(), c.err}), code) << args[1] << " " << message;
      EXPECT_EQ(c.err_text(), message) << args[1];
    }
  }
}

}  // namespace
}  // namespace tiravelon::cli
