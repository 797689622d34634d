// Reading host names out of configuration values and turning a named host into a link.
#include "discover/services/hosts.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::services {

namespace {

// An underscore or a bracket fails this test, so `hosts` drops a token such as "my_db:5432" whole
// rather than cutting a shorter name out of it.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct KindRow {
  std::string_view fragment;
  std::string_view kind;
};

// Tested in order: the first fragment found anywhere in the lowered name decides.
constexpr std::array<KindRow, 31> KINDS = {{
    {"redis", "cache"},        {"valkey", "cache"},       {"memcached", "cache"},
    {"postgres", "database"},  {"pgvector", "database"},  {"mysql", "database"},
    {"mariadb", "database"},   {"sqlserver", "database"}, {"mssql", "database"},
    {"mongo", "database"},     {"cosmos", "database"},    {"database", "database"},
    {"spanner", "database"},   {"alloydb", "database"},   {"rabbitmq", "broker"},
    {"kafka", "broker"},       {"nats", "broker"},        {"servicebus", "broker"},
    {"eventhub", "broker"},    {"elastic", "search"},     {"opensearch", "search"},
    {"storage", "storage"},    {"blob", "storage"},       {"minio", "storage"},
    {"yarp", "gateway"},       {"nginx", "gateway"},      {"envoy", "gateway"},
    {"keycloak", "identity"},  {"ollama", "ai"},          {"openai", "ai"},
    {"foundry", "ai"},
}};

// Narrower than the "database" rows of `KINDS`: an image named after cosmos or spanner has that
// kind but no engine here. The returned views point at literals, so they outlive `lower`.
std::optional<std::string_view> engine_of(std::string_view image) {
  std::string lower = ascii_lower(image);
  auto has = [&](std::string_view s) { return lower.find(s) != std::string::npos; };
  if (has("postgres") || has("pgvector")) return "postgres";
  if (has("mysql") || has("mariadb")) return "mysql";
  if (has("mongo")) return "mongodb";
  if (has("mssql") || has("sqlserver")) return "sqlserver";
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> userinfo_spans(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t pos = 0;
  while (true) {
    size_t scheme_end = text.find("://", pos);
    if (scheme_end == std::string_view::npos) return out;
    size_t authority = scheme_end + 3;
    size_t end = text.find_first_of("/?#\\ \t\r\n\"'", authority);
    if (end == std::string_view::npos) end = text.size();
    // The last '@' counts, so a password that holds one itself is covered to its end.
    size_t at = text.substr(authority, end - authority).rfind('@');
    if (at != std::string_view::npos) {
      size_t stop = authority + at + 1;
      if (!out.empty() && authority <= out.back().second) {
        out.back().second = std::max(out.back().second, stop);
      } else {
        out.emplace_back(authority, stop);
      }
    }
    // Resuming right behind the "://" moves forward by at least three bytes each round, which ends
    // the loop and leaves the ranges in ascending order.
    pos = authority;
  }
}

// A binary search, so `spans` must be sorted and free of overlaps: only the last range starting at
// or before `offset` can hold it. With [7, 15), offset 7 is inside and 15 is not. The pointer
// refers into `spans` and is valid only as long as that vector is alive and unchanged.
const std::pair<size_t, size_t>* span_at(const std::vector<std::pair<size_t, size_t>>& spans, size_t offset) {
  auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                             [](size_t o, const std::pair<size_t, size_t>& s) { return o < s.first; });
  if (it == spans.begin()) return nullptr;
  --it;
  return offset < it->second ? &*it : nullptr;
}

std::vector<std::pair<std::string, size_t>> hosts(std::string_view value) {
  std::vector<std::pair<std::string, size_t>> out;
  // A user name or password may look like a host ("amqp://user:pw@broker"): what stands in a
  // URL's userinfo is never read as one.
  const auto secret = userinfo_spans(value);
  size_t start = 0;
  // `start` may equal the size, for an empty value or after a trailing separator; the token is
  // then empty and yields nothing.
  while (start <= value.size()) {
    size_t end = value.find_first_of(" ,;", start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view token = value.substr(start, end - start);
    size_t rest = 0;  // offset of the rest inside the token
    bool scheme = false;
    if (size_t s = token.find("://"); s != std::string_view::npos) {
      rest = s + 3;
      scheme = true;
    }
    if (size_t at = token.rfind('@'); at != std::string_view::npos && at >= rest) rest = at + 1;
    std::string_view tail = token.substr(rest);
    size_t stop = tail.find_first_of(":/?");
    std::string_view host = tail.substr(0, stop);
    bool port_follows = stop != std::string_view::npos && tail[stop] == ':';
    if (!host.empty() && (scheme || port_follows) && std::all_of(host.begin(), host.end(), is_host_char) &&
        !span_at(secret, start + rest)) {
      out.emplace_back(ascii_lower(host.substr(0, host.find('.'))), start + rest);
    }
    if (end == value.size()) break;
    start = end + 1;
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> host_port(std::string_view url) {
  std::string_view text = unicode::trim(url);
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(sep + 3);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  // Only the first five characters are compared, ignoring ASCII case; any other scheme, not just
  // http, falls back to 80.
  std::string_view port = ascii_lower(text.substr(0, 5)) == "https" ? "443" : "80";
  std::string_view host = authority;
  if (authority.starts_with('[')) {
    // A bracketed IPv6 address holds colons of its own: the port can only follow the bracket.
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets stay part of the host, which the comparison with "[::1]" below relies on:
    // "[::1]:8080" ends as "localhost:8080".
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  std::string h = ascii_lower(host);
  if (h == "*" || h == "+" || h == "[::1]" || h == "127.0.0.1") h = std::string(LOOPBACK);
  if (!is_digits(port)) return std::nullopt;
  std::string_view p = path.substr(0, path.find_first_of("?#"));
  return std::pair{fmt::format("{}:{}", h, port), fmt::format("/{}", p)};
}

// Table order settles names that match twice: "postgres-storage" is a "database", because the
// postgres row stands before the storage row.
std::string_view resource_kind(std::string_view name) {
  std::string lower = ascii_lower(name);
  for (const KindRow& row : KINDS) {
    if (lower.find(row.fragment) != std::string::npos) return row.kind;
  }
  return "service";
}

void connect(Ctx& ctx, uint64_t repo, Runs from, Runs to, std::string_view rule, std::string_view via,
             std::string_view service, Place evidence) {
  const Runs::Unit* source = from.unit();
  if (!source) return;
  Attrs attrs;
  attrs["via"] = std::string(via);
  attrs["service"] = std::string(service);
  if (const Runs::Unit* target = to.unit()) {
    // `std::max` picks the weaker level only as long as weaker levels compare greater in
    // `Confidence`; reordering that enum would turn the result round.
    Confidence weaker = std::max(source->confidence, target->confidence);
    ctx.link(EdgeType::calls, source->id, target->id, rule, weaker, evidence, std::move(attrs));
    return;
  }
  // A `Runs` without a unit must hold an image here, as the pointer is dereferenced without a
  // test.
  const Runs::Image& image = *to.image();
  // The kind comes from the image, not from the service name: a service "cart" running redis is
  // registered as "cache". This call must precede the `at` look-up, which throws for an unknown
  // id.
  std::string id = ctx.resource(repo, service, resource_kind(image.image));
  if (auto engine = engine_of(image.image)) {
    Node& node = ctx.resources.at(id);
    // The first engine recorded for a node stays, even if a later link to it names another image.
    if (!node.attrs.contains("engine")) node.attrs["engine"] = std::string(*engine);
  }
  // An outside image has no confidence of its own, so the source's stands alone.
  ctx.link(EdgeType::uses, source->id, id, rule, source->confidence, evidence, std::move(attrs));
}

}  // namespace tiravelon::services
