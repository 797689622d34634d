/*
 * Turns configuration texts into TsConfig values and remembers the answer for each folder asked
 * about. A lookup goes to the memo first, then to a configuration file in the folder itself, then
 * by recursion to the parent folder, and every folder passed on the way gets its own memo entry.
 * Loading strips the text to plain JSON, parses it, loads the extended parent and then lays the
 * file's own options over the result, so the parent has to be in place before the options are
 * read.
 */
#include "discover/code/tsconfig.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/code/relpath.hpp"

namespace tiravelon::code {

namespace {

using nlohmann::json;

// Past a comment starting at `i` ("//" or "/*"): the index after it, or npos when it runs to the
// end of the text. `i` must not start a comment otherwise.
size_t skip_comment(std::string_view text, size_t i) {
  // Reading `i + 1` is in bounds because callers ask starts_comment first, which checks the size.
  if (text[i + 1] == '/') {
    size_t nl = text.find('\n', i + 2);
    return nl;  // the line feed itself stays
  }
  size_t end = text.find("*/", i + 2);
  return end == std::string_view::npos ? end : end + 2;
}

bool starts_comment(std::string_view text, size_t i) {
  return text[i] == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*');
}

// Whether the next character after `i` that is neither white space nor inside a comment closes
// an object or an array: a comma there trails, even with a comment between them.
bool closes_next(std::string_view text, size_t i) {
  while (i < text.size()) {
    if (starts_comment(text, i)) {
      i = skip_comment(text, i);
      if (i == std::string_view::npos) return false;
      continue;
    }
    size_t next = i;
    char32_t c = unicode::decode(text, next);
    if (unicode::is_white_space(c)) {
      i = next;
      continue;
    }
    return c == '}' || c == ']';
  }
  return false;
}

size_t star_prefix_length(const std::string& pattern) {
  size_t star = pattern.find('*');
  return star == std::string::npos ? pattern.size() : star;
}

}  // namespace

std::string strip_jsonc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (in_string) {
      // An escape is copied as a pair, so that `\"` does not end the string and "//" after it is
      // still string text. A backslash as the last byte is copied alone, and `i` then passes the
      // end and stops the loop.
      if (c == '\\') {
        out += c;
        if (i + 1 < text.size()) out += text[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') in_string = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
      out += c;
      ++i;
    } else if (starts_comment(text, i)) {
      i = skip_comment(text, i);
      if (i == std::string_view::npos) break;
    } else if (c == ',') {
      if (!closes_next(text, i + 1)) out += c;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::pair<std::string, std::vector<std::string>> paths_entry(const std::string& key,
                                                             const json& value) {
  std::vector<std::string> targets;
  if (value.is_array()) {
    for (const json& t : value) {
      if (t.is_string()) targets.push_back(t.get<std::string>());
    }
  }
  return {key, std::move(targets)};
}

std::optional<TsConfig> load_tsconfig(uint64_t repo, size_t file, const PathIndex& paths,
                                      std::span<const Input> files, unsigned depth) {
  if (file >= files.size()) return std::nullopt;
  const Input& in = files[file];
  std::string_view folder = parent_dir(in.path);
  // With exceptions off, a syntax error yields a discarded value instead of throwing.
  json doc = json::parse(strip_jsonc(in.text), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;

  TsConfig config;
  config.base = std::string(folder);
  // Files at depth 0 to 4 may follow "extends"; one at depth 5 is still read, but its own
  // "extends" is ignored. This also ends cycles: a file that extends itself is read six times.
  if (doc.is_object() && depth <= 4) {
    auto ext = doc.find("extends");
    if (ext != doc.end() && ext->is_string()) {
      const std::string& target = ext->get_ref<const std::string&>();
      if (!target.empty() && target.front() == '.') {
        if (auto path = normalize(folder, target)) {
          if (!path->ends_with(".json")) *path += ".json";
          if (auto parent = paths.find(repo, *path)) {
            if (auto loaded = load_tsconfig(repo, *parent, paths, files, depth + 1)) {
              // The parent's result replaces the whole configuration, its base folder included, so
              // inherited path targets keep resolving from the parent's base. When the parent is
              // not found or not readable, the defaults set above stay.
              config = std::move(*loaded);
            }
          }
        }
      }
    }
  }
  // Valid JSON that is not an object still counts as a configuration, so for_file stops climbing
  // at it.
  if (!doc.is_object()) return config;
  auto options_it = doc.find("compilerOptions");
  if (options_it == doc.end() || !options_it->is_object()) return config;
  const json& options = *options_it;

  if (auto it = options.find("moduleResolution"); it != options.end() && it->is_string()) {
    std::string mode = ascii_lower(it->get_ref<const std::string&>());
    // Assigned in both directions: a child with another mode string clears a true value inherited
    // from its parent.
    config.legacy = mode == "classic" || mode == "node10" || mode == "node";
  }
  if (auto it = options.find("customConditions"); it != options.end() && it->is_array()) {
    // The child's list replaces the inherited one, even when it is empty; the two are not merged.
    config.conditions.clear();
    for (const json& c : *it) {
      if (c.is_string()) config.conditions.push_back(c.get<std::string>());
    }
  }
  if (auto it = options.find("baseUrl"); it != options.end() && it->is_string()) {
    auto base = normalize(folder, it->get_ref<const std::string&>());
    config.base = base ? std::move(*base) : std::string(folder);
    config.has_base_url = true;
  } else if (options.contains("paths")) {
    config.base = std::string(folder);
  }
  if (auto it = options.find("paths"); it != options.end() && it->is_object()) {
    config.paths.clear();
    for (const auto& [key, value] : it->items()) config.paths.push_back(paths_entry(key, value));
    std::stable_sort(config.paths.begin(), config.paths.end(), [](const auto& a, const auto& b) {
      return star_prefix_length(a.first) > star_prefix_length(b.first);
    });
  }
  return config;
}

const TsConfig* TsConfigs::for_file(uint64_t repo, std::string_view folder, const PathIndex& paths,
                                    std::span<const Input> files) {
  auto key = std::pair<uint64_t, std::string>(repo, std::string(folder));
  // An empty entry means that the folder was already searched without result, and it answers null
  // without a new search. The key holds neither `paths` nor `files`, so one memo must serve one
  // scan.
  if (auto it = memo_.find(key); it != memo_.end()) return it->second ? &*it->second : nullptr;

  std::optional<TsConfig> answer;
  if (auto ts = paths.find(repo, join(folder, "tsconfig.json"))) {
    answer = load_tsconfig(repo, *ts, paths, files);
  } else if (auto js = paths.find(repo, join(folder, "jsconfig.json"))) {
    answer = load_tsconfig(repo, *js, paths, files);
  }
  // The empty folder is the top and ends the recursion. The parent's answer is copied, so each
  // folder's entry stands alone.
  if (!answer && !folder.empty()) {
    if (const TsConfig* up = for_file(repo, parent_dir(folder), paths, files)) answer = *up;
  }
  // Map nodes do not move when other entries are added, which keeps pointers handed out earlier
  // valid.
  auto [it, inserted] = memo_.insert_or_assign(std::move(key), std::move(answer));
  return it->second ? &*it->second : nullptr;
}

}  // namespace tiravelon::code
