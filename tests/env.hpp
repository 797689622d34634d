#pragma once
// Environment settings and stand-in programs for tests: a variable set for the length of a test,
// a private data home, and a script that records the arguments it was started with.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tiravelon::cli::testing {

/// Sets (or, with no value, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

/// A fresh temporary folder, removed at the end of the scope.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tiravelon-env-XXXXXX").string();
    path = std::filesystem::canonical(::mkdtemp(tmpl.data()));
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

/// A copy of a fixture folder (a path below tests/fixtures) that a test may change, kept under
/// the fixture's own name.
struct FixtureCopy {
  TempFolder folder;
  std::filesystem::path path;
  explicit FixtureCopy(const std::string& fixture, const std::string& name = "")
      : path(folder.path / (name.empty() ? std::filesystem::path(fixture).filename().string() : name)) {
    std::filesystem::copy(std::string(TIRAVELON_FIXTURES) + "/" + fixture, path,
                          std::filesystem::copy_options::recursive);
  }
};

/// XDG_DATA_HOME pointed at a fresh folder: the user's real data folder is never touched.
struct ScopedDataHome {
  TempFolder folder;
  ScopedEnv env{"XDG_DATA_HOME", folder.path.string()};
  /// The program's data folder inside it.
  std::filesystem::path data() const { return folder.path / "Quendril"; }
};

/// Writes an executable script `dir`/`name` that records its arguments, one per line, into
/// `dir`/`name`.args, prints `output` and exits with `status`.
inline std::filesystem::path stub_program(const std::filesystem::path& dir, const std::string& name,
                                          const std::string& output = "", int status = 0) {
  std::filesystem::create_directories(dir);
  auto script = dir / name;
  auto args = dir / (name + ".args");
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args.string()
                        << ".tmp'\n/bin/mv '" << args.string() << ".tmp' '" << args.string() << "'\nprintf '%s' '"
                        << output << "'\nexit " << status << "\n";
  ::chmod(script.c_str(), 0755);
  return script;
}

/// The arguments the stub `dir`/`name` recorded, waiting up to five seconds for them.
inline std::vector<std::string> recorded_args(const std::filesystem::path& dir, const std::string& name) {
  auto args = dir / (name + ".args");
  for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> out;
  std::ifstream in(args);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace tiravelon::cli::testing

namespace tiravelon::cli::testing {
/// Every test of this program gets a private data home, so that no test ever writes into the
/// data folder of the user who runs it.
inline const ScopedDataHome PROCESS_DATA_HOME;
}  // namespace tiravelon::cli::testing
