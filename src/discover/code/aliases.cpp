/*
 * Maps an import specifier to a project file through SvelteKit, webpack or tsconfig settings. The
 * SvelteKit and webpack lookups climb from the importing file to the nearest config and search its
 * raw text; the tsconfig lookup takes settings already read. Each builds candidate paths and
 * leaves the final choice of file to find_js, and an empty result means the specifier was not
 * resolved. The functions need no order of calls.
 */
#include "discover/code/aliases.hpp"

#include <string>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/code/relpath.hpp"
#include "discover/code/resolve_js.hpp"
#include "discover/code/webpack.hpp"

namespace tiravelon::code {

namespace {

// Order matters here and in the webpack list: within one folder the earlier name wins.
constexpr std::string_view SVELTE_CONFIGS[] = {"svelte.config.js", "svelte.config.mjs",
                                               "svelte.config.ts"};
constexpr std::string_view WEBPACK_CONFIGS[] = {"webpack.config.js", "webpack.config.ts",
                                                "webpack.config.cjs", "webpack.config.mjs"};

// The nearest of `names` in `folder` or a folder above it: (file index, its folder).
template <size_t N>
std::optional<std::pair<size_t, std::string_view>> nearest(const Context& ctx, uint64_t repo,
                                                           std::string_view folder,
                                                           const std::string_view (&names)[N]) {
  for (std::string_view d = folder;; d = parent_dir(d)) {
    for (std::string_view name : names) {
      if (auto hit = ctx.paths.find(repo, join(d, name))) return std::pair{*hit, d};
    }
    // Tested after the names are tried, so the empty top folder is searched too before giving up.
    if (d.empty()) return std::nullopt;
  }
}

// Quotes need not pair up, and an unquoted key comes back unchanged, so `'@app'` and `@app`
// compare alike.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// The text after `from` up to the '}' that closes the brace just before it (the rest of the text
// when it never closes).
std::string_view brace_block(std::string_view text, size_t from) {
  // Counts the brace before `from`: in `a: {b}, c} d` the depth goes 1, 2, 1 and the result is `a:
  // {b}, c`.
  int depth = 1;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}') {
      if (depth == 1) return text.substr(from, i - from);
      --depth;
    }
  }
  return text.substr(from);
}

namespace webpack_patterns {
// The match ends just past the '{', which is where brace_block has to start.
const Regex& alias() {
  static const Regex ALIAS(R"(\balias\s*:\s*\{)");
  return ALIAS;
}
const Regex& modules() {
  static const Regex MODULES(R"(\bmodules\s*:\s*\[([^\]]*)\])");
  return MODULES;
}
}  // namespace webpack_patterns

}  // namespace

std::optional<size_t> sveltekit_lib(const Context& ctx, std::string_view spec, size_t file) {
  const Input& in = ctx.inputs[file];
  auto config = nearest(ctx, in.repo, parent_dir(in.path), SVELTE_CONFIGS);
  if (!config) return std::nullopt;
  std::string_view text = ctx.inputs[config->first].text;
  // Both words anywhere in the config count as a sign that the lib folder may be moved, so the
  // default location is not tried.
  if (text.find("files") != std::string_view::npos && text.find("lib:") != std::string_view::npos) {
    return std::nullopt;
  }
  // The first four characters are dropped unchecked, so `spec` must have at least four:
  // `$lib/utils` becomes `src/lib/utils` under the config's folder.
  std::string candidate = join(config->second, std::string("src/lib").append(spec.substr(4)));
  return find_js(ctx.paths, in.repo, candidate);
}

std::optional<size_t> webpack_alias(const Context& ctx, std::string_view spec, size_t file) {
  const Input& in = ctx.inputs[file];
  auto config = nearest(ctx, in.repo, parent_dir(in.path), WEBPACK_CONFIGS);
  if (!config) return std::nullopt;
  std::string_view text = ctx.inputs[config->first].text;
  std::string_view dir = config->second;
  if (text.find("resolve") == std::string_view::npos) return std::nullopt;

  if (auto m = webpack_patterns::alias().find(text)) {
    for (std::string_view entry : split_top(brace_block(text, m->end()))) {
      size_t colon = entry.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view key = strip_quotes(unicode::trim(entry.substr(0, colon)));
      std::string_view rest;
      // A trailing '$' asks for an exact match: `vue$` takes `vue` but not `vue/dist`.
      if (key.ends_with('$')) {
        if (spec != key.substr(0, key.size() - 1)) continue;
      } else if (spec == key) {
      } else if (spec.size() > key.size() && spec.starts_with(key) && spec[key.size()] == '/') {
        // The '/' test keeps key `@app` from taking `@apple`; for `@app/x` the rest is `/x`.
        rest = spec.substr(key.size());
      } else {
        continue;
      }
      auto folder = webpack_path(unicode::trim(entry.substr(colon + 1)), text, dir, 0);
      // The first matching key decides: if its folder is unknown or holds no file, neither later
      // aliases nor `modules` are tried.
      if (!folder) return std::nullopt;
      return find_js(ctx.paths, in.repo, *folder + std::string(rest));
    }
  }

  auto m = webpack_patterns::modules().find(text);
  if (!m) return std::nullopt;
  for (std::string_view piece : split_top(m->group(1))) {
    std::string_view entry = unicode::trim(piece);
    if (strip_quotes(entry) == "node_modules") continue;
    auto folder = webpack_path(entry, text, dir, 0);
    // Unlike with an alias, a failure here moves on to the next folder in list order.
    if (!folder) continue;
    if (auto hit = find_js(ctx.paths, in.repo, join(*folder, spec))) return hit;
  }
  return std::nullopt;
}

std::optional<size_t> tsconfig_paths(const PathIndex& paths, std::string_view spec,
                                     const TsConfig* config, uint64_t repo) {
  if (!config) return std::nullopt;
  for (const auto& [pattern, targets] : config->paths) {
    std::string captured;
    size_t star = pattern.find('*');
    if (star == std::string::npos) {
      if (spec != pattern) continue;
    } else {
      std::string_view prefix = std::string_view(pattern).substr(0, star);
      std::string_view suffix = std::string_view(pattern).substr(star + 1);
      // The length test stops prefix and suffix from overlapping, as with `a*a` against `a`, where
      // the subtraction below would wrap around.
      if (spec.size() < prefix.size() + suffix.size() || !spec.starts_with(prefix) ||
          !spec.ends_with(suffix)) {
        continue;
      }
      captured = std::string(spec.substr(prefix.size(), spec.size() - prefix.size() - suffix.size()));
    }
    for (const std::string& target : targets) {
      std::string replaced;
      for (char c : target) {
        if (c == '*') {
          replaced += captured;
        } else {
          replaced += c;
        }
      }
      if (auto path = normalize(config->base, replaced)) {
        // A target without a file falls through to the next target, then to later patterns and the
        // base folder.
        if (auto hit = find_js(paths, repo, *path)) return hit;
      }
    }
  }
  if (config->has_base_url) {
    if (auto path = normalize(config->base, spec)) return find_js(paths, repo, *path);
  }
  return std::nullopt;
}

}  // namespace tiravelon::code
