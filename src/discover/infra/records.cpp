// The accumulator of deployment links, the flattening of YAML trees into labelled scalars, and
// the small text helpers the infrastructure readers share.
#include <algorithm>
#include <deque>
#include <set>

#include "core/text.hpp"
#include "discover/infra/infra.hpp"

namespace tiravelon::infra {

// Readers call this once per finding, in any order; the map key makes repeats meet in one link.
// The key keeps `rule` as a view, so its text must outlive the map, as the string literals passed
// by the readers do.
void Pending::add(std::string from, std::string to, std::string_view rule, Confidence confidence, Place at,
                  std::string_view tool, std::string_view stage, std::string_view via) {
  // The key takes its own copies of both ids, which leaves `from` and `to` free to be moved into a
  // new link.
  auto key = std::make_tuple(from, to, rule);
  auto it = links.find(key);
  if (it == links.end()) {
    it = links
             .emplace(std::move(key), Link{.kind = EdgeType::deploys,
                                           .from = std::move(from),
                                           .to = std::move(to),
                                           .rule = rule,
                                           .confidence = confidence,
                                           .evidence = {},
                                           .attrs = {}})
             .first;
  }
  Link& link = it->second;
  if (std::find(link.evidence.begin(), link.evidence.end(), at) == link.evidence.end()) link.evidence.push_back(at);
  // Later in the enumeration is weaker.
  link.confidence = std::max(link.confidence, confidence);
  for (auto [name, text] : {std::pair{"tools", tool}, std::pair{"stages", stage}, std::pair{"via", via}}) {
    if (text.empty()) continue;
    // Indexing creates a null value for a missing name, so null here means the first text of its
    // kind. Empty texts are skipped before this point and so leave no empty array behind.
    nlohmann::json& attr = link.attrs[name];
    if (attr.is_null()) attr = nlohmann::json::array();
    if (!attr.is_array()) continue;
    bool present = std::any_of(attr.begin(), attr.end(),
                               [&](const nlohmann::json& v) { return v.is_string() && v.get_ref<const std::string&>() == text; });
    if (!present) attr.push_back(std::string(text));
  }
}

// Callable only on an rvalue, because it moves the contents out. Ids are compared with the nodes
// held at the start; the pending nodes cannot clash among themselves, since their map is keyed by
// id.
void Pending::flush(Ctx& ctx) && {
  std::set<std::string> held;
  for (const Node& n : ctx.nodes) held.insert(n.id);
  for (auto& [id, node] : nodes) {
    if (!held.contains(id)) ctx.nodes.push_back(std::move(node));
  }
  for (auto& [key, link] : links) ctx.links.push_back(std::move(link));
  nodes.clear();
  links.clear();
}

void scalars(const yaml::Yaml& tree, std::string_view key, std::string_view context, std::vector<Scalar>& out) {
  // An explicit work list in document order: deep trees cost heap, not stack.
  struct Work {
    const yaml::Yaml* node;
    std::string_view key;
    std::string_view context;
  };
  // Views into these strings are kept in `work`. Appending to a deque leaves its elements in
  // place, whereas a growing vector would move them and leave those views dangling.
  std::deque<std::string> labels;  // stable storage for the labels the work items point at
  std::vector<Work> work{{&tree, key, context}};
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    if (const yaml::Yaml::Scalar* s = w.node->as_scalar()) {
      out.push_back(Scalar{.key = std::string(w.key),
                           .context = std::string(w.context),
                           .value = s->text,
                           .line = s->line,
                           .col = s->column});
    } else if (const yaml::Yaml::Seq* seq = w.node->as_seq()) {
      // Pushed in reverse because the list is popped from its end. Items keep the key of their
      // sequence, so each line of a "script" list is a scalar under "script".
      for (auto it = seq->items.rbegin(); it != seq->items.rend(); ++it) work.push_back({&*it, w.key, w.context});
    } else if (const yaml::Yaml::Map* map = w.node->as_map()) {
      std::string label;
      bool named = false;
      // The label follows this order, not the file's: a map with name "Build" and uses "setup" is
      // labelled "setup Build". Only direct scalar children count.
      for (std::string_view k : {"uses", "task", "name", "image"}) {
        const yaml::Yaml* v = w.node->get(k);
        const yaml::Yaml::Scalar* s = v ? v->as_scalar() : nullptr;
        if (!s) continue;
        if (named) label += ' ';
        label += s->text;
        named = true;
      }
      // A map without a label of its own passes on the outer one; a labelled map replaces it for
      // everything below.
      std::string_view inner = w.context;
      if (named) inner = labels.emplace_back(std::move(label));
      for (auto it = map->entries.rbegin(); it != map->entries.rend(); ++it) {
        if (it->first == "except" || it->first == "paths-ignore") continue;
        work.push_back({&it->second, it->first, inner});
      }
    }
  }
}

std::string without_comments(std::string_view text) {
  std::string out(text);
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    size_t end = nl == std::string::npos ? out.size() : nl;
    for (size_t i = start; i < end; ++i) {
      // A '#' inside a word is kept: in "a#b # c" only "# c" is blanked.
      if (out[i] == '#' && (i == start || out[i - 1] == ' ' || out[i - 1] == '\t')) {
        // Byte for byte: a character of n bytes becomes n spaces.
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        break;
      }
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The context is resolved from the folder of `file`: for "deploy/docker-compose.yml", "../api"
// means "api". The match is exact, so a subfolder of a unit gives nothing, unlike the
// enclosing-folder lookup used for pipeline tokens.
std::optional<std::string> context_unit(const Ctx& ctx, uint64_t file, std::string_view context) {
  const services::Source& src = ctx.sources[file];
  auto p = services::normalize(parent_dir(src.path), context);
  if (!p) return std::nullopt;
  if (const services::UnitInfo* u = ctx.lookups().at(src.repo, *p)) return u->id;
  return std::nullopt;
}

}  // namespace tiravelon::infra
