// "package.json": the values come from the JSON reader; the positions, which parsed values do not
// keep, come from a separate scan of the raw text for the keys of the top-level sections.

#include <array>
#include <exception>
#include <map>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "discover/manifests/readers.hpp"

namespace tiravelon::manifests {
namespace {

/// One key of a top-level section: both keys are raw slices, escapes left as written.
struct KeyRecord {
  std::string_view section;
  std::string_view entry;
  size_t offset = 0;  ///< first byte after the entry key's opening quote
};

/// Every key written directly inside an object that is itself a member of the root object.
std::vector<KeyRecord> key_index(std::string_view text) {
  std::vector<KeyRecord> out;
  std::vector<char> stack;
  bool key_expected = false;
  std::string_view section;
  bool has_section = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '{':
        stack.push_back('{');
        key_expected = true;
        break;
      case '[':
        stack.push_back('[');
        key_expected = false;
        break;
      case '}':
      case ']':
        if (!stack.empty()) stack.pop_back();
        break;
      case ',':
        key_expected = !stack.empty() && stack.back() == '{';
        break;
      case '"': {
        const size_t start = i + 1;
        size_t end = start;
        while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        end = std::min(end, text.size());
        if (key_expected && !stack.empty() && stack.back() == '{') {
          std::string_view string = text.substr(start, end - start);
          if (stack.size() == 1) {
            section = string;
            has_section = true;
          } else if (stack.size() == 2 && stack[0] == '{' && has_section) {
            out.push_back(KeyRecord{section, string, start});
          }
        }
        key_expected = false;
        i = end + 1;
        continue;
      }
      default:
        break;
    }
    ++i;
  }
  return out;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> SECTIONS = {{
    {"dependencies", "prod"},
    {"devDependencies", "dev"},
    {"peerDependencies", "peer"},
    {"optionalDependencies", "optional"},
}};

}  // namespace

Manifest npm(std::string_view text) {
  Manifest manifest;
  manifest.ecosystem = "npm";
  manifest.is_project = true;

  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  } catch (const std::exception&) {
    return manifest;
  }
  if (root.is_discarded() || !root.is_object()) return manifest;

  if (auto name = root.find("name"); name != root.end() && name->is_string()) {
    manifest.name = name->get<std::string>();
  }

  const LineIndex lines(text);
  // The first record of each (section, entry) pair, as a search of the records in order finds it.
  std::map<std::pair<std::string_view, std::string_view>, size_t> first_record;
  for (const KeyRecord& record : key_index(text)) first_record.try_emplace({record.section, record.entry}, record.offset);
  for (const auto& [key, scope] : SECTIONS) {
    auto section = root.find(key);
    if (section == root.end() || !section->is_object()) continue;
    // The reader's objects are ordered maps: members come in ascending byte order of their keys,
    // and a key repeated in the text keeps its later value.
    for (const auto& [entry, value] : section->items()) {
      auto found = first_record.find({key, entry});
      if (found == first_record.end()) continue;
      Dep dep;
      dep.name = entry;
      if (value.is_string()) dep.spec = value.get<std::string>();
      dep.scope = scope;
      std::tie(dep.line, dep.column) = lines.chars(found->second);
      manifest.deps.push_back(std::move(dep));
    }
  }
  return manifest;
}

}  // namespace tiravelon::manifests
