#pragma once
// Classification of scanned files by their repository-relative, '/'-separated path: lock files,
// test and example material, entry points, served or generated output, and the normal form of a
// Python distribution name. Pure functions; none fails.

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
/// lowered; only the test-folder rule ignores case on its own.
bool is_test_like(std::string_view path);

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
