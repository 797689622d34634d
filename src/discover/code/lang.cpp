/*
 * Tells a file's language from its name alone: the last path segment is lowered, checked against
 * the excluded suffixes and then looked up by its extension.
 */
#include "discover/code/lang.hpp"

#include <array>
#include <string>

namespace tiravelon::code {

namespace {

struct Extension {
  std::string_view ext;
  Lang lang;
};

constexpr Extension EXTENSIONS[] = {
    {"ts", Lang::typescript}, {"mts", Lang::typescript}, {"cts", Lang::typescript},
    {"tsx", Lang::tsx},       {"js", Lang::javascript},  {"mjs", Lang::javascript},
    {"cjs", Lang::javascript}, {"jsx", Lang::javascript}, {"py", Lang::python},
    {"go", Lang::go},         {"cs", Lang::csharp},      {"java", Lang::java},
    {"vue", Lang::markup},    {"htm", Lang::markup},     {"html", Lang::markup},
    {"astro", Lang::markup},  {"svelte", Lang::markup},
};

// Tested before the extension table, which would otherwise claim `x.d.ts` as TypeScript through
// its final `ts`.
constexpr std::string_view NOT_PARSED[] = {".d.ts", ".d.mts", ".d.cts", ".min.js"};

}  // namespace

std::optional<Lang> language_of(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view raw = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string name(raw);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view suffix : NOT_PARSED) {
    if (std::string_view(name).ends_with(suffix)) return std::nullopt;
  }
  // For `src/App.Test.TSX` the lowered name is `app.test.tsx` and the extension `tsx`; a name
  // without a dot, such as `Makefile`, has no language.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  for (const Extension& e : EXTENSIONS) {
    if (e.ext == ext) return e.lang;
  }
  return std::nullopt;
}

std::string_view lang_name(Lang lang) {
  // Indexed by the enum value, so the order here must follow `Lang`.
  static constexpr std::array<std::string_view, LANG_COUNT> NAMES = {
      "typescript", "tsx", "javascript", "python", "go", "csharp", "java", "markup"};
  return NAMES[static_cast<size_t>(lang)];
}

}  // namespace tiravelon::code
