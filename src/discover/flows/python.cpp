// The Python detector: Celery task definitions, calls named through the file's imports, then the
// method rules in a fixed order, the first that decides winning.
#include "discover/flows/python.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <tuple>
#include <unordered_set>

#include "core/text.hpp"
#include "discover/antipatterns/go.hpp"
#include "discover/flows/words.hpp"

namespace tiravelon::flows::python {

namespace {

using antipatterns::Kinds;

// Each flow made below carries one of these ids. A Django `raw` call goes under SQL rather than
// ORM, and Celery tasks share BROKER with the message queues.
constexpr std::string_view SQL = "python.sql@1";
constexpr std::string_view ORM = "python.orm@1";
constexpr std::string_view HTTP = "python.http@1";
constexpr std::string_view EMAIL = "python.email@1";
constexpr std::string_view FILE = "python.file@1";
constexpr std::string_view STORAGE = "python.storage@1";
constexpr std::string_view BROKER = "python.broker@1";

// Node kinds the rules tell apart. A new kind needs a row in the table of Vocab too, otherwise no
// node is ever classified as it; `other` is the one value without a row.
enum class K : uint8_t {
  other, call, decorated_definition, decorator, function_definition, attribute, identifier, string,
  string_start, string_content, interpolation, concatenated_string, keyword_argument, list_splat,
  dictionary_splat, set, list, tuple,
};

// The grammar's node kinds and field ids, looked up by name once so that later checks compare
// numbers, not strings. Some words serve twice: "attribute" is a kind of node and also the field
// holding the name after the dot.
struct Vocab {
  Kinds<K> kinds;
  TSFieldId function, attribute, object, name, value, definition;

  Vocab()
      : kinds(code::syntax::grammar(code::Lang::python),
              {
                  {"call", K::call},
                  {"decorated_definition", K::decorated_definition},
                  {"decorator", K::decorator},
                  {"function_definition", K::function_definition},
                  {"attribute", K::attribute},
                  {"identifier", K::identifier},
                  {"string", K::string},
                  {"string_start", K::string_start},
                  {"string_content", K::string_content},
                  {"interpolation", K::interpolation},
                  {"concatenated_string", K::concatenated_string},
                  {"keyword_argument", K::keyword_argument},
                  {"list_splat", K::list_splat},
                  {"dictionary_splat", K::dictionary_splat},
                  {"set", K::set},
                  {"list", K::list},
                  {"tuple", K::tuple},
              }) {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::python);
    function = antipatterns::field_id(lang, "function");
    attribute = antipatterns::field_id(lang, "attribute");
    object = antipatterns::field_id(lang, "object");
    name = antipatterns::field_id(lang, "name");
    value = antipatterns::field_id(lang, "value");
    definition = antipatterns::field_id(lang, "definition");
  }
  K of(Node n) const { return kinds.of(n); }
};

// Built on the first call and constant afterwards; the language guarantees a single initialisation
// even when several threads arrive together.
const Vocab& vocab() {
  static const Vocab V;
  return V;
}

// These lists feed both the method rules and the filter in may_flow, so a name added here reaches
// both.
constexpr std::string_view DJANGO_READS[] = {
    "get",       "all",         "last",         "only",           "none",            "count",    "first",
    "defer",     "using",       "filter",       "exists",         "values",          "latest",   "exclude",
    "in_bulk",   "order_by",    "annotate",     "iterator",       "distinct",        "earliest", "aggregate",
    "filter_by", "values_list", "get_queryset", "select_related", "prefetch_related"};
constexpr std::string_view DJANGO_WRITES[] = {"create",      "update",        "delete",          "bulk_create",
                                              "bulk_update", "get_or_create", "update_or_create"};
constexpr std::string_view SESSION_READS[] = {"get", "query", "scalar", "scalars"};
constexpr std::string_view SESSION_WRITES[] = {"add",    "merge",   "flush",           "delete",
                                               "commit", "add_all", "bulk_save_objects"};
constexpr std::string_view GCS_WRITES[] = {"upload_from_file", "upload_from_string", "upload_from_filename"};
constexpr std::string_view GCS_READS[] = {"download_as_text", "download_to_file", "download_as_bytes",
                                          "download_as_string", "download_to_filename"};

// Every name that ends a callee some rule may turn into a flow: the last part of the qualified
// names of the table by name, and every method of the method rules. A call ending in any other
// name makes no flow, which spares most calls every further look.
bool may_flow(std::string_view name) {
  // A method name written inside a rule, not in one of the shared lists, must be repeated here:
  // call_flow drops an attribute call whose last name is absent before any rule sees it. The views
  // point at string literals, so the set can hold them for the whole run.
  static const std::unordered_set<std::string_view> NAMES = [] {
    std::vector<std::string_view> all = {
        // by qualified name
        "open", "copy", "move", "copy2", "copyfile", "copytree", "get", "put", "post", "head", "patch",
        "delete", "options", "request", "urlopen", "send_mail", "mail_admins", "mail_managers",
        "send_mass_mail", "KafkaConsumer", "AIOKafkaConsumer",
        // by method
        "execute", "executemany", "executescript", "raw", "sendmail", "send_message", "read_text",
        "read_bytes", "write_text", "write_bytes", "publish", "send_message_batch", "receive_message",
        "put_object", "copy_object", "upload_fileobj", "delete_object", "delete_objects", "upload_file",
        "download_file", "get_object", "head_object", "list_objects", "list_objects_v2",
        "download_fileobj", "upload_blob", "download_blob", "send", "send_and_wait", "subscribe",
        "produce", "basic_publish", "basic_consume", "psubscribe", "delay", "apply_async"};
    using Names = std::span<const std::string_view>;
    for (Names list : {Names(DJANGO_READS), Names(DJANGO_WRITES), Names(SESSION_READS), Names(SESSION_WRITES),
                       Names(GCS_WRITES), Names(GCS_READS)}) {
      all.insert(all.end(), list.begin(), list.end());
    }
    // Names found in several lists, such as "get" and "delete", collapse into one entry.
    return std::unordered_set<std::string_view>(all.begin(), all.end());
  }();
  return NAMES.contains(name);
}

// The argument `index` of `args` that is neither a keyword argument nor a splat.
Node positional_of(const std::vector<Node>& args, size_t index) {
  const Vocab& v = vocab();
  for (Node a : args) {
    K k = v.of(a);
    // The index counts arguments as written. In `f(*a, x, y, k=1)`, index 1 skips `*a`, counts `x`
    // down to 0 and returns `y`, although `*a` may shift the real positions at run time.
    if (k == K::keyword_argument || k == K::list_splat || k == K::dictionary_splat) continue;
    if (index == 0) return a;
    --index;
  }
  return Node();
}

// One call, its arguments read on first use (most calls that reach the rules make no flow, and
// most rules decide without them), then kept for the other rules.
struct Call {
  // Held by reference, so the context must outlive the Call.
  const Ctx& ctx;
  Node node;
  // Mutable because the rules receive a const Call and the first one to need the arguments fills
  // it. It is written without a lock, so a Call belongs to one thread.
  mutable std::optional<std::vector<Node>> read;

  const std::vector<Node>& args() const {
    if (!read) read = antipatterns::go::args(node);
    return *read;
  }
  Node positional(size_t index) const { return positional_of(args(), index); }
  // The value of the keyword argument `name`, or a null node when the call has none.
  Node keyword(std::string_view name) const {
    const Vocab& v = vocab();
    for (Node a : args()) {
      if (v.of(a) != K::keyword_argument || ctx.text(a.field(v.name)) != name) continue;
      Node value = a.field(v.value);
      if (value) return value;
    }
    return Node();
  }
  // The keyword form wins over the position, as Python lets a caller use either. For
  // `request("GET", u)`, arg(1, "url") finds no keyword `url` and takes positional 1, `u`; for
  // `request(url=u, method="GET")` the keyword answers directly.
  Node arg(size_t index, std::string_view name) const {
    Node k = keyword(name);
    return k ? k : positional(index);
  }
  // Nothing when the argument is not a plain string literal, for instance a variable; most rules
  // then still make their flow, only without a target.
  std::optional<std::string> literal_arg(size_t index, std::string_view name) const {
    return literal(ctx, arg(index, name));
  }
  // The default confidence suits rules that go by a method name alone. The rules by qualified name
  // pass `haute`, since the import settles what is called.
  Flow at(std::string_view kind, std::string_view op, std::string_view tech, std::string_view rule,
          Confidence confidence = Confidence::moyenne) const {
    return Flow::at(node, kind, op, tech, rule, confidence);
  }
};

// ---- calls by qualified name ----

std::optional<Flow> file_open(const Call& c, const std::string& tech) {
  // A mode that is not a literal becomes the empty string and so counts as a read, which is also
  // what Python's `open` does when no mode is given.
  std::string mode = c.literal_arg(1, "mode").value_or("");
  // One flow is made per call, and any sign of writing decides it: "rb" holds none of these
  // characters and reads, while "r+" and "ab" write.
  bool writes = mode.find_first_of("awx+") != std::string::npos;
  return c.at("file", writes ? "write" : "read", tech, FILE, Confidence::haute)
      .with_safe_target(c.literal_arg(0, "file"));
}

// Makes a flow only when the address begins with literal text that absolute_url accepts. Returning
// nothing is not final: call_flow then tries the method rules, where http_client applies the same
// two tests to `requests` and `httpx` and stops.
std::optional<Flow> http_request(const Call& c, const std::string& tech, size_t index) {
  std::optional<std::string> text = literal_prefix(c.ctx, c.arg(index, "url"));
  if (!text) return std::nullopt;
  std::optional<std::string> url = absolute_url(std::move(*text));
  if (!url) return std::nullopt;
  return c.at("http", "call", tech, HTTP, Confidence::haute).with_safe_target(std::move(url));
}

// The topics are the leading positional arguments. Those that are not literals are left out, and
// the flow is made even when none remains.
std::optional<Flow> consumer(const Call& c, const std::string& tech) {
  const Vocab& v = vocab();
  std::vector<std::string> topics;
  for (Node a : c.args()) {
    if (v.of(a) == K::keyword_argument) break;
    if (auto topic = literal(c.ctx, a)) topics.push_back(std::move(*topic));
  }
  return c.at("broker", "consume", tech, BROKER, Confidence::haute).with_safe_target(joined_targets(std::move(topics)));
}

// Splits the name at its dots and compares the parts by their count, so `b` and `parts[2]` are
// looked at only where they were filled. "django.core.mail.send_mail" fills all four places; a
// name with a fifth part leaves the loop with nothing.
std::optional<Flow> by_name(const Call& c, const std::string& qualified) {
  std::array<std::string_view, 4> parts;
  size_t count = 0;
  for (size_t start = 0;;) {
    size_t dot = qualified.find('.', start);
    if (count == parts.size()) return std::nullopt;  // no row has more parts
    // At the last part `dot` is npos, and a length of npos takes the rest of the name. The views
    // point into `qualified`, which outlives them.
    parts[count++] = std::string_view(qualified).substr(start, dot == std::string::npos ? dot : dot - start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::string_view a = parts[0], b = parts[1];
  if (count == 1) {
    if (a == "open") return file_open(c, qualified);
    return std::nullopt;
  }
  if (count == 2) {
    if ((a == "io" || a == "codecs") && b == "open") return file_open(c, qualified);
    if (a == "shutil" && one_of(b, {"copy", "move", "copy2", "copyfile", "copytree"})) {
      // The target is the destination, the second argument; the source file gets no flow of its
      // own.
      return c.at("file", "write", qualified, FILE, Confidence::haute).with_safe_target(c.literal_arg(1, "dst"));
    }
    if (a == "requests" || a == "httpx") {
      if (one_of(b, {"get", "put", "post", "head", "patch", "delete", "options"})) return http_request(c, qualified, 0);
      if (b == "request") return http_request(c, qualified, 1);
      return std::nullopt;
    }
    if ((a == "kafka" && b == "KafkaConsumer") || (a == "aiokafka" && b == "AIOKafkaConsumer")) {
      return consumer(c, qualified);
    }
    return std::nullopt;
  }
  if (count == 3) {
    if (a == "urllib" && b == "request" && parts[2] == "urlopen") return http_request(c, qualified, 0);
    return std::nullopt;
  }
  // Only names of exactly four parts get this far, since each shorter count has returned above.
  if (a == "django" && b == "core" && parts[2] == "mail" &&
      one_of(parts[3], {"send_mail", "mail_admins", "mail_managers", "send_mass_mail"})) {
    return c.at("email", "send", qualified, EMAIL, Confidence::haute);
  }
  return std::nullopt;
}

// ---- calls by method ----

// Whether a receiver reads as a database connection, cursor or session.
bool database_handle(const Ctx& ctx, Node receiver) {
  // Covers chained calls such as `conn.cursor().execute(q)`, where the receiver is itself a call
  // and its method name tells what it returns.
  if (vocab().of(receiver) == K::call) {
    auto m = method(ctx, receiver);
    return m && (m->first == "cursor" || m->first == "connect");
  }
  // For a name or attribute only the lower-cased last segment is judged, so `self.db` counts as
  // `db`. This is a guess from naming, which is why sql_execution also asks for an imported driver
  // before relying on it.
  std::string last = ascii_lower(last_segment(ctx.text(receiver)));
  if (one_of(last, {"c", "db", "tx", "cur", "con", "cnx", "txn", "curs", "conn", "cursor", "engine", "session",
                    "database", "connection", "db_session", "transaction"})) {
    return true;
  }
  return last.find("cursor") != std::string::npos || (last.size() >= 5 && last.ends_with("_conn")) ||
         (last.size() >= 10 && last.ends_with("connection"));
}

// The order of the list decides, not the order of the imports: http_client lists `requests` before
// `httpx`, so a file importing both is reported as `requests`. The view returned points at the
// caller's string literal.
std::optional<std::string_view> first_imported(const Ctx& ctx, std::initializer_list<std::string_view> modules) {
  for (std::string_view m : modules) {
    if (ctx.has(m)) return m;
  }
  return std::nullopt;
}

// "read" for a method of `reads`, "write" for one of `writes`, else nothing.
std::optional<std::string_view> read_or_write(std::string_view m, std::span<const std::string_view> reads,
                                              std::span<const std::string_view> writes) {
  // Reads are tried first, so a name put in both lists would count as a read.
  if (one_of(m, reads)) return "read";
  if (one_of(m, writes)) return "write";
  return std::nullopt;
}

// The answer of one method rule: a flow, nothing and go on, or nothing and stop.
struct Step {
  // Set only by made(), which also sets `decided`; method_flow ignores the flow of an undecided
  // step.
  std::optional<Flow> flow;
  bool decided = false;
};
Step go_on() { return {}; }
// Ends the search without a flow: the rule recognised the receiver or the kind of call but found
// nothing to report, and later rules must not claim it.
Step stop() { return {std::nullopt, true}; }
Step made(Flow flow) { return {std::move(flow), true}; }

// Two ways lead to a flow. Literal text that looks like SQL is enough by itself, whatever the
// receiver. Otherwise a driver must be imported and the receiver must read as a handle:
// `cur.execute(query)` beside an import of psycopg2 gives `moyenne`.
Step sql_execution(const Call& c, std::string_view m, Node receiver) {
  if (!one_of(m, {"execute", "executemany", "executescript"})) return go_on();
  std::optional<std::string> sql = c.literal_arg(0, "sql");
  // Concrete drivers come before sqlalchemy and django, so a file importing both psycopg2 and
  // sqlalchemy is labelled psycopg2. Without any of them the label falls back to "DB-API".
  std::optional<std::string_view> driver =
      first_imported(c.ctx, {"sqlite3", "psycopg2", "psycopg", "pymysql", "MySQLdb", "mysql", "asyncpg", "aiosqlite",
                             "pyodbc", "cx_Oracle", "oracledb", "sqlalchemy", "django"});
  Confidence confidence;
  if (sql && SQL_TEXT().is_match(*sql)) {
    confidence = Confidence::haute;
  } else if (driver && database_handle(c.ctx, receiver)) {
    confidence = Confidence::moyenne;
  } else {
    return go_on();
  }
  return made(c.at("database", "query", driver.value_or("DB-API"), SQL, confidence).sql(sql));
}

Step django_model(const Call& c, std::string_view m, Node receiver) {
  const Vocab& v = vocab();
  // Only the call made directly on `objects` matches. In `User.objects.filter(a=1).count()` the
  // receiver of `count` is a call and passes on, while the inner `filter` has the receiver
  // `User.objects`, so the chain gives one database read for `User`.
  if (v.of(receiver) != K::attribute || c.ctx.text(receiver.field(v.attribute)) != "objects") return go_on();
  Node model_node = receiver.field(v.object);
  if (!model_node) return stop();
  std::string_view model = last_segment(c.ctx.text(model_node));
  // A model is a class, recognised by an ASCII capital: `shop.User.objects` gives `User`, while
  // `self.objects` stops here, because an `objects` receiver is left to no other rule.
  if (model.empty() || model[0] < 'A' || model[0] > 'Z') return stop();
  // Raw SQL is reported as a query with its text, and without the entity and package that the ORM
  // flows below carry.
  if (m == "raw") {
    return made(c.at("database", "query", "django", SQL, Confidence::haute).sql(c.literal_arg(0, "raw_query")));
  }
  std::optional<std::string_view> op = read_or_write(m, DJANGO_READS, DJANGO_WRITES);
  if (!op) return stop();
  Flow flow = c.at("database", *op, "django", ORM).with_entities({std::string(model)});
  flow.package = "pypi:django";
  return made(std::move(flow));
}

Step sqlalchemy_session(const Call& c, std::string_view m, Node receiver) {
  if (!c.ctx.has("sqlalchemy") && !c.ctx.has("flask_sqlalchemy")) return go_on();
  if (!one_of(last_segment(c.ctx.text(receiver)), {"session", "Session", "_session", "db_session"})) return go_on();
  // `execute` is in neither list because sql_execution runs earlier and accepts a receiver named
  // `session` when sqlalchemy is imported. Any other method on a session ends the search.
  std::optional<std::string_view> op = read_or_write(m, SESSION_READS, SESSION_WRITES);
  if (!op) return stop();
  return made(c.at("database", *op, "sqlalchemy", ORM));
}

// The receiver is not examined, so clients and sessions held in variables are covered. What
// separates a request from a dictionary's `d.get(key)` is the first argument: without a literal
// start that absolute_url accepts, the rule stops and makes no flow.
Step http_client(const Call& c, std::string_view m, Node) {
  std::optional<std::string_view> tech = first_imported(c.ctx, {"requests", "httpx", "aiohttp"});
  if (!tech || !one_of(m, {"get", "put", "post", "head", "patch", "delete", "request"})) return go_on();
  std::optional<std::string> text = literal_prefix(c.ctx, c.arg(m == "request" ? 1 : 0, "url"));
  if (!text) return stop();
  std::optional<std::string> url = absolute_url(std::move(*text));
  if (!url) return stop();
  return made(c.at("http", "call", *tech, HTTP).with_safe_target(std::move(url)));
}

Step smtp(const Call& c, std::string_view m, Node) {
  if (!c.ctx.has("smtplib") || !one_of(m, {"sendmail", "send_message"})) return go_on();
  return made(c.at("email", "send", "smtplib", EMAIL));
}

Step path_file(const Call& c, std::string_view m, Node receiver) {
  if (!c.ctx.has("pathlib")) return go_on();
  constexpr std::string_view READS[] = {"read_text", "read_bytes"};
  constexpr std::string_view WRITES[] = {"write_text", "write_bytes"};
  std::optional<std::string_view> op = read_or_write(m, READS, WRITES);
  if (!op) return go_on();
  // `Path("a.txt").read_text()` shows its path in the receiver and gets a target and `haute`. For
  // `p.read_text()` the value of `p` is not followed, so the flow below has neither.
  if (vocab().of(receiver) == K::call &&
      antipatterns::python::qualified(receiver, c.ctx.source_text, c.ctx.aliases) == "pathlib.Path") {
    return made(c.at("file", *op, "pathlib", FILE, Confidence::haute)
                    .with_safe_target(literal(c.ctx, positional(receiver, 0))));
  }
  return made(c.at("file", *op, "pathlib", FILE));
}

// Goes by the boto3 method names and never stops the search: a method it does not list passes to
// the later rules. Flows are labelled "boto3" for aioboto3 as well.
Step aws(const Call& c, std::string_view m, Node) {
  if (!c.ctx.has("boto3") && !c.ctx.has("aioboto3")) return go_on();
  auto flow = [&](std::string_view kind, std::string_view op, std::string_view rule,
                  std::optional<std::string> target) {
    return made(c.at(kind, op, "boto3", rule).with_safe_target(std::move(target)));
  };
  auto keyword_literal = [&](std::string_view name) { return literal(c.ctx, c.keyword(name)); };
  if (m == "publish") {
    Node arn = c.keyword("TopicArn");
    // `publish` is also a method of the Redis, NATS and Google Pub/Sub rules further on, so only
    // the `TopicArn` keyword marks the call as belonging here.
    if (!arn) return go_on();
    std::optional<std::string> topic = literal(c.ctx, arn);
    // Keeps what follows the last colon: in "a:b:orders" rfind gives 3, four characters are erased
    // and "orders" remains.
    if (topic) topic->erase(0, topic->rfind(':') + 1);  // npos + 1 erases nothing
    return flow("broker", "publish", BROKER, std::move(topic));
  }
  auto queue = [&] {
    std::optional<std::string> url = keyword_literal("QueueUrl");
    return url ? std::optional<std::string>(queue_of(std::move(*url))) : std::nullopt;
  };
  if (m == "send_message" || m == "send_message_batch") return flow("broker", "publish", BROKER, queue());
  if (m == "receive_message") return flow("broker", "consume", BROKER, queue());
  // Deleting counts as writing, and for `copy_object` the `Bucket` keyword names the destination.
  if (one_of(m, {"put_object", "copy_object", "upload_fileobj", "delete_object", "delete_objects"})) {
    return flow("storage", "write", STORAGE, keyword_literal("Bucket"));
  }
  if (m == "upload_file" || m == "download_file") {
    std::optional<std::string> bucket = keyword_literal("Bucket");
    // boto3 orders the two differently: `upload_file` takes the file name first and the bucket
    // second, `download_file` takes the bucket first.
    if (!bucket) bucket = literal(c.ctx, c.positional(m == "upload_file" ? 1 : 0));
    return flow("storage", m == "upload_file" ? "write" : "read", STORAGE, std::move(bucket));
  }
  if (one_of(m, {"get_object", "head_object", "list_objects", "list_objects_v2", "download_fileobj"})) {
    return flow("storage", "read", STORAGE, keyword_literal("Bucket"));
  }
  return go_on();
}

Step azure_blob(const Call& c, std::string_view m, Node) {
  if (!c.ctx.has("azure")) return go_on();
  if (m == "upload_blob") return made(c.at("storage", "write", "azure.storage.blob", STORAGE));
  if (m == "download_blob") return made(c.at("storage", "read", "azure.storage.blob", STORAGE));
  return go_on();
}

// The bucket named by a `bucket` or `get_bucket` call at most four calls down the receiver chain.
std::optional<std::string> chained_bucket(const Ctx& ctx, Node receiver) {
  // For `client.bucket("b").blob("x").upload_from_string(s)` the receiver is the `blob` call; its
  // own receiver is the `bucket` call, whose first argument gives "b". A chain broken by a
  // variable, as in `blob.upload_from_string(s)`, ends at the first test.
  Node node = receiver;
  for (int level = 0; level < 4; ++level) {
    if (vocab().of(node) != K::call) return std::nullopt;
    auto m = method(ctx, node);
    if (!m) return std::nullopt;
    if (m->first == "bucket" || m->first == "get_bucket") return literal(ctx, positional(node, 0));
    node = m->second;
  }
  return std::nullopt;
}

Step google_storage(const Call& c, std::string_view m, Node receiver) {
  if (!c.ctx.google_storage) return go_on();
  std::optional<std::string_view> op = read_or_write(m, GCS_READS, GCS_WRITES);
  if (!op) return go_on();
  return made(c.at("storage", *op, "google.cloud.storage", STORAGE).with_safe_target(chained_bucket(c.ctx, receiver)));
}

Step kafka(const Call& c, std::string_view m, Node) {
  std::string_view tech;
  if (c.ctx.has("kafka")) {
    tech = "kafka";
  } else if (c.ctx.has("aiokafka")) {
    tech = "aiokafka";
  } else {
    return go_on();
  }
  if (m == "send" || m == "send_and_wait") {
    return made(c.at("broker", "publish", tech, BROKER).with_safe_target(c.literal_arg(0, "topic")));
  }
  if (m == "subscribe") {
    // The argument may be one string or a collection; literals() takes both and skips entries that
    // are not literals, so `["a", t, "b"]` yields "a" and "b".
    return made(c.at("broker", "consume", tech, BROKER).with_safe_target(joined_targets(literals(c.ctx, c.arg(0, "topics")))));
  }
  return go_on();
}

Step confluent(const Call& c, std::string_view m, Node) {
  if (!c.ctx.has("confluent_kafka")) return go_on();
  if (m == "produce") {
    return made(c.at("broker", "publish", "confluent_kafka", BROKER).with_safe_target(c.literal_arg(0, "topic")));
  }
  if (m == "subscribe") {
    return made(c.at("broker", "consume", "confluent_kafka", BROKER)
                    .with_safe_target(joined_targets(literals(c.ctx, c.arg(0, "topics")))));
  }
  return go_on();
}

Step amqp(const Call& c, std::string_view m, Node) {
  if (!c.ctx.has("pika") && !c.ctx.has("aio_pika")) return go_on();
  if (m == "basic_publish") {
    std::string exchange = c.literal_arg(0, "exchange").value_or("");
    // In AMQP the empty exchange is the default one, which delivers to the queue named by the
    // routing key. `basic_publish("", "jobs", body)` therefore targets "jobs", and
    // `basic_publish("logs", "", body)` targets "logs". An exchange that is not a literal also
    // falls back to the routing key.
    std::optional<std::string> target = exchange.empty() ? c.literal_arg(1, "routing_key") : std::move(exchange);
    return made(c.at("broker", "publish", "pika", BROKER).with_safe_target(std::move(target)));
  }
  if (m == "basic_consume") {
    return made(c.at("broker", "consume", "pika", BROKER).with_safe_target(c.literal_arg(0, "queue")));
  }
  return go_on();
}

// Redis and NATS: publish and subscribe, the destination named by the first argument.
Step pub_sub(const Call& c, std::string_view m, std::string_view module, std::string_view argument,
             std::initializer_list<std::string_view> consumes) {
  // The module name serves twice: as the import that must be present and as the technology
  // reported.
  if (!c.ctx.has(module)) return go_on();
  std::string_view op;
  if (m == "publish") {
    op = "publish";
  } else if (one_of(m, consumes)) {
    op = "consume";
  } else {
    return go_on();
  }
  return made(c.at("broker", op, module, BROKER).with_safe_target(c.literal_arg(0, argument)));
}

Step google_pubsub(const Call& c, std::string_view m, Node) {
  if (!c.ctx.google_pubsub) return go_on();
  std::string_view op;
  std::string_view argument;
  if (m == "publish") {
    op = "publish";
    argument = "topic";
  } else if (m == "subscribe") {
    op = "consume";
    argument = "subscription";
  } else {
    return go_on();
  }
  return made(
      c.at("broker", op, "google.cloud.pubsub", BROKER).with_safe_target(topic_name(c.ctx, c.arg(0, argument))));
}

// No import is asked for, since the two method names decide alone; task_definition supplies the
// other side of the match.
Step celery_call(const Call& c, std::string_view m, Node receiver) {
  if (m != "delay" && m != "apply_async") return go_on();
  std::string_view task = last_segment(c.ctx.text(receiver));
  // The task must end in a plain name. In `get_task().delay()` the receiver's text holds
  // parentheses, so no name can be given and the search stops.
  bool plain = !task.empty() && std::all_of(task.begin(), task.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
  if (!plain) return stop();
  Flow flow = c.at("broker", "publish", "celery", BROKER).with_safe_target(std::string(task));
  // Must be spelled exactly like the name task_definition declares: `mail.send_report.delay()`
  // requires "celery:send_report", which the decorated `def send_report` declares.
  flow.requires_ = fmt::format("celery:{}", task);
  return made(std::move(flow));
}

Step redis(const Call& c, std::string_view m, Node) {
  return pub_sub(c, m, "redis", "channel", {"subscribe", "psubscribe"});
}

Step nats(const Call& c, std::string_view m, Node) { return pub_sub(c, m, "nats", "subject", {"subscribe"}); }

// The method rules in the order they are tried.
using Rule = Step (*)(const Call&, std::string_view, Node);
// The order settles names that several rules share. `session.get` goes to sqlalchemy_session
// before http_client can take it, `send_message` goes to smtp before aws when smtplib is imported,
// and `publish` with a `TopicArn` goes to aws before the brokers.
constexpr Rule METHOD_RULES[] = {sql_execution, django_model, sqlalchemy_session, http_client, smtp,
                                 path_file,     aws,          azure_blob,         google_storage, kafka,
                                 confluent,     amqp,         redis,              nats,         google_pubsub,
                                 celery_call};

std::optional<Flow> method_flow(const Call& c, std::string_view m, Node receiver) {
  for (Rule rule : METHOD_RULES) {
    Step step = rule(c, m, receiver);
    if (step.decided) return std::move(step.flow);
  }
  return std::nullopt;
}

// ---- the two handled node kinds ----

// A function decorated as a Celery task consumes its task and declares its name.
void task_definition(const Ctx& ctx, Node node, Found& found) {
  const Vocab& v = vocab();
  Node definition = node.field(v.definition);
  // A decorated class has the same outer node and is passed over here.
  if (v.of(definition) != K::function_definition) return;
  for (Node decorator : named(node)) {
    if (v.of(decorator) != K::decorator) continue;
    Node expression = decorator.named_child(0);
    // `@app.task(bind=True)` is a call whose callee is `app.task`; reducing it to the callee lets
    // both spellings share the tests below.
    if (v.of(expression) == K::call) expression = expression.field(v.function);
    if (!expression) continue;
    std::string_view t = ctx.text(expression);
    // `.task` alone is too common a suffix, so it needs an import of celery or a telling prefix:
    // `@app.task` passes in any file, `@queue.task` only where celery is imported.
    bool task = t == "shared_task" || t == "celery.shared_task" ||
                (t.ends_with(".task") && (ctx.has("celery") || t.starts_with("app.") || t.starts_with("celery")));
    if (!task) continue;
    Node name = definition.field(v.name);
    if (!name) return;
    std::string_view n = ctx.text(name);
    found.flows.push_back(
        Flow::at(name, "broker", "consume", "celery", BROKER, Confidence::haute).with_target(std::string(n)));
    found.declared.push_back(fmt::format("celery:{}", n));
    // The first task decorator ends the loop, so a function with two of them is still declared
    // once.
    return;
  }
}

void call_flow(const Ctx& ctx, Node node, Found& found) {
  const Vocab& v = vocab();
  // Calls are everywhere: most end on their last name, before any field, argument or import is
  // looked up. A call starts with its callee, so the first child is the field "function".
  Node function = node.child(0);
  K k = v.of(function);
  if (k == K::identifier) {
    std::string_view name = ctx.text(function);
    // A bare name can make a flow only when it was imported or is the built-in `open`; calls to
    // local functions end here.
    if (name != "open" && !ctx.aliases.contains(name)) return;
  } else if (k == K::attribute) {
    if (!may_flow(trailing_name(ctx.text(function)))) return;
  } else {
    return;
  }
  // One Call serves both lookups below, so the arguments are read at most once for this node.
  Call c{ctx, node, {}};
  // The qualified name goes first because it rests on the imports and gives `haute`. When by_name
  // has no flow, the method rules still get their turn; a call without a dot has no method and
  // ends there.
  if (std::optional<std::string> qualified = antipatterns::python::qualified(node, ctx.source_text, ctx.aliases)) {
    if (auto flow = by_name(c, *qualified)) {
      found.flows.push_back(std::move(*flow));
      return;
    }
  }
  if (auto m = method(ctx, node)) {
    if (auto flow = method_flow(c, m->first, m->second)) found.flows.push_back(std::move(*flow));
  }
}

}  // namespace

Ctx context(Node root, std::string_view text) {
  Ctx ctx{text, antipatterns::python::imports(root, text), {}};
  // Read once here: the rules ask for every call that reaches them.
  for (const auto& [name, value] : ctx.aliases) {
    // Only the top-level package is kept: "azure.storage.blob" becomes "azure". That cannot tell
    // Google's storage from its pubsub, both under "google", hence the two flags set from the full
    // names.
    ctx.modules.emplace(value.substr(0, value.find('.')));
    ctx.google_storage = ctx.google_storage || value.starts_with("google.cloud.storage");
    ctx.google_pubsub = ctx.google_pubsub || value.starts_with("google.cloud.pubsub");
  }
  return ctx;
}

Detector::Detector(Node root, std::string_view text) : ctx_(context(root, text)) {
  // Resolved once for all detectors. The numbers are the lengths of the names, and `true` asks for
  // the named node rather than a token of the same text.
  static const std::pair<TSSymbol, TSSymbol> KINDS = [] {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::python);
    return std::pair{ts_language_symbol_for_name(lang, "call", 4, true),
                     ts_language_symbol_for_name(lang, "decorated_definition", 20, true)};
  }();
  std::tie(call_, decorated_) = KINDS;
}

// Neither handler looks for further calls or definitions inside its node, so nested ones are found
// only because the walk visits them in turn. Results gather in `found_` until finish().
void Detector::visit(Node node) {
  TSSymbol kind = ts_node_symbol(node.raw());  // the walk hands over no null node
  if (kind == call_) {
    call_flow(ctx_, node, found_);
  } else if (kind == decorated_) {
    task_definition(ctx_, node, found_);
  }
}

// Appends to what the caller already holds, then empties this detector, so a second call adds
// nothing twice.
void Detector::finish(Found& found) {
  for (Flow& flow : found_.flows) found.flows.push_back(std::move(flow));
  for (std::string& name : found_.declared) found.declared.push_back(std::move(name));
  found_ = {};
}

// Splits a call on an attribute: `a.b.get(x)` gives "get" and the node of `a.b`. A call on a bare
// name gives nothing.
std::optional<std::pair<std::string_view, Node>> method(const Ctx& ctx, Node call) {
  const Vocab& v = vocab();
  Node function = call.field(v.function);
  if (v.of(function) != K::attribute) return std::nullopt;
  Node name = function.field(v.attribute);
  Node receiver = function.field(v.object);
  if (!name || !receiver) return std::nullopt;
  return std::pair{ctx.text(name), receiver};
}

Node positional(Node call, size_t index) { return positional_of(antipatterns::go::args(call), index); }

// The Call is a temporary, so the arguments are read anew each time; a rule asking several
// questions of one call should hold its own Call.
Node keyword(const Ctx& ctx, Node call, std::string_view name) { return Call{ctx, call, {}}.keyword(name); }

Node arg(const Ctx& ctx, Node call, size_t index, std::string_view name) {
  return Call{ctx, call, {}}.arg(index, name);
}

// The text of a string known in full from the source, and otherwise nothing. An empty string is a
// value, not nothing, so callers that care must test for it, as amqp does.
std::optional<std::string> literal(const Ctx& ctx, Node node) {
  const Vocab& v = vocab();
  K k = v.of(node);
  if (k == K::concatenated_string) {
    std::string out;
    for (Node part : named(node)) {
      std::optional<std::string> piece = literal(ctx, part);
      // Adjacent strings join, `"a" "b"` giving "ab", but one piece that is no plain literal
      // spoils the whole.
      if (!piece) return std::nullopt;
      out += *piece;
    }
    return out;
  }
  if (k != K::string) return std::nullopt;
  std::string out;
  bool opened = false;
  for (Node child : named(node)) {
    switch (v.of(child)) {
      case K::string_start:
        if (!opened) {
          std::string prefix = ascii_lower(ctx.text(child));
          // The opening token holds the prefix and the quotes. Formatted and byte strings are
          // refused, including `rb`, while `r` and `u` pass.
          if (prefix.find_first_of("fb") != std::string::npos) return std::nullopt;
          opened = true;
        }
        break;
      case K::string_content:
        out += ctx.text(child);  // escape sequences sit inside, as written
        break;
      case K::interpolation:
        return std::nullopt;
      default:
        break;
    }
  }
  if (!opened) return std::nullopt;
  return out;
}

std::vector<std::string> literals(const Ctx& ctx, Node node) {
  std::vector<std::string> out;
  if (!node) return out;
  K k = vocab().of(node);
  // One level deep: strings in a nested list are not collected.
  if (k == K::set || k == K::list || k == K::tuple) {
    for (Node item : named(node)) {
      if (auto value = literal(ctx, item)) out.push_back(std::move(*value));
    }
  } else if (auto value = literal(ctx, node)) {
    out.push_back(std::move(*value));
  }
  return out;
}

// Like literal(), but a formatted string gives the part before its first interpolation:
// `f"a/{id}/b"` yields "a/". This keeps the start of an address whose end is computed.
std::optional<std::string> literal_prefix(const Ctx& ctx, Node node) {
  if (auto value = literal(ctx, node)) return value;
  const Vocab& v = vocab();
  if (v.of(node) != K::string) return std::nullopt;
  std::string out;
  for (Node child : named(node)) {
    K k = v.of(child);
    if (k == K::interpolation) break;
    if (k == K::string_content) out += ctx.text(child);
  }
  // `f"{host}/x"` begins with an interpolation, so nothing is known of its start.
  if (out.empty()) return std::nullopt;
  return out;
}

// Reduces both ways of naming a topic or subscription to its last part: the literal
// "projects/p/topics/orders" and the call `topic_path(project, "orders")` each give "orders". In
// the call the name is the second positional argument.
std::optional<std::string> topic_name(const Ctx& ctx, Node node) {
  if (auto value = literal(ctx, node)) {
    size_t slash = value->rfind('/');
    if (slash != std::string::npos) value->erase(0, slash + 1);
    return value;
  }
  if (vocab().of(node) != K::call) return std::nullopt;
  auto m = method(ctx, node);
  if (!m || (m->first != "topic_path" && m->first != "subscription_path")) return std::nullopt;
  return literal(ctx, positional(node, 1));
}

// Runs the method rules alone, without the filter of may_flow or the lookup by qualified name; the
// caller supplies the method and receiver.
std::optional<Flow> by_method(const Ctx& ctx, Node call, std::string_view method, Node receiver) {
  return method_flow(Call{ctx, call, {}}, method, receiver);
}

}  // namespace tiravelon::flows::python
