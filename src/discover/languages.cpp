/*
 * Maps a path to a language name by its last component, and tells which of those names count as
 * code. The component is lowercased, then compared with the special build file names, and only
 * then is its extension looked up in a sorted table. The two functions share no state; they are
 * tied only by the spelling of the language names, which must agree between the extension table
 * and the code list.
 */
#include "discover/languages.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace tiravelon::discover::languages {

namespace {

// Sorted by extension so a binary search finds one.
constexpr std::pair<std::string_view, std::string_view> EXTENSIONS[] = {
    {"bash", "shell"},       {"c", "c"},           {"cc", "cpp"},          {"cjs", "javascript"},
    {"cpp", "cpp"},          {"cs", "csharp"},     {"cshtml", "razor"},    {"csproj", "xml"},
    {"css", "css"},          {"cts", "typescript"}, {"cxx", "cpp"},        {"dart", "dart"},
    {"ex", "elixir"},        {"exs", "elixir"},    {"fs", "fsharp"},       {"fsproj", "xml"},
    {"go", "go"},            {"gql", "graphql"},   {"graphql", "graphql"}, {"h", "c"},
    {"hh", "cpp"},           {"hpp", "cpp"},       {"htm", "html"},        {"html", "html"},
    {"java", "java"},        {"js", "javascript"}, {"json", "json"},       {"jsx", "jsx"},
    {"kt", "kotlin"},        {"kts", "kotlin"},    {"less", "css"},        {"lua", "lua"},
    {"markdown", "markdown"}, {"md", "markdown"},  {"mjs", "javascript"},  {"mts", "typescript"},
    {"php", "php"},          {"props", "xml"},     {"proto", "protobuf"},  {"ps1", "powershell"},
    {"py", "python"},        {"pyi", "python"},    {"razor", "razor"},     {"rb", "ruby"},
    {"rs", "rust"},          {"sass", "css"},      {"scala", "scala"},     {"scss", "css"},
    {"sh", "shell"},         {"sql", "sql"},       {"svelte", "svelte"},   {"swift", "swift"},
    {"targets", "xml"},      {"tf", "terraform"},  {"toml", "toml"},       {"ts", "typescript"},
    {"tsx", "tsx"},          {"vb", "vbnet"},      {"vue", "vue"},         {"xml", "xml"},
    {"yaml", "yaml"},        {"yml", "yaml"},
};

// Searched from end to end, so its order is free. Names left out, such as shell, sql and razor,
// make is_code_language answer false.
constexpr std::string_view CODE[] = {"c",      "cpp",  "csharp", "dart",  "elixir", "fsharp", "go",
                                     "java",   "javascript", "jsx", "kotlin", "lua", "php", "python",
                                     "ruby",   "rust", "scala",  "swift", "tsx",    "typescript",
                                     "vbnet"};

}  // namespace

std::optional<std::string_view> language_of(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (name == "makefile" || name == "gnumakefile") return "make";
  // Tested before the extension, so "Dockerfile.md" is a dockerfile and not markdown.
  if (name == "dockerfile" || name == "containerfile" || name.starts_with("dockerfile.")) {
    return "dockerfile";
  }
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  // Only the part after the last dot counts: "app.test.ts" gives "ts", and ".yml" gives "yml". A
  // name ending in a dot gives an empty extension, which matches no entry.
  std::string_view ext = std::string_view(name).substr(dot + 1);
  auto it = std::lower_bound(std::begin(EXTENSIONS), std::end(EXTENSIONS), ext,
                             [](const auto& e, std::string_view k) { return e.first < k; });
  // lower_bound gives the first entry not below ext, which may be a different one: "cp" lands on
  // "cpp", so equality must be checked.
  if (it == std::end(EXTENSIONS) || it->first != ext) return std::nullopt;
  // The view refers to a literal in the table and stays valid after the local name is gone; a view
  // into name would not.
  return it->second;
}

bool is_code_language(std::string_view language) {
  return std::find(std::begin(CODE), std::end(CODE), language) != std::end(CODE);
}

}  // namespace tiravelon::discover::languages
