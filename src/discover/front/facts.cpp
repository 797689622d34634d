// The facts of one front-end source that the call-site scan reads instead of the file: its
// comment-free script text, declarations, functions, imports, exports and HTTP client names.
#include "core/text.hpp"
#include "discover/code/paths.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

std::optional<FileInfo> file_info(std::string_view path, std::string_view source) {
  if (!is_front_source(path)) return std::nullopt;
  const std::string lower = ascii_lower(path);
  if (code::is_test_like(lower) || lower.find("node_modules/") != std::string::npos || lower.ends_with(".d.ts") ||
      lower.find(".min.") != std::string::npos) {
    return std::nullopt;
  }
  FileInfo info;
  info.text = endpoints::blank_comments(script_view(path, source), endpoints::Family::javascript);
  const std::string_view text = info.text;

  // Each pattern runs only where the text holds a word it cannot match without.
  auto holds = [&](std::string_view word) { return text.find(word) != std::string_view::npos; };
  if (holds("axios") || holds("ky") || holds("superagent")) {
    for (const Match& m : pattern(Pattern::create).find_all(text)) info.clients.emplace(m.group(1));
  }
  if (holds("HttpClient")) {
    for (Pattern p : {Pattern::ng_field, Pattern::ng_inject}) {
      for (const Match& m : pattern(p).find_all(text)) info.clients.insert("this." + std::string(m.group(1)));
    }
  }
  for (std::string_view library : {"axios", "superagent", "ky", "redaxios", "ofetch"}) {
    if (holds(library)) info.clients.emplace(library);
  }
  if (holds("import")) {
    for (const Match& m : pattern(Pattern::lib_import).find_all(text)) info.clients.emplace(m.group(1));
  }

  TextMemo memo(text);
  info.imports = import_bindings(text);
  info.exports = exports(text);
  info.decls = declarations(text);
  info.fns = functions(text, info.decls);
  return info;
}

}  // namespace tiravelon::front
