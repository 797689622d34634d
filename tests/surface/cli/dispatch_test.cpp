#include "surface/cli/dispatch.hpp"

#include <gtest/gtest.h>

#include "../../support.hpp"

namespace tiravelon::cli {
namespace {

using testing::Capture;
using testing::run_with;

TEST(Chained, ShowsCausesAsThePlatformConventionWants) {
  EXPECT_EQ(chained(Error("seul")), "seul");
  EXPECT_EQ(chained(Error("Permission denied").context("impossible d'écrire out/graph.json")),
            "impossible d'écrire out/graph.json\n\nCaused by:\n    Permission denied");
  EXPECT_EQ(chained(Error("c").context("b").context("a")), "a\n\nCaused by:\n    0: b\n    1: c");
  EXPECT_EQ(chained(Error("l1\nl2").context("top")), "top\n\nCaused by:\n    l1\n    l2");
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

}  // namespace
}  // namespace tiravelon::cli
