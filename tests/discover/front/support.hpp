#pragma once
// Front-end test material: a fixture folder read into extractor inputs, and an import resolver
// over relative specifiers such as the scan's import resolution gives.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::front::testing {

/// Files given by (path, text), kept alive for the inputs that view them.
struct Files {
  std::vector<std::pair<std::string, std::string>> files;

  /// Every file under `dir`, by relative path in byte order.
  static Files read(const std::filesystem::path& dir) {
    Files out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.files.emplace_back(std::filesystem::relative(entry.path(), dir).generic_string(), text.str());
    }
    std::sort(out.files.begin(), out.files.end());
    return out;
  }

  std::vector<endpoints::Input> inputs() const {
    std::vector<endpoints::Input> out;
    for (const auto& [path, text] : files) out.push_back({path, text});
    return out;
  }

  /// The index of `path`.
  size_t index(std::string_view path) const {
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i].first == path) return i;
    }
    return files.size();
  }

  /// Resolves the relative specifier written on the line asked for to a file of the list, trying
  /// the usual script extensions.
  Resolve resolver() const {
    return [this](size_t file, uint32_t line) -> std::optional<size_t> {
      if (file >= files.size()) return std::nullopt;
      std::vector<std::string_view> lines = split(files[file].second, '\n');
      if (line == 0 || line > lines.size()) return std::nullopt;
      static const Regex SPECIFIER(R"re(['"](\.{1,2}/[^'"]*)['"])re");
      auto m = SPECIFIER.find(lines[line - 1]);
      if (!m) return std::nullopt;
      std::filesystem::path base = std::filesystem::path(files[file].first).parent_path() / std::string(m->group(1));
      std::string joined = base.lexically_normal().generic_string();
      for (const char* ext : {"", ".ts", ".tsx", ".js", ".jsx", ".vue", ".svelte", "/index.ts"}) {
        size_t i = index(joined + ext);
        if (i < files.size()) return i;
      }
      return std::nullopt;
    };
  }
};

}  // namespace tiravelon::front::testing
