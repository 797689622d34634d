// The route extraction driver: every input goes to the extractors of its language family, on a
// copy of its text with the comments blanked; JavaScript router routes wait for their mount
// prefixes, the Django configurations and the older .NET projects are read as a whole, and the
// result is sorted with one record per (file, label).
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "discover/code/paths.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/legacy/legacy.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::endpoints {

namespace {

enum class Kind { source, razor };

struct Route {
  Kind kind;
  Family family;
};

// The extractors of a file, from the extension of its lower-cased path.
std::optional<Route> route_of(std::string_view lower) {
  size_t dot = lower.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view ext = lower.substr(dot + 1);
  if (ext == "cs") return Route{Kind::source, Family::csharp};
  if (ext == "go") return Route{Kind::source, Family::go};
  if (ext == "js" || ext == "ts" || ext == "mjs" || ext == "cjs" || ext == "mts" || ext == "cts") {
    return Route{Kind::source, Family::javascript};
  }
  if (ext == "py") return Route{Kind::source, Family::python};
  if (ext == "java" || ext == "kt") return Route{Kind::source, Family::java};
  if (ext == "razor" || ext == "cshtml") return Route{Kind::razor, Family::csharp};
  return std::nullopt;
}

// Sorted by (file, label, offset), the first record of each (file, label) standing for every
// later one.
void settle(std::vector<Found>& out) {
  std::stable_sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.label != b.label) return a.label < b.label;
    return a.offset < b.offset;
  });
  auto last = std::unique(out.begin(), out.end(),
                          [](const Found& a, const Found& b) { return a.file == b.file && a.label == b.label; });
  out.erase(last, out.end());
}

}  // namespace

std::string http_label(std::string_view verb, std::string_view path) {
  std::string label;
  label.reserve(verb.size() + 1 + path.size());
  for (char c : verb) label += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  label += ' ';
  label += path;
  return label;
}

std::vector<Found> extract_with(std::span<const Input> inputs, const MountContext& mounts,
                                std::vector<Found> legacy) {
  const ProtoMap proto_map = protos(inputs);
  const legacy::Projects projects = legacy::projects(inputs);
  // Each file is read on its own, in parallel; what the files give is then joined in file order,
  // as one pass over them would have given it.
  struct PerFile {
    std::vector<Found> out;
    std::optional<JsRouters> routers;
  };
  std::vector<PerFile> per_file(inputs.size());
  // The files read as Java or Kotlin: 1, or 2 for one that may hold a Feign client extending an
  // interface.
  std::vector<char> java(inputs.size(), 0);
  platform::parallel_for(inputs.size(), [&](size_t i) {
    const Input& in = inputs[i];
    if (in.text.empty()) return;
    const std::string lower = ascii_lower(in.path);
    auto route = route_of(lower);
    if (!route) return;
    std::vector<Found>& out = per_file[i].out;
    // Pages are read as written, wherever they are: their directive is no code to blank.
    if (route->kind == Kind::razor) {
      razor_routes(in.text, i, out);
      return;
    }
    if (code::is_test_like(lower) || code::is_served_or_generated(lower)) return;
    // Each thread blanks every file it reads into the same buffer.
    thread_local std::string blanked;
    blank_comments_into(in.text, route->family, blanked);
    switch (route->family) {
      case Family::csharp:
        csharp_routes(blanked, i, proto_map, out, projects.in_legacy(i));
        break;
      case Family::go:
        go_routes(blanked, i, proto_map, out);
        break;
      case Family::javascript:
        per_file[i].routers.emplace().scan(blanked, i, proto_map, out);
        break;
      case Family::python:
        python_routes(blanked, i, proto_map, out);
        break;
      case Family::java:
        java[i] = may_extend(in) ? 2 : 1;
        java_routes(blanked, i, proto_map, out);
        break;
    }
  });
  // The interfaces that Feign clients extend are read across the Java and Kotlin files of each
  // unit; the files that declare them are read again with them.
  if (std::find(java.begin(), java.end(), 2) != java.end()) {
    std::vector<size_t> java_files, extending;
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (java[i]) java_files.push_back(i);
      if (java[i] == 2) extending.push_back(i);
    }
    const std::vector<FeignBase> bases = feign_bases(inputs, java_files, extending, false);
    for (auto first = bases.begin(); first != bases.end();) {
      const size_t file = first->file;
      auto last = std::find_if(first, bases.end(), [&](const FeignBase& b) { return b.file != file; });
      per_file[file].out.clear();
      java_routes_with(blank_comments(inputs[file].text, Family::java), file, proto_map,
                       std::span<const FeignBase>(first, last), per_file[file].out);
      first = last;
    }
  }
  std::vector<Found> out;
  JsRouters routers;
  for (PerFile& f : per_file) {
    std::move(f.out.begin(), f.out.end(), std::back_inserter(out));
    if (f.routers) routers.absorb(std::move(*f.routers));
  }
  routers.finish(inputs, mounts, out);
  django(inputs, out);
  // Settled on their own, the legacy records win or lose against the others as they would
  // unsettled: of the records of one (file, label), the first of the least offset stays, and the
  // legacy ones all come after the others.
  std::move(legacy.begin(), legacy.end(), std::back_inserter(out));
  settle(out);
  return out;
}

std::vector<Found> extract_with(std::span<const Input> inputs, const MountContext& mounts) {
  return extract_with(inputs, mounts, legacy_interfaces(inputs));
}

std::vector<Found> legacy_interfaces(std::span<const Input> inputs) {
  std::vector<Found> out;
  legacy::exposed(inputs, out);
  settle(out);
  return out;
}

}  // namespace tiravelon::endpoints
