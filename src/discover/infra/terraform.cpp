// Terraform files, read as plain text with three patterns and brace counting: the images each
// resource block runs, and the managed databases, caches, buckets, queues and topics it declares.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/ids.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include "discover/infra/infra.hpp"
#include "discover/services/images.hpp"

namespace tiravelon::infra {

namespace {

using services::Source;

// Runs over a whole file, so (?m) lets ^ match at each line. The match ends on the opening brace,
// which terraform() relies on to find the block's body.
const Regex& resource_re() {
  static const Regex re(R"re((?m)^[ \t]*resource[ \t]+"([A-Za-z0-9_]+)"[ \t]+"([^"]+)"[ \t]*\{)re");
  return re;
}

// Has no (?m) because it is tried on one line at a time. Only a quoted value matches, so `name =
// var.queue` gives no match and the block counts as unnamed.
const Regex& attr_re() {
  static const Regex re(R"re(^[ \t]*([A-Za-z_]+)[ \t]*=[ \t]*"([^"]*)")re");
  return re;
}

// Takes both `image = "x"` and the JSON form `"image": "x"` found in embedded container
// definitions. The \b and the required = or : keep out `base_image` and `image_id`.
const Regex& image_re() {
  static const Regex re(R"re((?m)"?\bimage"?[ \t]*[=:][ \t]*"([^"]+)")re");
  return re;
}

struct Known {
  std::string_view type;
  std::string_view kind;  // "destination" becomes a topic node; the others resource nodes
  // Attributes that may hold the resource's name. An unused second slot is an empty view, which
  // equals no attribute, since attr_re needs at least one character.
  std::array<std::string_view, 2> names;
};

// The size must follow the rows: one row too many does not compile, while a size set too high
// leaves blank entries at the end.
constexpr std::array<Known, 28> KNOWN = {{
    {"aws_sqs_queue", "destination", {"name"}},
    {"aws_sns_topic", "destination", {"name"}},
    {"aws_kinesis_stream", "destination", {"name"}},
    {"kafka_topic", "destination", {"name"}},
    {"confluent_kafka_topic", "destination", {"topic_name"}},
    {"google_pubsub_topic", "destination", {"name"}},
    {"azurerm_eventhub", "destination", {"name"}},
    {"azurerm_servicebus_queue", "destination", {"name"}},
    {"azurerm_servicebus_topic", "destination", {"name"}},
    {"aws_s3_bucket", "storage", {"bucket"}},
    {"google_storage_bucket", "storage", {"name"}},
    {"azurerm_storage_container", "storage", {"name"}},
    {"aws_db_instance", "database", {"identifier", "db_name"}},
    {"aws_rds_cluster", "database", {"cluster_identifier"}},
    {"aws_dynamodb_table", "database", {"name"}},
    {"azurerm_mssql_server", "database", {"name"}},
    {"azurerm_mssql_database", "database", {"name"}},
    {"azurerm_mysql_server", "database", {"name"}},
    {"azurerm_mysql_flexible_server", "database", {"name"}},
    {"azurerm_postgresql_server", "database", {"name"}},
    {"azurerm_postgresql_flexible_server", "database", {"name"}},
    {"azurerm_cosmosdb_account", "database", {"name"}},
    {"google_sql_database_instance", "database", {"name"}},
    {"google_spanner_instance", "database", {"name"}},
    {"azurerm_redis_cache", "cache", {"name"}},
    {"google_redis_instance", "cache", {"name"}},
    {"aws_elasticache_cluster", "cache", {"cluster_id"}},
    {"aws_elasticache_replication_group", "cache", {"replication_group_id"}},
}};

const Known* known(std::string_view type) {
  for (const Known& k : KNOWN) {
    if (k.type == type) return &k;
  }
  return nullptr;
}

// Offset of the brace that closes the block opened at `open`, braces inside strings not counted;
// the text's end when the block never closes.
size_t block_end(std::string_view text, size_t open) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (size_t p = open; p < text.size(); ++p) {
    char c = text[p];
    if (in_string) {
      if (c == '\\') {
        // Toggling pairs up backslashes: in "a\\" the second one cancels the first, so the quote
        // after them ends the string, while in "a\"b" the inner quote does not.
        escaped = !escaped;
      } else {
        if (c == '"' && !escaped) in_string = false;
        escaped = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // The scan starts on the opening brace itself, so depth is 1 before anything in the body is
      // read; in `{ a { } }` the first closing brace brings it from 2 to 1 and the second to 0.
      if (--depth == 0) return p;
    }
  }
  return text.size();
}

// Buckets and topics get the scope "*", so two repositories declaring the same name share one id.
// Databases and caches are scoped to their repository and have it as parent.
Node node_of(const Known& k, std::string_view repo, std::string_view name) {
  Node n;
  if (k.kind == "storage") {
    n.id = resource_id("*", fmt::format("bucket:{}", name));
    n.type = NodeType::resource;
  } else if (k.kind == "destination") {
    n.id = topic_id("*", name);
    n.type = NodeType::topic;
  } else {
    n.id = resource_id(repo, name);
    n.type = NodeType::resource;
    n.parent = repo_id(repo);
  }
  n.name = std::string(name);
  n.attrs["kind"] = std::string(k.kind);
  n.attrs["declared_by"] = std::string(k.type);
  return n;
}

}  // namespace

void terraform(Ctx& ctx, Pending& pending, uint64_t file, const ImageIndex& index) {
  const Source& src = ctx.sources[file];
  std::string_view text = src.text;
  std::string from = file_id(src.repo_name, src.path);
  const LineIndex lines(text);
  // Expects offsets into the whole file, so positions found in a block's body must have body_at
  // added first.
  auto place = [&](size_t offset) {
    auto [line, col] = lines.bytes(offset);
    return Place{.source = file, .line = line, .column = col};
  };

  for (const Match& m : resource_re().find_all(text)) {
    std::string_view type = m.group(1);
    std::string_view label = m.group(2);
    size_t open = m.end() - 1;
    size_t close = block_end(text, open);
    size_t body_at = open + 1;
    std::string_view body = text.substr(body_at, close - body_at);

    for (const Match& img : image_re().find_all(body)) {
      std::string_view ref = img.group(1);
      // An interpolated reference is unknown in plain text, so it is passed over without a record,
      // unlike an interpolated name further down.
      if (ref.find("${") != std::string_view::npos) continue;
      services::Runs runs = services::runs_image(ctx.lookups(), index, src.repo, ref);
      if (const services::Runs::Unit* u = runs.unit()) {
        pending.add(from, u->id, "terraform.image@1", u->confidence, place(body_at + img.span(1).first), "terraform",
                    "deploy", ref);
      }
    }

    // Looked up only after the images, so that a type outside the table still yields its deploy
    // edges.
    const Known* k = known(type);
    if (!k) continue;

    // Only the block's own attributes count: lines inside nested blocks are passed over.
    std::optional<std::string_view> name;
    size_t name_at = 0;
    int depth = 0;
    size_t start = 0;
    while (start < body.size()) {
      size_t nl = body.find('\n', start);
      size_t end = nl == std::string_view::npos ? body.size() : nl + 1;
      std::string_view line = body.substr(start, end - start);
      // Depth is tested before the line's own braces are counted: `tags = {` is still read at
      // depth 0, the lines under it at 1. The first listed attribute in text order wins, so an
      // aws_db_instance with db_name above identifier is named by db_name.
      if (depth == 0 && !name) {
        if (auto a = attr_re().find(line)) {
          if (std::find(k->names.begin(), k->names.end(), a->group(1)) != k->names.end()) {
            name = a->group(2);
            name_at = body_at + start + a->span(2).first;
          }
        }
      }
      // Braces inside strings count here too, but an interpolation such as "${var.env}" opens and
      // closes on its line and adds nothing.
      depth += static_cast<int>(std::count(line.begin(), line.end(), '{'));
      depth -= static_cast<int>(std::count(line.begin(), line.end(), '}'));
      start = end;
    }

    // Evidence points at the name's value, or at the start of the resource line when no name was
    // found.
    Place at = place(name ? name_at : m.start());
    if (!name || name->empty() || name->find("${") != std::string_view::npos) {
      ctx.unresolved.push_back(
          services::UnresolvedRecord{.kind = "terraform-name", .detail = fmt::format("{}.{}", type, label), .evidence = at});
      continue;
    }
    Node n = node_of(*k, src.repo_name, *name);
    std::string id = n.id;
    // An id already present keeps its first node, yet the provision edge below is added for each
    // declaration. The id was copied out beforehand because n is moved from here.
    pending.nodes.try_emplace(id, std::move(n));
    pending.add(from, std::move(id), "terraform.resource@1", Confidence::haute, at, "terraform", "provision", *name);
  }
}

}  // namespace tiravelon::infra
