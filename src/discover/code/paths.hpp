#pragma once
// Classification of scanned files by their repository-relative, '/'-separated path: lock files,
// test and example material, build tooling and bundled libraries (what a file is to its unit),
// entry points, served or generated output, and the normal form of a Python distribution name.
// Pure functions; none fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace tiravelon::code {

/// Whether the file name (last '/'-separated segment) is a dependency lock file; case-sensitive.
bool is_lockfile(std::string_view path);

/// Whether a '/'-separated segment, ASCII letters lowered, is "e2e", "test", "spec", "tests",
/// "specs" or "__tests__", or ends in ".tests", ".unittests", ".functionaltests" or "_test".
/// Shared by the import stage and the service extraction.
bool is_test_path(std::string_view path);

/// Whether the path is test, example or fixture material. Callers pass it with ASCII letters
/// lowered; only the test-folder rule ignores case on its own. Below a JVM main source root
/// ("src/main/java/", "src/main/kotlin/", "src/main/groovy/", "src/main/scala/") folders are
/// package names, so none of them marks the file ("com/example" is production code there).
bool is_test_like(std::string_view path);

/// What a file is to the unit that holds it.
enum class Origin : uint8_t {
  own,        ///< the unit's own code
  test_like,  ///< test, example or fixture material (`is_test_like`)
  tooling,    ///< build tooling checked in beside the code (`is_build_tooling`)
  bundled,    ///< a third-party library copied into the unit (`is_bundled_library`)
};

/// Whether the path lies in the build tool's own files: a `.mvn` folder (the Maven wrapper) or
/// Gradle's `gradle/wrapper` folder. Callers pass it with ASCII letters lowered.
bool is_build_tooling(std::string_view path);

/// Whether the file is a bundled third-party library: its name ends in ".min.js", ".min.mjs" or
/// ".bundle.js", or it lies under "wwwroot/lib/", or under a "lib" or "vendor" folder somewhere
/// inside a "static", "public" or "wwwroot" folder. Callers pass it with ASCII letters lowered.
bool is_bundled_library(std::string_view path);

/// The origin of a file: a bundled library first, then build tooling, then test-like material,
/// else the unit's own code. Callers pass the path with ASCII letters lowered. The stages that set
/// foreign code aside all ask this one question.
Origin origin_of(std::string_view path);

/// Whether code of this origin is no part of the unit's code at all: tooling and bundled
/// libraries give no flows, calls or findings (test code still gives its own).
inline bool is_foreign(Origin origin) { return origin == Origin::tooling || origin == Origin::bundled; }

/// Whether the file counts as an entry point that needs no importer; `text` is the file's text,
/// empty when it was not loaded.
bool is_entrypoint_name(std::string_view path, std::string_view text);

/// Whether the path lies in build output, a served folder or generated code. Callers pass it
/// with ASCII letters lowered.
bool is_served_or_generated(std::string_view path);

/// The normal form of a Python distribution name: letters lower-cased (all of Unicode, or ASCII
/// capitals only when `unicode_lower` is false, as manifests want), each run of
/// '-', '.' and '_' between other characters made one '-', such runs at either end dropped.
std::string pep503(std::string_view name, bool unicode_lower = true);

}  // namespace tiravelon::code
