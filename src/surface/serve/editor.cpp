/*
 * Turns a file position into argument vectors and starts the first one that launches. A template
 * with at least one word yields a single vector, so when that program fails to start, no known
 * editor is tried; an unset, blank or invalid UTF-8 template falls back to the known list.
 */
#include "surface/serve/editor.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "platform/browser.hpp"
#include "platform/system.hpp"

namespace tiravelon::serve {

namespace {

// Resumes after the inserted text, so a replacement that itself contains `from` is not expanded
// again and the loop ends.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

/// The words of a command line split at white space (no quoting: a word is what lies between).
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = unicode::decode(text, i);
    if (unicode::is_white_space(c)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(start, i - start));
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace

std::vector<std::vector<std::string>> editor_commands(const std::optional<std::string>& editor, std::string_view file,
                                                      uint64_t line, uint64_t column) {
  const std::string l = std::to_string(line), c = std::to_string(column);
  if (editor && unicode::is_valid_utf8(*editor)) {
    std::vector<std::string> argv = words(*editor);
    for (std::string& w : argv) {
      replace_all(w, "{file}", file);
      replace_all(w, "{line}", l);
      replace_all(w, "{column}", c);
    }
    if (!argv.empty()) return {argv};
  }
  const std::string location = fmt::format("{}:{}:{}", file, l, c);
  std::vector<std::vector<std::string>> out;
  for (std::string_view name : KNOWN_EDITORS) {
    std::string program(name);
    if (name == "code" || name == "cursor" || name == "windsurf") {
      out.push_back({program, "-g", location});
    } else if (name == "zed") {
      out.push_back({program, location});
    } else {
      // This form has no place for the column, so these editors open at the line only.
      out.push_back({program, "--line", l, std::string(file)});
    }
  }
  return out;
}

bool open_in_editor(const std::filesystem::path& file, uint64_t line, uint64_t column) {
  const char* env = std::getenv("TIRAVELON_EDITOR");
  std::optional<std::string> editor = env != nullptr ? std::optional<std::string>(env) : std::nullopt;
  for (const auto& argv : editor_commands(editor, platform::to_utf8(file), line, column)) {
    if (platform::spawn_detached(argv)) return true;
  }
  return false;
}

}  // namespace tiravelon::serve
