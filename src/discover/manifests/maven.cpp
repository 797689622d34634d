// Maven project files, read by a tag scanner that tracks the path of open elements: only the
// children of a real dependency list count, never those of dependency management or plugins.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/manifests/readers.hpp"
#include "discover/manifests/text.hpp"
#include "discover/manifests/userinfo.hpp"

namespace tiravelon::manifests {

namespace {

/// A child element's text (trimmed) and the byte offset of its first character.
struct Field {
  std::string_view text;
  size_t offset = 0;
};

/// The name of a tag: from `start` up to the first white space, '/' or '>' before `end`.
std::string_view tag_name(std::string_view text, size_t start, size_t end) {
  size_t pos = start;
  while (pos < end) {
    if (text[pos] == '/' || text[pos] == '>') break;
    size_t next = pos;
    if (unicode::is_white_space(unicode::decode(text, next))) break;
    pos = next;
  }
  return text.substr(start, std::min(pos, end) - start);
}

/// Whether the innermost elements of `stack` are `names`, outermost of them first.
bool innermost_are(const std::vector<std::string_view>& stack, std::initializer_list<std::string_view> names) {
  if (stack.size() < names.size()) return false;
  size_t i = stack.size() - names.size();
  for (std::string_view n : names) {
    if (stack[i++] != n) return false;
  }
  return true;
}

std::string_view scope_of(const std::map<std::string_view, Field>& fields) {
  auto it = fields.find("scope");
  if (it == fields.end()) return "prod";
  if (it->second.text == "provided") return "provided";
  if (it->second.text == "test") return "dev";
  return "prod";
}

}  // namespace

Manifest pom(std::string_view original) {
  const std::string blanked = blank_xml_comments(original);
  const std::string_view text = blanked;
  const LineIndex lines(original);
  Manifest m;
  m.ecosystem = "maven";
  m.is_project = true;

  size_t cursor = 0;
  size_t content_start = 0;
  std::vector<std::string_view> stack;
  // How many open elements shut dependencies out (dependency management, plugins), kept as the
  // stack changes so that no closing tag walks the stack.
  size_t excluding = 0;
  auto excludes = [](std::string_view open) { return open == "dependencyManagement" || open == "plugin"; };
  std::map<std::string_view, Field> fields;
  std::optional<std::string_view> project_group, project_artifact, parent_group;

  while (true) {
    size_t p = text.find('<', cursor);
    if (p == std::string_view::npos) break;
    std::string_view rest = text.substr(p);
    if (rest.starts_with("<!--")) {
      size_t close = text.find("-->", p);
      cursor = close == std::string_view::npos ? text.size() : close + 3;
      continue;
    }
    if (rest.starts_with("<?") || rest.starts_with("<!")) {
      size_t close = text.find('>', p);
      cursor = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    size_t g = text.find('>', p + 1);
    if (g == std::string_view::npos) break;
    bool closing = p + 1 < g && text[p + 1] == '/';
    std::string_view name = tag_name(text, p + (closing ? 2 : 1), g);

    if (!closing) {
      if (text[g - 1] != '/') {
        stack.push_back(name);
        if (excludes(name)) ++excluding;
        if (name == "dependency") fields.clear();
      }
    } else {
      std::string_view raw = text.substr(content_start, p - content_start);
      std::string_view value = unicode::trim(raw);
      size_t value_offset = content_start + static_cast<size_t>(unicode::trim_start(raw).data() - raw.data());
      bool excluded = excluding > 0;

      if (stack.size() == 2 && stack[0] == "project") {
        if (name == "groupId") project_group = value;
        if (name == "artifactId") project_artifact = value;
      }
      if (stack.size() >= 3) {
        if (innermost_are(stack, {"dependencies", "dependency", name}) && !excluded) {
          fields[name] = Field{value, value_offset};
        } else if (innermost_are(stack, {"project", "parent", "groupId"})) {
          parent_group = value;
        }
      }
      if (name == "dependency" && innermost_are(stack, {"dependencies", "dependency"}) && !excluded) {
        auto group = fields.find("groupId");
        auto artifact = fields.find("artifactId");
        if (group != fields.end() && artifact != fields.end()) {
          Dep d;
          d.name = without_userinfo(std::string(group->second.text) + ":" + std::string(artifact->second.text));
          if (auto v = fields.find("version"); v != fields.end()) d.spec = without_userinfo(v->second.text);
          d.scope = scope_of(fields);
          std::tie(d.line, d.column) = lines.chars(artifact->second.offset);
          m.deps.push_back(std::move(d));
        }
        fields.clear();
      }
      if (!stack.empty() && stack.back() == name) {
        if (excludes(name)) --excluding;
        stack.pop_back();
      }
    }
    cursor = content_start = g + 1;
  }

  std::optional<std::string_view> group = project_group ? project_group : parent_group;
  if (project_artifact) {
    m.name = without_userinfo(group ? std::string(*group) + ":" + std::string(*project_artifact)
                                    : std::string(*project_artifact));
  }
  return m;
}

}  // namespace tiravelon::manifests
