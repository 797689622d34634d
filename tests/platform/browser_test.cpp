/*
 * Checks how the browser command is chosen and that the address reaches the program as one
 * untouched argument. The tests steer the choice through TIRAVELON_BROWSER, and one of them
 * launches a real script that records its arguments in a file.
 */
#include "platform/browser.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

/// Sets an environment variable for the length of a test.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, so the name must outlive the object; the string literals used here do.
  const char* name_;
  // Empty when the variable was unset, which the destructor restores differently from a variable
  // set to "".
  std::optional<std::string> old_;
};

TEST(Browser, CommandIsTheChosenProgramAndTheAddressAsOneArgument) {
  {
    ScopedEnv env("TIRAVELON_BROWSER", "firefox");
    EXPECT_EQ(browser_command("http://127.0.0.1:7457/"), (std::vector<std::string>{"firefox", "http://127.0.0.1:7457/"}));
  }
  ScopedEnv env("TIRAVELON_BROWSER", "");
  EXPECT_EQ(browser_command("u").front(), "xdg-open");
}

TEST(Browser, OpensWithoutAShell) {
  testing::TempTree tree;
  auto out = tree.path("args.txt");
  // The script writes its argument count and arguments to args.tmp, then renames it, so args.txt
  // is complete as soon as it exists.
  auto script = tree.file("browser.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                         "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
  ::chmod(script.c_str(), 0755);
  ScopedEnv env("TIRAVELON_BROWSER", script.string());
  // A shell would split this at the space, "&" and ";" and run the touch.
  const std::string url = "http://127.0.0.1:7457/?a=1&b=$(touch pwned);x y";
  ASSERT_TRUE(open_browser(url));
  // The script may still be running when open_browser returns, so poll for up to 500 × 10 ms, five
  // seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "1|" + url + "|");
  EXPECT_FALSE(std::filesystem::exists(tree.path("pwned")));
}

TEST(Browser, MissingProgramIsAnError) {
  auto r = spawn_detached(std::vector<std::string>{"tiravelon-no-such-program-here", "x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "impossible de lancer tiravelon-no-such-program-here");
}

}  // namespace
}  // namespace tiravelon::platform
