/*
 * Classifies a path by plain string tests: whole '/'-separated segments against short word lists,
 * and prefixes, suffixes or marks in the file name. `origin_of` chains three of the tests, and the
 * first that holds decides. `is_test_like` builds on `is_test_path` after cutting off JVM package
 * folders, and `is_entrypoint_name` in turn reuses `is_test_like` on a path it has lowered itself.
 * `pep503` stands apart and rewrites a name in a single pass. Nothing here keeps state, so calls
 * may come in any order.
 */
#include "discover/code/paths.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::code {
namespace {

// The segments are views, so the text behind `path` must outlive them.
std::vector<std::string_view> segments(std::string_view path) { return split(path, '/'); }

template <size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

}  // namespace

// A non-empty segment, ASCII letters lowered, that names a test folder or ends like a test project.
bool is_test_path(std::string_view path) {
  static constexpr std::array<std::string_view, 6> NAMES = {"e2e",   "test",  "spec",
                                                            "tests", "specs", "__tests__"};
  static constexpr std::array<std::string_view, 4> ENDINGS = {".tests", ".unittests",
                                                              ".functionaltests", "_test"};
  // The file name is tested as a segment too, extension included. NAMES needs the whole segment,
  // so "latest" is no match for "test", while ENDINGS accepts any prefix: "Shop.UnitTests" is
  // lowered to "shop.unittests" and matches.
  for (std::string_view segment : segments(path)) {
    if (segment.empty()) continue;
    std::string lower = ascii_lower(segment);
    if (one_of(lower, NAMES)) return true;
    for (std::string_view ending : ENDINGS) {
      if (lower.ends_with(ending)) return true;
    }
  }
  return false;
}

bool is_lockfile(std::string_view path) {
  std::string_view name = file_name(path);
  // "packages.lock.json" needs its own test because it ends in ".lock.json", which neither the
  // ".lock" nor the "-lock.json" suffix covers.
  return name.ends_with(".lock") || name.ends_with("-lock.json") || name.ends_with("-lock.yaml") ||
         name == "go.sum" || name == "packages.lock.json" || name == "npm-shrinkwrap.json";
}

namespace {

// The length of `path` up to the end of its first JVM main source root, or all of it when it has
// none: the folders below such a root are package names, not markers.
size_t before_packages(std::string_view path) {
  static constexpr std::string_view ROOTS[] = {"src/main/java/", "src/main/kotlin/", "src/main/groovy/",
                                               "src/main/scala/"};
  for (size_t at = path.find("src/main/"); at != std::string_view::npos; at = path.find("src/main/", at + 1)) {
    // The match must start a segment, so "xsrc/main/java/" is passed over and the search goes on
    // one character further.
    if (at != 0 && path[at - 1] != '/') continue;
    for (std::string_view root : ROOTS) {
      // The root itself stays in the kept part: for "app/src/main/java/com/example/A.java" the
      // match is at 4 and the root has 14 characters, so 18 is returned and "com/example" is cut
      // off.
      if (path.substr(at).starts_with(root)) return at + root.size();
    }
  }
  return path.size();
}

// Whether `path` has the folder `folder` (one or more whole segments, '/'-joined) above its file.
bool has_folder(std::string_view path, std::string_view folder) {
  for (size_t at = path.find(folder); at != std::string_view::npos; at = path.find(folder, at + 1)) {
    const size_t end = at + folder.size();
    // Both ends must fall on segment borders. The '/' required after the match also means that a
    // file merely named like the folder does not count.
    if ((at == 0 || path[at - 1] == '/') && end < path.size() && path[end] == '/') return true;
  }
  return false;
}

}  // namespace

bool is_test_like(std::string_view path) {
  // The file name and the folders above a source root can mark the file; package folders cannot.
  const std::string_view marked = path.substr(0, before_packages(path));
  // With a source root, `marked` ends in '/' and holds no file name:
  // "examples/src/main/java/A.java" is still test-like through its folder,
  // "src/main/java/com/test/A.java" is not. The name tests below use the full path's file name, so
  // they apply under a source root as well.
  if (is_test_path(marked)) return true;
  std::string_view name = file_name(path);
  // The punctuation on both sides is part of each mark, so "button.test.tsx" matches and
  // "latest.js" does not.
  static constexpr std::array<std::string_view, 7> MARKS = {
      ".test.", ".spec.", ".stories.", ".e2e.", "-spec.", "_spec.", "-test."};
  for (std::string_view mark : MARKS) {
    if (name.find(mark) != std::string_view::npos) return true;
  }
  if (name.starts_with("test_") || name.ends_with("_test.py") || name.ends_with("_tests.py")) {
    return true;
  }
  static constexpr std::array<std::string_view, 9> FOLDERS = {
      "docs",     "mocks",    "__mocks__", "example",   "examples",
      "cypress",  "fixtures", "testdata",  "playwright"};
  for (std::string_view segment : segments(marked)) {
    if (one_of(segment, FOLDERS)) return true;
  }
  return false;
}

// "gradle/wrapper" has to appear as two adjacent folders; other files under "gradle" are not
// tooling by this rule.
bool is_build_tooling(std::string_view path) { return has_folder(path, ".mvn") || has_folder(path, "gradle/wrapper"); }

bool is_bundled_library(std::string_view path) {
  const std::string_view name = file_name(path);
  if (name.ends_with(".min.js") || name.ends_with(".min.mjs") || name.ends_with(".bundle.js")) return true;
  // A client-library folder of a served folder: wwwroot/lib, static/js/lib, public/vendor.
  static constexpr std::array<std::string_view, 3> SERVED = {"static", "public", "wwwroot"};
  static constexpr std::array<std::string_view, 2> LIBRARIES = {"lib", "vendor"};
  const std::string_view folders = path.substr(0, path.size() - name.size());
  // Avoids splitting most paths. `folders` keeps its trailing '/', so a "lib" or "vendor" segment
  // must show up here as "lib/" or "vendor/"; a chance hit such as "mylib/" is rejected by the
  // segment loop.
  if (folders.find("lib/") == std::string_view::npos && folders.find("vendor/") == std::string_view::npos) return false;
  bool served = false;
  for (std::string_view segment : segments(folders)) {
    // `served` can only come from an earlier segment, so the order of folders matters:
    // "static/js/lib/a.js" is bundled, "lib/static/a.js" is not.
    if (served && one_of(segment, LIBRARIES)) return true;
    served = served || one_of(segment, SERVED);
  }
  return false;
}

Origin origin_of(std::string_view path) {
  // The order settles overlaps: "static/vendor/tests/x.js" is also test-like, but must come out as
  // bundled so that `is_foreign` sets it aside.
  if (is_bundled_library(path)) return Origin::bundled;
  if (is_build_tooling(path)) return Origin::tooling;
  if (is_test_like(path)) return Origin::test_like;
  return Origin::own;
}

bool is_entrypoint_name(std::string_view path, std::string_view text) {
  // Kept in a named variable because `parts`, `name`, `stem` and `folders` are all views into it.
  const std::string lower = ascii_lower(path);
  const std::vector<std::string_view> parts = segments(lower);
  const std::string_view name = parts.back();
  // Cut at the first dot, not the last: "main.test.ts" gives "main", and a dotfile gives an empty
  // stem that the leading-dot test below picks up.
  const std::string_view stem = name.substr(0, name.find('.'));
  const std::span<const std::string_view> folders(parts.data(), parts.size() - 1);

  static constexpr std::array<std::string_view, 22> STEMS = {
      "app",      "cli",      "main",     "wsgi",     "asgi",       "index",
      "setup",    "tasks",    "hooks",    "server",   "manage",     "worker",
      "noxfile",  "fabfile",  "__main__", "__init__", "conftest",   "gulpfile",
      "gruntfile", "middleware", "setuptests", "instrumentation"};
  if (one_of(stem, STEMS)) return true;
  if (name.find(".config.") != std::string_view::npos ||
      name.find(".setup.") != std::string_view::npos) {
    return true;
  }
  if (name.starts_with('.')) return true;
  for (std::string_view folder : folders) {
    if (folder.starts_with('.')) return true;
  }
  // Written as `i + 1 < size` so that a path without folders does not wrap around below zero. The
  // pair must be adjacent, as in Django's "shop/management/commands/sync.py".
  for (size_t i = 0; i + 1 < folders.size(); ++i) {
    if (folders[i] == "management" && folders[i + 1] == "commands") return true;
  }
  static constexpr std::array<std::string_view, 9> FOLDERS = {
      "app", "api", "bin", "pages", "theme", "routes", "scripts", "plugins", "migrations"};
  for (std::string_view folder : folders) {
    if (one_of(folder, FOLDERS)) return true;
  }
  if (is_test_like(lower)) return true;
  // A plain search for both words anywhere in the text, not a parse of the main guard. With empty
  // text neither is found, and a Python file that got this far is no entry point.
  if (lower.ends_with(".py") && text.find("__name__") != std::string_view::npos &&
      text.find("__main__") != std::string_view::npos) {
    return true;
  }
  // Go code is imported by folder, never file by file: every Go file stands on its own.
  return lower.ends_with(".go");
}

bool is_served_or_generated(std::string_view path) {
  static constexpr std::array<std::string_view, 11> FOLDERS = {
      "out",     "dist",    "build",    ".next",    "public",   "static",
      "assets",  "wwwroot", "coverage", "genproto", "generated"};
  for (std::string_view segment : segments(path)) {
    if (one_of(segment, FOLDERS)) return true;
  }
  // These marks are searched in the whole path, not by segment, to catch protobuf output such as
  // "user_pb2_grpc.py", "user.pb.go" and "user_pb.js".
  return path.find("_pb2") != std::string_view::npos ||
         path.find(".pb.") != std::string_view::npos ||
         path.find("_pb.") != std::string_view::npos;
}

std::string pep503(std::string_view name, bool unicode_lower) {
  std::string out;
  out.reserve(name.size());
  bool pending = false;
  size_t pos = 0;
  while (pos < name.size()) {
    const unsigned char byte = static_cast<unsigned char>(name[pos]);
    if (byte == '-' || byte == '.' || byte == '_') {
      pending = true;
      ++pos;
      continue;
    }
    // A separator run is only remembered, and written when a later character follows.
    // "--Foo.._Bar-" becomes "foo-bar": the leading run finds `out` empty, the middle one yields a
    // single '-', and the trailing one is never written.
    if (pending && !out.empty()) out.push_back('-');
    pending = false;
    if (byte < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                               : static_cast<char>(byte));
      ++pos;
      continue;
    }
    // Each character on its own, so no context (such as a final sigma) changes its mapping.
    const size_t start = pos;
    // Called to move `pos` past one whole character; the loop depends on that advance to end. The
    // bytes are then taken from `name` itself, so without `unicode_lower` they are copied
    // unchanged.
    unicode::decode(name, pos);
    if (unicode_lower) {
      out += unicode::to_lower(name.substr(start, pos - start));
    } else {
      out += name.substr(start, pos - start);
    }
  }
  return out;
}

}  // namespace tiravelon::code
