// Django URL configurations: the path(), re_path(), url() and static() entries of every module
// that assigns urlpatterns, joined along the include chains that reach them from the root
// configurations.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/unicode.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::endpoints {

namespace {

/// Includes below a root that the walk follows.
constexpr size_t MAX_DEPTH = 8;
/// Entries the walk reads in all. A configuration that includes itself under several prefixes
/// multiplies its entries at every level; real projects stay far below this.
constexpr size_t MAX_STEPS = 200'000;

bool is_quote(char c) { return c == '"' || c == '\''; }

// Position after the white space (and any of `extra`) at `pos`.
size_t skip_blank(std::string_view t, size_t pos, std::string_view extra = {}) {
  while (pos < t.size()) {
    if (extra.find(t[pos]) != std::string_view::npos) {
      ++pos;
      continue;
    }
    size_t next = pos;
    if (!unicode::is_white_space(unicode::decode(t, next))) break;
    pos = next;
  }
  return pos;
}

// The dotted module of `include("…")` when the text at `pos`, after the last route literal,
// continues with one.
std::optional<std::string> include_at(std::string_view t, size_t pos) {
  pos = skip_blank(t, pos, ")");
  if (pos >= t.size() || t[pos] != ',') return std::nullopt;
  pos = skip_blank(t, pos + 1);
  if (!t.substr(pos).starts_with("include")) return std::nullopt;
  pos = skip_blank(t, pos + 7);
  if (pos >= t.size() || t[pos] != '(') return std::nullopt;
  pos = skip_blank(t, pos + 1);
  if (pos >= t.size() || !is_quote(t[pos])) return std::nullopt;
  size_t close = t.find(t[pos], pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(t.substr(pos + 1, close - pos - 1));
}

// The index of the position just after the ')' closing the group whose '(' is at `open`, or the
// end of the text.
size_t group_end(std::string_view r, size_t open) {
  size_t depth = 0;
  for (size_t i = open; i < r.size(); ++i) {
    if (r[i] == '(') {
      ++depth;
    } else if (r[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return r.size();
}

struct Candidate {
  size_t file;
  std::string_view path;
};

// The first candidate that module `module` names: "<a/b>.py" or "<a/b>/__init__.py" below some
// folder, or "<a/b>.py" at the top.
std::optional<size_t> resolve(const std::vector<Candidate>& candidates, std::string_view module) {
  std::string rel(module);
  std::replace(rel.begin(), rel.end(), '.', '/');
  const std::string file = rel + ".py";
  const std::string package = "/" + rel + "/__init__.py";
  for (const Candidate& c : candidates) {
    if (c.path == file || (c.path.size() > file.size() && c.path.ends_with(file) &&
                           c.path[c.path.size() - file.size() - 1] == '/') ||
        c.path.ends_with(package)) {
      return c.file;
    }
  }
  return std::nullopt;
}

std::string_view without_leading_slashes(std::string_view s) {
  while (s.starts_with('/')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::vector<DjangoEntry> django_entries(std::string_view text) {
  const std::string blanked = blank_comments(text, Family::python);
  const std::string_view t = blanked;
  std::vector<DjangoEntry> out;
  for (const Match& m : pattern(Pat::DJANGO_ROUTE).find_all(t)) {
    DjangoEntry e;
    bool any = false;
    size_t pos = m.end();
    while (true) {
      pos = skip_blank(t, pos, "(");
      while (pos < t.size() && std::string_view("rRbu").find(t[pos]) != std::string_view::npos) ++pos;
      if (pos >= t.size() || !is_quote(t[pos])) break;
      size_t close = t.find(t[pos], pos + 1);
      if (close == std::string_view::npos) break;
      if (!any) e.offset = pos + 1;
      any = true;
      e.route += t.substr(pos + 1, close - pos - 1);
      pos = close + 1;
    }
    if (!any) continue;
    e.include = include_at(t, pos);
    e.regex = m.group(1) != "path";
    out.push_back(std::move(e));
  }
  for (const Match& m : pattern(Pat::DJANGO_STATIC).find_all(t)) {
    std::string_view prefix = without_leading_slashes(m.group(1));
    if (prefix.empty() || prefix.find("://") != std::string_view::npos) continue;
    out.push_back(DjangoEntry{std::string(prefix) + "<path>", false, m.span(1).first, std::nullopt});
  }
  std::stable_sort(out.begin(), out.end(), [](const DjangoEntry& a, const DjangoEntry& b) { return a.offset < b.offset; });
  return out;
}

std::string django_regex_route(std::string_view regex) {
  while (regex.starts_with('^')) regex.remove_prefix(1);
  while (regex.ends_with('$')) regex.remove_suffix(1);
  std::string out;
  size_t i = 0;
  while (i < regex.size()) {
    char c = regex[i];
    if (c == '\\') {
      if (i + 1 >= regex.size()) break;
      out += regex[i + 1];
      i += 2;
    } else if (c == '(' && regex.substr(i + 1).starts_with("?P<") &&
               regex.find('>', i + 4) != std::string_view::npos) {
      size_t close = regex.find('>', i + 4);
      out += '{';
      out += regex.substr(i + 4, close - i - 4);
      out += '}';
      i = group_end(regex, i);
    } else if (c == '(' && i + 1 < regex.size() && regex[i + 1] == '?') {
      // A group that captures nothing becomes an optional part.
      out += '[';
      i = std::min(i + 3, regex.size());
    } else if (c == '(') {
      // An unnamed capture is a parameter whose name the route does not give.
      out += "{}";
      i = group_end(regex, i);
    } else if (c == ')') {
      out += ']';
      ++i;
      if (i < regex.size() && regex[i] == '?') ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

void django(std::span<const Input> inputs, std::vector<Found>& out) {
  // Every Python text is searched for configurations and settings: each on its own, in
  // parallel, then taken in file order.
  struct PerFile {
    std::optional<std::vector<DjangoEntry>> entries;  ///< set for a URL configuration
    std::vector<std::string_view> roots;              ///< root configuration modules it names
  };
  std::vector<size_t> python;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].path.ends_with(".py")) python.push_back(i);
  }
  std::vector<PerFile> per_file(python.size());
  platform::parallel_for(python.size(), [&](size_t k) {
    const Input& in = inputs[python[k]];
    if (in.text.find("urlpatterns") != std::string_view::npos) per_file[k].entries = django_entries(in.text);
    if (in.text.find("ROOT_URLCONF") == std::string_view::npos) return;
    // Comments count here: a settings file may keep its assignment in any form.
    for (const Match& m : pattern(Pat::DJANGO_ROOT).find_all(in.text)) per_file[k].roots.push_back(m.group(1));
  });
  std::vector<Candidate> candidates;
  std::map<size_t, std::vector<DjangoEntry>> entries;
  for (size_t k = 0; k < python.size(); ++k) {
    if (!per_file[k].entries) continue;
    candidates.push_back({python[k], inputs[python[k]].path});
    entries[python[k]] = std::move(*per_file[k].entries);
  }
  if (candidates.empty()) return;

  std::set<size_t> roots;
  for (const PerFile& f : per_file) {
    for (std::string_view module : f.roots) {
      if (auto root = resolve(candidates, module)) roots.insert(*root);
    }
  }
  if (roots.empty()) {
    std::set<size_t> included;
    for (const auto& [file, list] : entries) {
      for (const DjangoEntry& e : list) {
        if (!e.include) continue;
        if (auto target = resolve(candidates, *e.include)) included.insert(*target);
      }
    }
    for (const Candidate& c : candidates) {
      if (!included.contains(c.file)) roots.insert(c.file);
    }
  }

  // Last in, first out: the highest root first, a file's includes from its last to its first.
  // The driver keeps the first record appended for a (file, label), so this order decides which
  // rule survives when two walks reach the same entry.
  std::vector<std::tuple<std::string, size_t, size_t>> stack;
  for (size_t root : roots) stack.emplace_back(std::string(), root, 0);
  std::set<std::pair<size_t, std::string>> visited;
  size_t steps = 0;
  while (!stack.empty() && steps < MAX_STEPS) {
    auto [prefix, file, depth] = std::move(stack.back());
    stack.pop_back();
    if (depth > MAX_DEPTH) continue;
    if (!visited.emplace(file, prefix).second) continue;
    for (const DjangoEntry& e : entries[file]) {
      if (++steps > MAX_STEPS) break;
      std::string route;
      if (e.regex) {
        route = django_regex_route(e.route);
      } else {
        std::string_view r = e.route;
        size_t pos = 0;
        for (const Match& c : pattern(Pat::DJANGO_CONVERTER).find_all(r)) {
          route.append(r.substr(pos, c.start() - pos));
          route += '{';
          route.append(c.group(1));
          route += '}';
          pos = c.end();
        }
        route.append(r.substr(pos));
      }
      std::string joined = prefix + route;
      if (!e.include) {
        std::optional<std::string_view> rule;
        if (!prefix.empty()) rule = "django.urlconf-include@1";
        out.push_back(Found{"* /" + std::string(without_leading_slashes(joined)), "http", file, e.offset, rule});
      } else if (auto target = resolve(candidates, *e.include)) {
        stack.emplace_back(std::move(joined), *target, depth + 1);
      }
    }
  }
}

}  // namespace tiravelon::endpoints
