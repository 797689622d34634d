// Deployment links re-read at the lines they cite: a citation holds when the cited line names
// one of the texts the link says it deploys through.

#include <algorithm>
#include <map>

#include "bench/corpus.hpp"
#include "core/unicode.hpp"
#include "platform/filesystem.hpp"

namespace tiravelon::bench {

namespace {

/// Largest configuration file re-read; a larger one confirms none of its citations.
constexpr uint64_t MAX_CITED_FILE = uint64_t{64} << 20;

/// The lines of a file split at LF, a CR before the LF dropped, no empty line after a final
/// line break; none when the file cannot be read as UTF-8 text.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> out;
  auto text = platform::real_file_system().read(path, true, MAX_CITED_FILE);
  if (!text || !unicode::is_valid_utf8(*text)) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  return out;
}

}  // namespace

std::optional<std::pair<std::string, Score>> infra_anchor(const Graph& graph, const std::filesystem::path& checkout) {
  std::map<std::string, std::vector<std::string>> cache;
  uint64_t cited = 0, confirmed = 0;
  for (const Edge& e : graph.edges) {
    if (e.type != EdgeType::deploys) continue;
    // An empty text would be found in any line, even one of a file that is not there: it
    // confirms nothing.
    std::vector<std::string_view> via;
    if (auto it = e.attrs.find("via"); it != e.attrs.end() && it->second.is_array()) {
      for (const auto& v : it->second) {
        if (v.is_string() && !v.get_ref<const std::string&>().empty()) via.push_back(v.get_ref<const std::string&>());
      }
    }
    for (const Evidence& ev : e.evidence) {
      auto it = cache.find(ev.path);
      if (it == cache.end()) it = cache.emplace(ev.path, lines_of(checkout / ev.path)).first;
      const std::vector<std::string>& lines = it->second;
      const size_t index = ev.line == 0 ? 0 : ev.line - 1;
      const std::string_view line = index < lines.size() ? std::string_view(lines[index]) : std::string_view{};
      ++cited;
      if (std::ranges::any_of(via, [&](std::string_view v) { return line.find(v) != std::string_view::npos; })) {
        ++confirmed;
      }
    }
  }
  if (cited == 0) return std::nullopt;
  return std::pair<std::string, Score>{"infra reliée au code (preuve relue)",
                                       verdict_row(cited, confirmed, "relecture automatique de la ligne citée")};
}

}  // namespace tiravelon::bench
