// "go.mod", read line by line: the module path and the requirements of require lines and blocks.

#include <utility>

#include "core/unicode.hpp"
#include "discover/manifests/lines.hpp"
#include "discover/manifests/readers.hpp"

namespace tiravelon::manifests {

Manifest go_mod(std::string_view text) {
  Manifest manifest;
  manifest.ecosystem = "go";
  manifest.is_project = true;
  bool in_block = false;
  for (const Line& line : lines_of(text)) {
    const std::string_view code = unicode::trim(line.text.substr(0, line.text.find("//")));
    const bool indirect = line.text.find("// indirect") != std::string_view::npos;
    if (code.starts_with("module ")) {
      manifest.name = std::string(strip_quotes(unicode::trim(code.substr(7))));
      continue;
    }
    std::string_view entry;
    if (in_block) {
      if (code == ")") {
        in_block = false;
        continue;
      }
      entry = code;
    } else if (code == "require (") {
      // Only a require block holds requirements; replace, exclude and retract blocks never
      // turn the flag on, so their lines are passed over.
      in_block = true;
      continue;
    } else if (code.starts_with("require ")) {
      entry = unicode::trim(code.substr(8));
      // "require  (" with more white space still opens a block: "(" names no module.
      if (entry == "(") {
        in_block = true;
        continue;
      }
    } else {
      continue;
    }
    const std::vector<std::string_view> words = words_of(entry);
    if (words.empty()) continue;
    Dep dep;
    dep.name = std::string(words[0]);
    if (words.size() > 1) dep.spec = std::string(words[1]);
    dep.scope = indirect ? "indirect" : "prod";
    dep.line = line.number;
    dep.column = column_of(line.text, words[0]);
    manifest.deps.push_back(std::move(dep));
  }
  return manifest;
}

}  // namespace tiravelon::manifests
