// Which files use a declaration of a front-end module: text patterns tell whether it is
// exported and where it is used; logic modules that use it pass it on through their own
// exported declarations, at most three levels deep.
#include <algorithm>
#include <tuple>

#include "report/front/front.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace tiravelon::front {

namespace {

// Finds the users of a name by testing regular expressions on file texts and following import
// links, without parsing the code. A query enters through users_of, which starts a memoised
// recursion: users looks up the memo, search does the work, and names starting with "default."
// branch off to default_member. A component file that uses the name ends the walk and is reported,
// while a logic file can be replaced by the users of its own declarations. Every nested call
// raises the depth by one, which is what makes the recursion end even when declarations or imports
// form a cycle.
constexpr uint8_t MAX_DEPTH = 3;

// The patterns, with "{0}" holes all taking one value and "{}" holes taking values in order.
constexpr std::string_view E1 =
    R"(\bexport\s+(?:async\s+)?(?:const|let|var|function\*?|class)\s+{0}\b|\bexport\s*\{[^}]*\b{0}\b)";
constexpr std::string_view E2 =
    R"(\bexport\s+default\s+(?:(?:async\s+)?(?:function|class)\s+)?{0}\b|\bmodule\.exports\s*=\s*{0}\b)";
constexpr std::string_view E3 = R"(\bexport\s+default\s*\{[^}]*\b{}\b)";
constexpr std::string_view CL = R"(\bclass\s+{}\b)";
// Matches the bare name only when no member access or other word follows: "load(" and "{ load }"
// match, "load.x" and "load from" do not.
constexpr std::string_view UP = R"(\b{}\b(?:\s*[^\s.\w$]|\s*$))";
constexpr std::string_view UM = R"(\b{}\s*\.\s*{}\b)";
// Matches a call of the member on any receiver, with optional type arguments: both ".load(" and
// ".load<Item>(" fit.
constexpr std::string_view CM = R"(\.\s*{}\s*(?:<[^()]*>)?\s*\()";
constexpr std::string_view MC = R"(\b{}\b)";
// Like E1 but without "class": an exported class does not count as passing a use on, unless it is
// named in an export list.
constexpr std::string_view EX =
    R"(\bexport\s+(?:async\s+)?(?:const|let|var|function\*?)\s+{0}\b|\bexport\s*\{[^}]*\b{0}\b)";

/// `tmpl` with every "{0}" replaced by `value`.
std::string fill_same(std::string_view tmpl, std::string_view value) { return replace_all(tmpl, "{0}", value); }

/// `tmpl` with its "{}" holes filled by `values` in order.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values) {
  // The scan moves on in the template, never in the output, so braces inside an inserted value are
  // not taken for holes. Holes left once the values run out stay as they are.
  std::string out;
  auto it = values.begin();
  size_t pos = 0;
  while (true) {
    size_t hole = tmpl.find("{}", pos);
    if (hole == std::string_view::npos || it == values.end()) break;
    out.append(tmpl.substr(pos, hole - pos));
    out.append(*it++);
    pos = hole + 2;
  }
  out.append(tmpl.substr(pos));
  return out;
}

// Names may contain "$" or ".", which would otherwise act as regex operators in the patterns.
std::string esc(std::string_view text) { return Regex::escape(text); }

/// Whether `pattern` compiles and matches `text`; an uncompilable pattern matches nothing.
bool matches(const std::string& pattern, std::string_view text) {
  auto re = cached_regex(pattern);
  return re && re->is_match(text);
}

// The part before the first dot: "api.load" gives "api". A name without a dot comes back whole,
// since substr accepts npos as a length.
std::string_view head_of(std::string_view name) { return name.substr(0, name.find('.')); }

std::string_view path_of(const ImportIndex& ix, size_t f) { return ix.files[f].first; }
std::string_view text_of(const ImportIndex& ix, size_t f) { return ix.files[f].second; }

void add_all(IndexSet& to, const IndexSet& from) { to.insert(from.begin(), from.end()); }

/// One search with its nested calls. A nested call's result depends only on (file, name,
/// depth), so each is computed once: declarations that all cite one another cost one search
/// each instead of one per path through them.
struct Search {
  const ImportIndex& ix;
  // Depth is part of the key because the same name searched with fewer levels left can give a
  // smaller or different set.
  std::map<std::tuple<size_t, std::string, uint8_t>, IndexSet> memo;

  // The result is stored only after the search ends. That is enough, as a search can never meet
  // its own key again: nested calls carry a greater depth.
  IndexSet users(size_t file, std::string_view name, uint8_t depth) {
    auto key = std::make_tuple(file, std::string(name), depth);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    IndexSet result = search(file, name, depth);
    memo.emplace(std::move(key), result);
    return result;
  }
  IndexSet search(size_t file, std::string_view n, uint8_t depth);
  IndexSet default_member(size_t file, std::string_view member, uint8_t depth);
};

/// The users of the member `member` of the default export of `file`.
IndexSet Search::default_member(size_t file, std::string_view member, uint8_t depth) {
  if (!is_logic(path_of(ix, file))) return {file};
  IndexSet result;
  for (size_t j : ix.importers[file]) {
    if (j == file) continue;
    const std::string_view text = text_of(ix, j);
    bool uses = false;
    // The importer must bind the default export of this very file and write "local.member"
    // somewhere in its text; an import alone is not a use.
    for (const auto& [local, bound] : ix.bindings[j]) {
      if (ix.resolve(j, bound.first) == file && bound.second == "default" &&
          matches(fill(UM, {esc(local), esc(member)}), text)) {
        uses = true;
        break;
      }
    }
    if (!uses) continue;
    if (depth < MAX_DEPTH && is_logic(path_of(ix, j))) {
      std::vector<std::string> decls;
      for (const auto& [local, bound] : ix.bindings[j]) {
        if (bound.second != "default" || ix.resolve(j, bound.first) != file) continue;
        for (std::string& d : declarations_citing(text, local + "." + std::string(member))) decls.push_back(std::move(d));
      }
      // With no declaration around the use, the importer itself is the user. Otherwise it is left
      // out and the users of its declarations stand in for it.
      if (decls.empty()) {
        result.insert(j);
      } else {
        for (const std::string& d : decls) add_all(result, users(j, d, depth + 1));
      }
    } else {
      result.insert(j);
    }
  }
  return result;
}

}  // namespace

std::optional<size_t> ImportIndex::resolve(size_t file, uint64_t line) const {
  if (!resolved) return std::nullopt;
  auto it = resolved->find({file, line});
  if (it == resolved->end()) return std::nullopt;
  return it->second;
}

// Without a name there is nothing to search for, so the file counts as its own user. The memo
// lives for one call, hence nothing is kept between queries.
IndexSet users_of(const ImportIndex& ix, size_t file, std::optional<std::string_view> name, uint8_t depth) {
  if (!name) return {file};
  return Search{ix, {}}.users(file, *name, depth);
}

IndexSet Search::search(size_t file, std::string_view n, uint8_t depth) {
  // "default.load" continues as member "load"; 8 is the length of "default.".
  if (n.starts_with("default.")) return default_member(file, n.substr(8), depth);
  const std::string_view text = text_of(ix, file);
  const bool dotted = n.find('.') != std::string_view::npos;
  const std::string_view head = head_of(n);
  const std::string h = esc(head);

  const bool e1 = matches(fill_same(E1, h), text);
  const bool e2 = matches(fill_same(E2, h), text);
  const bool e3 = matches(fill(E3, {h}), text);
  // A plain name that is the default export stops here with its own file; importers are not looked
  // at.
  if (!dotted && e2) return {file};
  // A name that is not exported can only be used inside the file, so its users are those of the
  // declarations citing it. If a private "helper" is cited by "load", the search goes on with
  // "load" one level deeper.
  if (!dotted && !e1 && !e2 && !e3) {
    if (depth >= MAX_DEPTH) return {file};
    const std::vector<std::string> decls = declarations_citing(text, n);
    if (decls.empty()) return {file};
    IndexSet result;
    for (const std::string& d : decls) add_all(result, users(file, d, depth + 1));
    return result;
  }

  std::string usage;
  std::optional<std::string> companion;
  if (!dotted) {
    // For "api.load" with no class "api" in the file, the text "api.load" is looked for. If "api"
    // is a class, instances may have any name, so a call ".load(" is looked for and the class name
    // must also appear in the same text.
    usage = fill(UP, {esc(n)});
  } else if (!matches(fill(CL, {h}), text)) {
    usage = fill(UM, {h, esc(n.substr(head.size() + 1))});
  } else {
    usage = fill(CM, {esc(n.substr(head.size() + 1))});
    companion = fill(MC, {h});
  }
  const auto u = cached_regex(usage);
  if (!u) return {};

  // Two import steps are taken in, so a file that gets the name through an intermediate one is
  // still seen. The file itself is erased because an import cycle can bring it back.
  IndexSet candidates;
  for (size_t j : ix.importers[file]) {
    candidates.insert(j);
    candidates.insert(ix.importers[j].begin(), ix.importers[j].end());
  }
  candidates.erase(file);

  IndexSet result;
  for (size_t j : candidates) {
    const std::string_view tj = text_of(ix, j);
    if (!u->is_match(tj) || (companion && !matches(*companion, tj))) continue;
    // The pattern for a plain name could match an unrelated identifier, so a binding must lead
    // back to this file: either the name itself, or a default or "*" import used as "local.name".
    // Dotted names rely on the text match alone.
    if (!dotted) {
      bool bound = false;
      for (const auto& [local, b] : ix.bindings[j]) {
        if (ix.resolve(j, b.first) != file) continue;
        if (b.second == n || ((b.second == "default" || b.second == "*") && matches(fill(UM, {esc(local), esc(n)}), tj))) {
          bound = true;
          break;
        }
      }
      if (!bound) continue;
    }
    if (depth < MAX_DEPTH && is_logic(path_of(ix, j))) {
      const std::vector<std::string> decls = declarations_matching(tj, *u);
      // The importer is replaced by its users only if every declaration holding a use is exported
      // and none has a head ending in "Component". One private declaration is enough to keep the
      // importer itself in the result.
      const bool all_passed = !decls.empty() && std::all_of(decls.begin(), decls.end(), [&](const std::string& d) {
        const std::string_view dh = head_of(d);
        return !dh.ends_with("Component") && matches(fill_same(EX, esc(dh)), tj);
      });
      if (!all_passed) {
        result.insert(j);
      } else {
        for (const std::string& d : decls) add_all(result, users(j, d, depth + 1));
      }
    } else {
      result.insert(j);
    }
  }
  // Declarations of the same file that cite the name carry it further, so their users are added to
  // the direct ones.
  if (depth < MAX_DEPTH) {
    for (const std::string& d : declarations_citing(text, n)) add_all(result, users(file, d, depth + 1));
  }
  // A component file nobody else uses still counts as its own user; for a logic file the empty set
  // stands and means no user was found.
  if (result.empty() && !is_logic(path_of(ix, file))) return {file};
  return result;
}

// For jsx and tsx the case of the first letter decides: "useCart.tsx" is logic, "Cart.tsx" and
// "index.tsx" are not. Any other extension, such as "vue", is not logic.
bool is_logic(std::string_view path) {
  const std::string_view name = file_name(path);
  const size_t dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (ext == "js" || ext == "ts" || ext == "mjs" || ext == "cjs") return true;
  if (ext == "jsx" || ext == "tsx") {
    return !name.empty() && name[0] >= 'a' && name[0] <= 'z' && !name.starts_with("index.");
  }
  return false;
}

// Repositories without a string "path" attribute get no entry, so callers must handle a missing
// id.
RepoDirs repo_dirs(const std::filesystem::path& target, const Graph& graph) {
  RepoDirs dirs;
  for (const Node& n : graph.nodes) {
    if (n.type != NodeType::repo) continue;
    auto it = n.attrs.find("path");
    if (it == n.attrs.end() || !it->second.is_string()) continue;
    dirs.emplace(n.id, target / std::filesystem::path(it->second.get<std::string>()));
  }
  return dirs;
}

}  // namespace tiravelon::front
