#pragma once
// A Git repository built by a test: "git" run without a shell, with a fixed identity and fixed
// author and committer dates, so that the history it leaves is the same on every run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace tiravelon::cli::testing {

/// Runs "git" in `dir` with `args`, dated `date` (ISO 8601, UTC); fails the test when it fails.
inline void git_in(const std::filesystem::path& dir, std::vector<std::string> args,
                   const std::string& date = "2024-01-10T09:00:00Z") {
  std::vector<std::string> argv = {"env",
                                   "GIT_AUTHOR_NAME=Test",
                                   "GIT_AUTHOR_EMAIL=test@example.com",
                                   "GIT_COMMITTER_NAME=Test",
                                   "GIT_COMMITTER_EMAIL=test@example.com",
                                   "GIT_AUTHOR_DATE=" + date,
                                   "GIT_COMMITTER_DATE=" + date,
                                   "GIT_CONFIG_NOSYSTEM=1",
                                   "HOME=" + dir.string(),
                                   "git",
                                   "-c",
                                   "init.defaultBranch=main",
                                   "-c",
                                   "commit.gpgsign=false",
                                   "-C",
                                   dir.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = platform::run_capture(argv);
  ASSERT_TRUE(run.has_value());
  ASSERT_EQ(run->status, 0) << args.front();
}

/// Makes `dir` a repository and commits everything in it at `date`.
inline void commit_all(const std::filesystem::path& dir, const std::string& message, const std::string& date) {
  if (!std::filesystem::exists(dir / ".git")) git_in(dir, {"init", "-q"}, date);
  git_in(dir, {"add", "-A"}, date);
  git_in(dir, {"commit", "-q", "-m", message}, date);
}

}  // namespace tiravelon::cli::testing
