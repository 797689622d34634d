// What flow linking derives from the graph before it walks the flows: the declared names (of the
// scan and of each unit), the units each unit depends on, the packages of each unit, the database each unit owns (its only one, or for a library the one its
// dependents share when it depends on a driver of that database's engine), and the unit names.
#include <algorithm>

#include "core/text.hpp"
#include "discover/flows/link.hpp"

namespace tiravelon::flows::link {

namespace {

// Builds the linking context from two independent inputs: graph_context reads only the graph and
// add_declared only the detection results, so either part can be made without the other, and
// context_of runs both. graph_context first indexes the nodes, because its pass over the edges
// looks up resource kinds by node id. Databases are then attributed in two rounds, direct use
// before inheritance, and the second round asks package_engine whether a library's packages fit
// the shared database. The graph itself is only read.
const std::string* string_attr(const tiravelon::Node& node, std::string_view key) {
  auto it = node.attrs.find(std::string(key));
  if (it == node.attrs.end() || !it->second.is_string()) return nullptr;
  return it->second.get_ptr<const std::string*>();
}

}  // namespace

// Matches on the lower-cased last segment after '/' or ':' and, for some engines, on the whole
// name: "github.com/lib/pq" gives "pq", hence "postgres". The results are views of literals, so
// they outlive the local copy.
std::optional<std::string_view> package_engine(std::string_view name) {
  std::string s = ascii_lower(name);
  size_t cut = s.find_last_of("/:");
  std::string_view last = cut == std::string::npos ? std::string_view(s) : std::string_view(s).substr(cut + 1);
  auto contains = [&](std::string_view part) { return s.find(part) != std::string::npos; };
  static constexpr std::string_view POSTGRES[] = {"pg", "pq", "pgx", "npgsql", "asyncpg", "postgres", "postgresql"};
  // Short names such as "pg" must equal the whole segment; as substrings they would match
  // unrelated packages.
  if (std::find(std::begin(POSTGRES), std::end(POSTGRES), last) != std::end(POSTGRES)) return "postgres";
  if (s.starts_with("psycopg") || s.starts_with("pg-")) return "postgres";
  // Catches paths whose last segment says nothing: "github.com/jackc/pgx/v5" ends in "v5".
  if (contains("npgsql") || contains("jackc/pgx")) return "postgres";
  // Must precede the "sqlclient" test, which a name like "MySqlClient" also contains.
  if (last.starts_with("mysql") || last.starts_with("mariadb")) return "mysql";
  if (contains("pymysql")) return "mysql";
  if (last.starts_with("mongo")) return "mongodb";
  if (contains("mongodb")) return "mongodb";
  if (contains("sqlclient")) return "sqlserver";
  if (last == "mssql" || last == "tedious") return "sqlserver";
  return std::nullopt;
}

bool is_unit_scoped(std::string_view requirement) {
  return requirement.starts_with("dbset:") || requirement == "dbcontext";
}

void add_declared(Context& ctx, std::span<const FileRef> files, const FoundMap& found) {
  for (const auto& [index, result] : found) {
    if (!result || result->declared.empty()) continue;
    ctx.declared.insert(result->declared.begin(), result->declared.end());
    // Names from a file outside every unit count for the scan as a whole but for no unit.
    if (index < files.size() && files[index].unit) {
      auto& own = ctx.unit_declared[std::string(*files[index].unit)];
      own.insert(result->declared.begin(), result->declared.end());
    }
  }
}

Context context_of(const Graph& graph, std::span<const FileRef> files, const FoundMap& found) {
  Context ctx = graph_context(graph);
  add_declared(ctx, files, found);
  return ctx;
}

Context graph_context(const Graph& graph) {
  Context ctx;
  std::map<std::string, std::string, std::less<>> resource_kinds;
  std::map<std::string, std::string, std::less<>> engines;
  for (const tiravelon::Node& node : graph.nodes) {
    if (node.type == NodeType::resource) {
      if (const std::string* kind = string_attr(node, "kind")) resource_kinds.insert_or_assign(node.id, *kind);
    }
    if (const std::string* engine = string_attr(node, "engine")) engines.insert_or_assign(node.id, *engine);
    if (node.type == NodeType::unit) {
      ctx.unit_names.insert_or_assign(node.id, node.name);
      ctx.unit_names_lower.insert(ascii_lower(node.name));
    }
  }

  std::map<std::string, std::set<std::string>, std::less<>> databases_used;
  std::map<std::string, std::set<std::string>, std::less<>> dependents;
  for (const Edge& edge : graph.edges) {
    if (edge.type == EdgeType::depends_on) {
      std::string_view target = edge.target;
      if (target.starts_with("pkg:")) {
        std::string_view rest = target.substr(4);
        size_t colon = rest.find(':');
        // Only the first colon separates, so "pkg:maven:org.postgresql:postgresql" gives ecosystem
        // "maven" and name "org.postgresql:postgresql". A target without a second colon is
        // skipped.
        if (colon != std::string_view::npos) {
          ctx.unit_packages[edge.source][std::string(rest.substr(0, colon))].emplace_back(rest.substr(colon + 1));
        }
      }
      if (edge.source.starts_with("unit:") && target.starts_with("unit:")) {
        dependents[edge.target].insert(edge.source);
        ctx.unit_dependencies[edge.source].insert(edge.target);
      }
    } else if (edge.type == EdgeType::uses) {
      auto kind = resource_kinds.find(edge.target);
      if (kind != resource_kinds.end() && kind->second == "database") databases_used[edge.source].insert(edge.target);
    }
  }

  for (const auto& [user, databases] : databases_used) {
    // Repeated edges to one database count once, thanks to the set; a user of two different
    // databases gets none, as the choice would be ambiguous.
    if (databases.size() == 1) ctx.unit_databases.emplace(user, std::pair{*databases.begin(), "flow.unit-database@1"});
  }

  // Libraries inherit from the databases of the first part only, so a library of a library
  // inherits nothing.
  std::vector<std::pair<std::string, std::string>> inherited;
  for (const auto& [library, users] : dependents) {
    if (ctx.unit_databases.contains(library)) continue;
    std::set<std::string_view> shared;
    for (const std::string& user : users) {
      auto owned = ctx.unit_databases.find(user);
      // Dependents without an attributed database are ignored: with owners of db1, db1 and none
      // the library can inherit db1, but one owner of db2 makes two candidates and rules it out.
      if (owned != ctx.unit_databases.end()) shared.insert(owned->second.first);
    }
    if (shared.size() != 1) continue;
    std::string_view database = *shared.begin();
    auto engine = engines.find(database);
    if (engine == engines.end()) continue;
    auto packages = ctx.unit_packages.find(library);
    if (packages == ctx.unit_packages.end()) continue;
    bool driver = false;
    for (const auto& [ecosystem, names] : packages->second) {
      for (const std::string& name : names) {
        // A package of no known engine yields nullopt, which never equals the engaged optional.
        // The node's engine text must match package_engine's spelling exactly.
        if (package_engine(name) == std::optional<std::string_view>(engine->second)) driver = true;
      }
    }
    if (driver) inherited.emplace_back(library, database);
  }
  // Added only after the loop, so that no inherited entry is visible while other libraries are
  // examined and the result does not depend on id order.
  for (auto& [library, database] : inherited) {
    ctx.unit_databases.emplace(std::move(library), std::pair{std::move(database), "flow.library-database@1"});
  }
  return ctx;
}

}  // namespace tiravelon::flows::link
