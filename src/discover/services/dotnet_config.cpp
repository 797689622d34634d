// .NET configuration files read as text: where each unit listens during development (launch
// settings, the IIS address of its project), which of those addresses the client endpoints and
// URL settings of web.config and app.config name, and which databases their connection strings
// name. A connection string is taken apart into its server and database and nothing else of it
// is kept: user ids, passwords and the raw string never leave this file.
#include <fmt/format.h>

#include <map>
#include <set>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/manifests/text.hpp"
#include "discover/manifests/userinfo.hpp"
#include "discover/services/dotnet.hpp"
#include "discover/services/hosts.hpp"

namespace tiravelon::services {

namespace dotnet_config_re {
/// Group 1: one "applicationUrl" value of a launch-settings file.
const Regex& APP_URL() {
  // Compiled on the first call and shared afterwards. The group runs to the next double quote, so
  // one match may hold several addresses joined by ';', which `listening_addresses` splits.
  static const Regex R(R"re("applicationUrl"\s*:\s*"([^"]+)")re");
  return R;
}
/// Group 1: the content of an IISUrl element of a project file, without surrounding white space.
const Regex& IIS_URL() {
  static const Regex R(R"re(<IISUrl>\s*([^<\s]+)\s*</IISUrl>)re");
  return R;
}
}  // namespace dotnet_config_re

namespace {

constexpr std::string_view RULE_ENDPOINT = "dotnet.config-endpoint@1";
constexpr std::string_view RULE_CONNECTION = "dotnet.connection-string@1";

using Listening = std::map<std::string, std::set<std::string>>;

// An address found in a configuration file, not yet matched to a unit. `offset` is a byte offset
// into the file's text, and `contract` is set only for client endpoints that carry one.
struct Candidate {
  std::string address;
  size_t offset = 0;
  std::optional<std::string> contract;
};

// One entry per server and lowered database name, gathered over all configuration files. `units`
// is a set, so its size counts distinct units however many connection strings each one has.
struct Database {
  std::string name;  ///< as first written
  std::string server;
  std::set<std::string> units;
};

// A link held back until every configuration file is read: the node id of a database depends on
// all the units that use it, which is unknown while reading.
struct PendingLink {
  std::string from;
  std::string to;  ///< target unit id, or database key
  Place at;
  Attrs attrs;
  Confidence confidence = Confidence::haute;
};

/// `text` without any leading or trailing apostrophe or double quote.
std::string_view unquote(std::string_view text) {
  size_t b = text.find_first_not_of("'\"");
  // Covers both an empty text and one made of quotes alone; without it the length below would be
  // computed from npos.
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of("'\"");
  return text.substr(b, e - b + 1);
}

}  // namespace

std::optional<ConnectionTarget> database_of(std::string_view raw) {
  // Entities are decoded before the split because each one ends in ';' itself. "&amp;" goes last
  // so that "&amp;quot;" becomes "&quot;" and is not decoded a second time. The views below borrow
  // `v`, hence the copies in the returned value.
  std::string v = replace_all(replace_all(raw, "&quot;", "\""), "&amp;", "&");
  std::string_view s = v;
  constexpr std::string_view INNER = "provider connection string=";
  // Everything after the marker is the inner string: `metadata=m;provider connection
  // string="Server=a;Database=b"` leaves `Server=a;Database=b`.
  if (size_t at = s.find(INNER); at != std::string_view::npos) s = unquote(s.substr(at + INNER.size()));

  std::optional<std::string_view> server, database, file;
  for (std::string_view piece : split(s, ';')) {
    // The first '=' separates key from value, so a value may contain more of them. When a key
    // comes twice, the later value wins.
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = ascii_lower(unicode::trim(piece.substr(0, eq)));
    if (key.empty()) continue;
    std::string_view value = unquote(unicode::trim(piece.substr(eq + 1)));
    // Only the keys tested here are kept; user ids, passwords and other settings match no branch
    // and are dropped.
    if (key == "server" || key == "data source" || key == "host" || key == "addr" || key == "address" ||
        key == "network address") {
      server = value;
    } else if (key == "database" || key == "initial catalog") {
      database = value;
    } else if (key == "attachdbfilename") {
      // Keeps the file name alone, extension included: `C:\data\Shop.mdf` gives `Shop.mdf`.
      size_t sep = value.find_last_of("\\/");
      file = sep == std::string_view::npos ? value : value.substr(sep + 1);
    }
  }
  // The attached file names the database only when no database key is present; a present but empty
  // one still yields nothing. Names holding "$(" or '{' are unfilled placeholders and are refused,
  // as they would join unrelated units.
  std::optional<std::string_view> name = database ? database : file;
  if (!name || name->empty() || name->find("$(") != std::string_view::npos ||
      name->find('{') != std::string_view::npos) {
    return std::nullopt;
  }

  std::string_view text = unicode::trim(server.value_or(std::string_view{}));
  while (text.starts_with("tcp:")) text.remove_prefix(4);
  std::string lowered = ascii_lower(text);
  std::string_view st = lowered;
  // The host ends at an instance ('\') or a port (','): `DB01,1433` gives `db01`, and
  // `.\SQLEXPRESS` gives host `.` with instance `sqlexpress`, shown as `local\sqlexpress`.
  std::string_view host = unicode::trim(st.substr(0, st.find_first_of("\\,")));
  std::optional<std::string_view> instance;
  if (size_t bs = st.find('\\'); bs != std::string_view::npos) instance = st.substr(bs + 1);
  // The spellings of this machine fold into "local", so that `.` and `(local)` lead to the same
  // database key.
  bool local = host == LOOPBACK || host == "127.0.0.1" || host == "(localdb)" || host == "(local)" || host == ".";
  std::string_view shown = local ? std::string_view("local") : host;
  std::string server_name = instance ? fmt::format("{}\\{}", shown, *instance) : std::string(shown);
  return ConnectionTarget{std::move(server_name), std::string(*name)};
}

namespace {

// Fills the map from address to the ids of the units declaring it. Several units may declare one
// address; all are kept so that `ConfigReader::read` can see the ambiguity.
void listening_addresses(const Ctx& ctx, Listening& listening) {
  for (const Source& src : ctx.sources) {
    if (src.path.empty()) continue;
    std::string lower = ascii_lower(src.path);
    std::vector<std::string_view> addresses;
    if (lower.ends_with(".csproj")) {
      for (const Match& m : dotnet_config_re::IIS_URL().find_all(src.text)) addresses.push_back(m.group(1));
    } else if (lower.ends_with("launchsettings.json")) {
      for (const Match& m : dotnet_config_re::APP_URL().find_all(src.text)) {
        for (std::string_view piece : split(m.group(1), ';')) addresses.push_back(piece);
      }
    }
    if (addresses.empty()) continue;
    const UnitInfo* owner = ctx.owner(src.repo, src.path);
    if (!owner) continue;
    for (std::string_view address : addresses) {
      // `ConfigReader::read` looks addresses up with keys made by this same `host_port`; both
      // sides must keep using it or nothing matches.
      if (auto hp = host_port(address)) listening[hp->first].insert(owner->id);
    }
  }
}

/// Whether a file named `segment` lies in the unit `target` of some repository.
bool service_file_in(const Ctx& ctx, std::string_view segment, const std::string& target) {
  // The leading '/' makes the whole file name match: `orders.svc` does not match `myorders.svc`.
  // `segment` must come in lower case, since it is compared with a lowered path.
  std::string suffix = fmt::format("/{}", segment);
  for (const Source& src : ctx.sources) {
    if (!ascii_lower(src.path).ends_with(suffix)) continue;
    const UnitInfo* owner = ctx.owner(src.repo, src.path);
    if (owner && owner->id == target) return true;
  }
  return false;
}

// Reads one configuration file at a time and adds to collections owned by `dotnet_config`.
// `listening` must be complete before the first read.
struct ConfigReader {
  const Ctx& ctx;
  const Listening& listening;
  std::map<std::string, Database>& databases;
  std::vector<PendingLink>& endpoint_links;
  std::vector<PendingLink>& connection_links;

  void read(uint64_t file, const UnitInfo& owner) {
    const Source& src = ctx.sources[file];
    // Offsets found in the blanked copy are turned into lines and columns of the original text, so
    // blanking must keep every byte in its place.
    const std::string blanked = manifests::blank_xml_comments(src.text);
    const LineIndex lines(src.text);
    auto place = [&](size_t offset) {
      auto [line, column] = lines.chars(offset);
      return Place{file, line, column};
    };

    // Children are picked from one list of the file's elements: nested sections cost no pass
    // each over their inner text.
    const std::vector<manifests::XmlElement> adds = manifests::xml_elements(blanked, "add");
    const std::vector<manifests::XmlElement> endpoints = manifests::xml_elements(blanked, "endpoint");
    for (const auto& section : manifests::xml_elements(blanked, "connectionStrings")) {
      for (const auto& add : manifests::xml_elements_inside(blanked, section, adds, "add")) {
        auto value = manifests::xml_attr(add.tag, "connectionString");
        if (!value) continue;
        auto db = database_of(value->first);
        if (!db) continue;
        const auto& [server, name] = *db;
        // Only the name needs lowering, as `database_of` returns the server lowered. `Shop` and
        // `SHOP` on one server share an entry, which keeps the spelling met first.
        std::string key = fmt::format("{}/{}", server, ascii_lower(name));
        auto [entry, _] = databases.try_emplace(key, Database{name, server, {}});
        entry->second.units.insert(owner.id);
        Attrs attrs;
        if (auto element_name = manifests::xml_attr(add.tag, "name")) attrs["via"] = element_name->first;
        // The prefix test also covers `local\instance`. A local name may mean a different machine
        // for each unit, hence the lower confidence.
        Confidence confidence = server.starts_with("local") ? Confidence::moyenne : Confidence::haute;
        connection_links.push_back(
            PendingLink{owner.id, std::move(key), place(add.offset + value->second), std::move(attrs), confidence});
      }
    }

    std::vector<Candidate> candidates;
    for (const auto& client : manifests::xml_elements(blanked, "client")) {
      // Only endpoints inside a client section count; those a service exposes itself are not
      // calls.
      for (const auto& endpoint : manifests::xml_elements_inside(blanked, client, endpoints, "endpoint")) {
        auto address = manifests::xml_attr(endpoint.tag, "address");
        if (!address) continue;
        std::optional<std::string> contract;
        if (auto c = manifests::xml_attr(endpoint.tag, "contract")) contract = std::move(c->first);
        candidates.push_back(Candidate{std::move(address->first), endpoint.offset + address->second, contract});
      }
    }
    for (const auto& settings : manifests::xml_elements(blanked, "appSettings")) {
      for (const auto& add : manifests::xml_elements_inside(blanked, settings, adds, "add")) {
        auto value = manifests::xml_attr(add.tag, "value");
        if (!value || value->first.find("://") == std::string::npos) continue;
        candidates.push_back(Candidate{std::move(value->first), add.offset + value->second, std::nullopt});
      }
    }

    for (Candidate& c : candidates) {
      auto r = host_port(c.address);
      if (!r) continue;
      auto it = listening.find(r->first);
      // A link needs exactly one listening unit, other than the owner: two units on the same
      // address leave the target undecided, so no link is made.
      if (it == listening.end() || it->second.size() != 1 || *it->second.begin() == owner.id) continue;
      const std::string& target = *it->second.begin();
      std::string segment = ascii_lower(file_name(r->second));
      Confidence confidence = Confidence::haute;
      // This test must precede the loopback one: a service file found in the target confirms a
      // loopback address and spares it the lower confidence.
      if ((segment.ends_with(".svc") || segment.ends_with(".asmx")) && service_file_in(ctx, segment, target)) {
        confidence = Confidence::haute;
      } else if (r->first.starts_with(fmt::format("{}:", LOOPBACK))) {
        confidence = Confidence::moyenne;
      }
      Attrs attrs;
      // A URL may carry a user name and password before its host: the map keeps the address
      // without them.
      attrs["via"] = manifests::without_userinfo(c.address);
      if (c.contract) attrs["contract"] = *c.contract;
      endpoint_links.push_back(PendingLink{owner.id, target, place(c.offset), std::move(attrs), confidence});
    }
  }
};

}  // namespace

// The driver picks the files of this group's memo key with this test. It must accept every file
// whose text `dotnet_config` reads, or a change there would bring back an outdated share.
bool dotnet_config_reads(const Source& src) {
  std::string lower = ascii_lower(src.path);
  std::string_view name = file_name(lower);
  return lower.ends_with(".csproj") || lower.ends_with("launchsettings.json") || name == "web.config" ||
         name == "app.config";
}

// Listening addresses are gathered first because a configuration file may name a unit whose
// settings come later in the sources. Database nodes follow the reading, and connection links come
// last, once node ids exist.
void dotnet_config(Ctx& ctx) {
  Listening listening;
  listening_addresses(ctx, listening);

  std::map<std::string, Database> databases;
  std::vector<PendingLink> endpoint_links;
  std::vector<PendingLink> connection_links;
  ConfigReader reader{ctx, listening, databases, endpoint_links, connection_links};
  for (uint64_t i = 0; i < ctx.sources.size(); ++i) {
    const Source& src = ctx.sources[i];
    std::string name = ascii_lower(file_name(src.path));
    if (name != "web.config" && name != "app.config") continue;
    const UnitInfo* owner = ctx.owner(src.repo, src.path);
    if (!owner) continue;
    reader.read(i, *owner);
  }

  for (PendingLink& l : endpoint_links) {
    ctx.link(EdgeType::calls, l.from, l.to, RULE_ENDPOINT, l.confidence, l.at, std::move(l.attrs));
  }

  std::map<std::string, std::string> node_of;  // database key → resource node id
  for (const auto& [key, db] : databases) {
    std::set<std::string_view> repos;
    for (std::string_view unit : db.units) {
      // The repository is the part between the first and second ':' of a unit id: `x:shop:api`
      // gives `shop`.
      size_t first = unit.find(':');
      std::string_view rest = first == std::string_view::npos ? std::string_view{} : unit.substr(first + 1);
      repos.insert(rest.substr(0, rest.find(':')));
    }
    // Used from one repository, a database becomes `resource:shop:Orders@db01` under `repo:shop`;
    // used from several, it becomes `resource:*:Orders@db01` with no parent.
    bool one_repo = repos.size() == 1;
    std::string_view part = one_repo ? *repos.begin() : std::string_view("*");
    std::string id = fmt::format("resource:{}:{}", part, fmt::format("{}@{}", db.name, db.server));
    Node node{.id = id,
              .type = NodeType::resource,
              .name = db.name,
              .parent = one_repo ? std::optional<std::string>(fmt::format("repo:{}", part)) : std::nullopt,
              .attrs = {}};
    node.attrs["kind"] = "database";
    node.attrs["server"] = db.server;
    if (db.units.size() >= 2) node.attrs["shared_by"] = static_cast<int64_t>(db.units.size());
    // Replaces any node an earlier stage left under this id. `id` is copied here and moved only on
    // the next line, so the two must stay in this order.
    ctx.resources.insert_or_assign(id, std::move(node));
    node_of.emplace(key, std::move(id));
  }
  for (PendingLink& l : connection_links) {
    // `at` cannot miss: `read` enters the key in `databases` before queuing the link, and the loop
    // above gives each key a node id.
    ctx.link(EdgeType::uses, l.from, node_of.at(l.to), RULE_CONNECTION, l.confidence, l.at, std::move(l.attrs));
  }
}

}  // namespace tiravelon::services
