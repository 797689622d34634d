// The facts of one front-end source that the call-site scan reads instead of the file: its
// comment-free script text, declarations, functions, imports, exports and HTTP client names. The
// blanked text is made once per file and shared with the other readers of the same sources.
#include <algorithm>

#include "core/text.hpp"
#include "discover/clients/by_size.hpp"
#include "discover/code/paths.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"
#include "discover/literals.hpp"

namespace tiravelon::front {

bool takes_part(std::string_view path) {
  if (!is_front_source(path)) return false;
  const std::string lower = ascii_lower(path);
  return code::origin_of(lower) == code::Origin::own && lower.find("node_modules/") == std::string::npos &&
         !lower.ends_with(".d.ts") && lower.find(".min.") == std::string::npos;
}

std::string blanked_script(std::string_view path, std::string_view source) {
  return endpoints::blank_comments(script_view(path, source), endpoints::Family::javascript);
}

std::vector<std::string> blanked_sources(std::span<const endpoints::Input> files) {
  std::vector<std::string> out(files.size());
  clients::parallel_by_size(files, [&](size_t i) {
    if (takes_part(files[i].path)) out[i] = blanked_script(files[i].path, files[i].text);
  });
  return out;
}

std::optional<FileInfo> file_info(std::string_view path, std::string_view source) {
  if (!takes_part(path)) return std::nullopt;
  return file_facts(blanked_script(path, source));
}

FileInfo file_facts(std::string blanked) {
  FileInfo info;
  info.text = std::move(blanked);
  const std::string_view text = info.text;

  // Each pattern runs only where the text holds a word it cannot match without; the words are
  // looked for together, in one pass that stops once each is found.
  static const discover::Literals WORDS({"axios", "ky", "superagent", "HttpClient", "redaxios", "ofetch", "import"});
  std::vector<char> found(WORDS.words().size(), 0);
  size_t missing = found.size();
  WORDS.each(text, [&](size_t word, size_t) {
    if (!found[word]) {
      found[word] = 1;
      --missing;
    }
    return missing > 0;
  });
  auto holds = [&](std::string_view word) {
    auto at = std::find(WORDS.words().begin(), WORDS.words().end(), word);
    return found[static_cast<size_t>(at - WORDS.words().begin())] != 0;
  };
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
  const Braces braces(text);
  info.imports = blanked_import_bindings(text);
  info.exports = exports(text);
  info.decls = declarations(text, braces);
  info.fns = functions(text, info.decls, braces);
  return info;
}

}  // namespace tiravelon::front
