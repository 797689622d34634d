// The Go detector: the import map, then package calls, SQL and gorm calls, broker and storage
// client calls, and message literals, each from a fixed table.
#include "discover/flows/go.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/text.hpp"
#include "discover/antipatterns/antipatterns.hpp"
#include "discover/antipatterns/go.hpp"
#include "discover/flows/words.hpp"

namespace tiravelon::flows::go {

namespace {

using antipatterns::Kinds;

// Flow::rule is a view, so these ids must outlive every flow; string literals do.
constexpr std::string_view SQL = "go.sql@1";
constexpr std::string_view ORM = "go.orm@1";
constexpr std::string_view HTTP = "go.http@1";
constexpr std::string_view EMAIL = "go.email@1";
constexpr std::string_view FILE = "go.file@1";
constexpr std::string_view STORAGE = "go.storage@1";
constexpr std::string_view BROKER = "go.broker@1";

enum class K : uint8_t {
  other, call_expression, selector_expression, composite_literal, import_spec, identifier,
  raw_string_literal, interpreted_string_literal, binary_expression, keyed_element, literal_element,
};

// Grammar names are resolved to numeric ids once, so that the rules compare and look up by number
// on each node instead of by text.
struct Vocab {
  Kinds<K> kinds;
  TSFieldId function, operand, field, type, body, name, path, left;

  Vocab()
      : kinds(code::syntax::grammar(code::Lang::go),
              {
                  {"call_expression", K::call_expression},
                  {"selector_expression", K::selector_expression},
                  {"composite_literal", K::composite_literal},
                  {"import_spec", K::import_spec},
                  {"identifier", K::identifier},
                  {"raw_string_literal", K::raw_string_literal},
                  {"interpreted_string_literal", K::interpreted_string_literal},
                  {"binary_expression", K::binary_expression},
                  {"keyed_element", K::keyed_element},
                  {"literal_element", K::literal_element},
              }) {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::go);
    function = antipatterns::field_id(lang, "function");
    operand = antipatterns::field_id(lang, "operand");
    field = antipatterns::field_id(lang, "field");
    type = antipatterns::field_id(lang, "type");
    body = antipatterns::field_id(lang, "body");
    name = antipatterns::field_id(lang, "name");
    path = antipatterns::field_id(lang, "path");
    left = antipatterns::field_id(lang, "left");
  }
  K of(Node n) const { return kinds.of(n); }
};

const Vocab& vocab() {
  // Built on the first call and shared afterwards; the language makes this initialisation happen
  // once even with several threads.
  static const Vocab V;
  return V;
}

bool version_segment(std::string_view s) {
  // "v2" and "v10" pass, "vault" does not. The length test matters because all_of holds on an
  // empty range, so a bare "v" would pass without it.
  return s.size() >= 2 && s[0] == 'v' &&
         std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every name that ends a call some rule may turn into a flow; a call ending in any other name
// makes none, which spares most calls every further look.
bool may_flow(std::string_view name) {
  // Detector::visit drops a call whose name is not here before any rule sees it. A method name
  // added to package_call, sql_call, gorm_call or client_call must therefore be added here too, or
  // its rule never runs from the walk.
  static const std::unordered_set<std::string_view> NAMES = [] {
    std::vector<std::string_view> all = {
        // package calls
        "ReadFile", "WriteFile", "Open", "Create", "OpenFile", "Get", "Post", "Head", "PostForm", "NewRequest",
        "NewRequestWithContext", "SendMail",
        // SQL
        "Exec", "Query", "Queryx", "QueryRow", "QueryRowx", "MustExec", "NamedExec", "NamedQuery", "ExecContext",
        "QueryContext", "QueryxContext", "QueryRowContext", "MustExecContext", "Select",
        // gorm
        "Raw", "Find", "First", "Last", "Take", "Scan", "Count", "Pluck", "Save", "Update", "Updates",
        "UpdateColumn", "UpdateColumns", "Delete",
        // brokers and storage
        "Consume", "ConsumePartition", "Publish", "PublishMsg", "Request", "Subscribe", "SubscribeSync",
        "ChanSubscribe", "QueueSubscribe", "PublishWithContext", "Receive", "NewWriter", "NewReader"};
    return std::unordered_set<std::string_view>(all.begin(), all.end());
  }();
  return NAMES.contains(name);
}

bool may_be_message(std::string_view type_name) {
  // The same early filter for composite literals: it has to hold every type name that composite()
  // tests, since visit keeps no other literal.
  return one_of(type_name, {"ProducerMessage", "Writer", "WriterConfig", "ReaderConfig", "PutObjectInput",
                            "CopyObjectInput", "DeleteObjectInput", "GetObjectInput", "HeadObjectInput",
                            "ListObjectsV2Input", "SendMessageInput"});
}

// The type name of a composite literal's type text: what follows its last '.'.
std::string_view type_name(std::string_view type) { return after_last(type, '.'); }

// One call: its method, receiver and arguments.
struct Call {
  // The context is held by reference and both names are views into the source text, so a Call must
  // not outlive either; call() builds one for the length of the rules.
  const Ctx& ctx;
  Node node;
  std::string_view method;
  std::string_view receiver;  // the name after the receiver text's last '.'
  // Filled from node by its default initialiser, so node must stay declared before it.
  std::vector<Node> args = antipatterns::go::args(node);

  // Nothing comes back both for a missing argument and for one that is not a string literal, so
  // rules can ask for a position without checking the count.
  std::optional<std::string> string_arg(size_t index) const {
    return index < args.size() ? string_value(args[index], ctx.source_text) : std::nullopt;
  }
  Flow at(std::string_view kind, std::string_view op, std::string_view tech, std::string_view rule,
          Confidence confidence = Confidence::moyenne) const {
    return Flow::at(node, kind, op, tech, rule, confidence);
  }
};

// The package is the import path rather than the name written in the call, so an aliased import is
// recognised as well.
std::optional<Flow> package_call(const Call& c, std::string_view package) {
  const std::string_view m = c.method;
  auto file = [&](std::string_view op) {
    // A path that is not a literal still makes a file flow, only without a target. The HTTP rule
    // below differs: it makes no flow without an address.
    return c.at("file", op, package, FILE, Confidence::haute).with_safe_target(c.string_arg(0));
  };
  if (package == "io/ioutil") {
    if (m == "ReadFile") return file("read");
    if (m == "WriteFile") return file("write");
    return std::nullopt;
  }
  if (package == "os") {
    if (m == "Open" || m == "ReadFile") return file("read");
    if (m == "Create" || m == "WriteFile") return file("write");
    if (m == "OpenFile") {
      // The flags are searched as source text: "os.O_CREATE|os.O_WRONLY" is a write, "os.O_RDONLY"
      // a read. Flags held in a variable whose name contains none of these words count as a read.
      std::string_view flags = c.args.size() > 1 ? c.ctx.text(c.args[1]) : std::string_view();
      constexpr std::string_view WRITE_FLAGS[] = {"O_WRONLY", "O_RDWR", "O_CREATE", "O_APPEND", "O_TRUNC"};
      bool writes = std::any_of(std::begin(WRITE_FLAGS), std::end(WRITE_FLAGS),
                                [&](std::string_view f) { return flags.find(f) != std::string_view::npos; });
      return file(writes ? "write" : "read");
    }
    return std::nullopt;
  }
  if (package == "net/http") {
    // The address follows the method in NewRequest, and both the context and the method in
    // NewRequestWithContext, hence positions 1 and 2.
    size_t url = 0;
    if (one_of(m, {"Get", "Post", "Head", "PostForm"})) {
      url = 0;
    } else if (m == "NewRequest") {
      url = 1;
    } else if (m == "NewRequestWithContext") {
      url = 2;
    } else {
      return std::nullopt;
    }
    if (url >= c.args.size()) return std::nullopt;
    // The literal start is enough: for an address joined to an id with '+', the target is the part
    // before the id. A relative path or a variable ends the rule without a flow.
    std::optional<std::string> prefix = string_prefix(c.args[url], c.ctx.source_text);
    if (!prefix) return std::nullopt;
    std::optional<std::string> address = absolute_url(std::move(*prefix));
    if (!address) return std::nullopt;
    return c.at("http", "call", "net/http", HTTP, Confidence::haute).with_safe_target(std::move(address));
  }
  if (package == "net/smtp" && m == "SendMail") return c.at("email", "send", "net/smtp", EMAIL, Confidence::haute);
  return std::nullopt;
}

std::optional<Flow> sql_call(const Call& c) {
  const Ctx& ctx = c.ctx;
  // The position of the SQL text among the arguments. The Context variants take a context first,
  // and the Get and Select of sqlx take the destination first, so their text is at 1.
  size_t index = 0;
  const std::string_view m = c.method;
  if (one_of(m, {"Exec", "Query", "Queryx", "QueryRow", "QueryRowx", "MustExec", "NamedExec", "NamedQuery"})) {
    index = 0;
  } else if (one_of(m, {"ExecContext", "QueryContext", "QueryxContext", "QueryRowContext", "MustExecContext"}) ||
             ((m == "Get" || m == "Select") && ctx.has("github.com/jmoiron/sqlx"))) {
    index = 1;
  } else {
    return std::nullopt;
  }
  std::optional<std::string_view> library;
  // The order decides the reported library: a file importing both database/sql and a driver is
  // reported under database/sql.
  for (std::string_view path : {"database/sql", "github.com/jmoiron/sqlx", "github.com/jackc/pgx", "github.com/lib/pq",
                                "github.com/go-sql-driver/mysql", "github.com/mattn/go-sqlite3"}) {
    if (ctx.has(path)) {
      library = path;
      break;
    }
  }
  std::optional<std::string> sql = c.string_arg(index);
  bool looks = sql && SQL_TEXT().is_match(*sql);
  std::string_view name = c.receiver;
  bool prepared = name.size() >= 4 && ascii_lower(name).ends_with("stmt");
  bool short_handle = one_of(name, {"db", "DB", "Db", "tx", "Tx"});
  // One of four signs is enough: the text reads as SQL, the receiver is a statement, a short
  // handle name gets an argument, or a known library is imported and the receiver is named like a
  // handle. "r.URL.Query()" has the receiver "URL" and no argument, shows none of them and makes
  // no flow.
  if (!looks && !prepared && !(short_handle && !c.args.empty()) && !(library && db_handle(name))) return std::nullopt;
  // The arguments of a prepared statement are its parameters, so a literal there must not be read
  // as SQL.
  if (prepared) sql.reset();
  // "query" is only the starting operation: db.Exec("DELETE FROM users") ends as a "write" on the
  // entity "users".
  return c.at("database", "query", library.value_or("sql"), SQL, looks ? Confidence::haute : Confidence::moyenne)
      .sql(sql);
}

std::optional<Flow> gorm_call(const Call& c) {
  const std::string_view m = c.method;
  std::string_view op;
  if (m == "Raw") {
    op = "query";
  } else if (one_of(m, {"Find", "First", "Last", "Take", "Scan", "Count", "Pluck"})) {
    op = "read";
  } else if (one_of(m, {"Save", "Create", "Update", "Updates", "UpdateColumn", "UpdateColumns", "Delete"})) {
    op = "write";
  } else {
    return std::nullopt;
  }
  // Names such as Find, Save or Count are common on other types, so both a handle-like receiver
  // and a gorm import are required.
  if (!db_handle(c.receiver)) return std::nullopt;
  if (!c.ctx.has("gorm.io/gorm") && !c.ctx.has("github.com/jinzhu/gorm")) return std::nullopt;
  // For Raw the first argument is the statement, whose keyword can turn "query" into "read" or
  // "write". For the other methods a literal that opens with no SQL keyword, such as a column
  // name, keeps the operation chosen above.
  return c.at("database", op, "gorm", m == "Raw" ? SQL : ORM).sql(c.string_arg(0));
}

// The import picks the library and the method picks the operation; the receiver is not tested,
// which is why these flows keep medium confidence. The blocks run in order, so "Consume" in a file
// importing both sarama and an amqp client is reported as sarama.
std::optional<Flow> client_call(const Call& c) {
  const Ctx& ctx = c.ctx;
  const std::string_view m = c.method;
  auto flow = [&](std::string_view kind, std::string_view op, std::string_view tech, std::string_view rule,
                  std::optional<std::string> target) {
    return c.at(kind, op, tech, rule).with_safe_target(std::move(target));
  };
  if (ctx.has("github.com/IBM/sarama") || ctx.has("github.com/Shopify/sarama")) {
    if (m == "Consume") {
      std::optional<std::string> topics;
      // The second argument of a group's Consume is the list of topics: []string{"a", "b"} gives
      // the target "a,b". With no literal in it the flow has no target.
      if (c.args.size() >= 2) topics = joined_targets(strings(c.args[1], ctx.source_text));
      return flow("broker", "consume", "sarama", BROKER, std::move(topics));
    }
    if (m == "ConsumePartition") return flow("broker", "consume", "sarama", BROKER, c.string_arg(0));
  }
  if (ctx.has("github.com/nats-io/nats.go")) {
    if (one_of(m, {"Publish", "PublishMsg", "Request"})) {
      return flow("broker", "publish", "nats", BROKER, c.string_arg(0));
    }
    if (one_of(m, {"Subscribe", "SubscribeSync", "ChanSubscribe", "QueueSubscribe"})) {
      return flow("broker", "consume", "nats", BROKER, c.string_arg(0));
    }
  }
  if (ctx.has("github.com/streadway/amqp") || ctx.has("github.com/rabbitmq/amqp091-go")) {
    if (m == "Publish" || m == "PublishWithContext") {
      // PublishWithContext has a context before the exchange, which moves the exchange and the
      // routing key one place right.
      size_t exchange = m == "Publish" ? 0 : 1;
      std::optional<std::string> name = c.string_arg(exchange);
      std::optional<std::string> target;
      if (name && !name->empty()) {
        target = std::move(name);
      } else if (name) {
        // An empty exchange is AMQP's default one, which delivers to the queue named by the
        // routing key: Publish("", "orders", ...) targets "orders". An exchange that is not a
        // literal leaves the target unset rather than falling back to the key.
        target = c.string_arg(exchange + 1);
      }
      return flow("broker", "publish", "amqp", BROKER, std::move(target));
    }
    if (m == "Consume") return flow("broker", "consume", "amqp", BROKER, c.string_arg(0));
  }
  if (ctx.has("cloud.google.com/go/pubsub")) {
    if (m == "Publish") {
      // The topic is named further down the receiver chain, as in
      // client.Topic("orders").Publish(...). A topic kept in a variable gives a flow without
      // target.
      return flow("broker", "publish", "pubsub", BROKER, chained_literal(c.node, "Topic", ctx.source_text));
    }
    if (m == "Receive") {
      return flow("broker", "consume", "pubsub", BROKER, chained_literal(c.node, "Subscription", ctx.source_text));
    }
  }
  if (ctx.has("cloud.google.com/go/storage")) {
    constexpr std::string_view tech = "cloud.google.com/go/storage";
    if (m == "NewWriter" || m == "Delete") {
      return flow("storage", "write", tech, STORAGE, chained_literal(c.node, "Bucket", ctx.source_text));
    }
    if (m == "NewReader") {
      return flow("storage", "read", tech, STORAGE, chained_literal(c.node, "Bucket", ctx.source_text));
    }
  }
  return std::nullopt;
}

Node type_of(Node literal) { return literal.field(vocab().type); }

}  // namespace

void Ctx::index() {
  // The set mirrors the paths of imports, which has() searches. It must be rebuilt after the last
  // import is recorded; clearing first lets it be called again.
  paths.clear();
  for (const auto& [name, path] : imports) paths.insert(path);
}

bool Ctx::has(std::string_view module) const {
  // Every call that reaches the rules asks several times: a lookup, not a scan of the imports.
  if (paths.contains(module)) return true;
  // The slash keeps the match on whole segments: "github.com/jackc/pgx" covers
  // "github.com/jackc/pgx/v5" but not a sibling whose name merely starts with "pgx". In sorted
  // order the paths beneath a module stand together, so the first one not below the prefix settles
  // the answer.
  std::string under = std::string(module) + '/';
  auto next = paths.lower_bound(under);
  return next != paths.end() && next->starts_with(under);
}

std::string local_name(std::string_view path) {
  // The name assumed for an import without an alias: "github.com/jackc/pgx/v5" gives "pgx" and
  // "github.com/segmentio/kafka-go" gives "kafka".
  std::vector<std::string_view> segments;
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The size test keeps a path made of a version alone, so segments is never empty when its last
  // element is read.
  if (segments.size() >= 2 && version_segment(segments.back())) segments.pop_back();
  std::string_view last = segments.back();
  while (last.starts_with("go-")) last.remove_prefix(3);
  while (last.ends_with("-go")) last.remove_suffix(3);
  std::string out;
  for (char c : last) {
    if (c != '-' && c != '.') out.push_back(c);
  }
  return out;
}

Detector::Detector(Node, std::string_view text) {
  ctx_.source_text = text;
  // Looked up once per process. The numbers are the byte lengths of the names and must change with
  // them.
  static const std::array<TSSymbol, 3> KINDS = [] {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::go);
    return std::array<TSSymbol, 3>{ts_language_symbol_for_name(lang, "call_expression", 15, true),
                                   ts_language_symbol_for_name(lang, "composite_literal", 17, true),
                                   ts_language_symbol_for_name(lang, "import_spec", 11, true)};
  }();
  call_ = KINDS[0];
  composite_ = KINDS[1];
  import_ = KINDS[2];
}

void Detector::visit(Node node) {
  TSSymbol kind = ts_node_symbol(node.raw());  // the walk hands over no null node
  // This runs on every named node of the file, so the symbol test comes before anything that costs
  // more.
  if (kind != call_ && kind != composite_ && kind != import_) return;
  const Vocab& v = vocab();
  // Calls and literals are everywhere: most are passed over on their last name, before any field
  // is looked up. Both start with their callee or type, so the first child is that field.
  if (kind == call_) {
    Node function = node.child(0);
    if (v.of(function) == K::selector_expression && may_flow(trailing_name(ctx_.text(function)))) {
      candidates_.push_back(node);
    }
  } else if (kind == composite_) {
    Node type = node.child(0);
    if (may_be_message(trailing_name(ctx_.text(type)))) candidates_.push_back(node);
  } else if (kind == import_) {
    Node path = node.field(v.path);
    if (!path) return;
    std::string import = unquote(ctx_.text(path));
    Node name = node.field(v.name);
    // An explicit alias wins over the name derived from the path. When a local name comes twice,
    // the later path replaces the earlier one.
    std::string local = name ? std::string(ctx_.text(name)) : local_name(import);
    ctx_.imports.insert_or_assign(std::move(local), std::move(import));
  }
}

void Detector::finish(Found& found) {
  const Vocab& v = vocab();
  // Must precede the rules: they ask has(), which reads the set built here. The decisions wait
  // until now because they depend on the file's imports.
  ctx_.index();
  for (Node node : candidates_) {
    if (v.of(node) == K::call_expression) {
      call(ctx_, node, found.flows);
    } else {
      composite(ctx_, node, found.flows);
    }
  }
  // A second finish then appends nothing twice.
  candidates_.clear();
}

void call(const Ctx& ctx, Node node, std::vector<Flow>& out) {
  const Vocab& v = vocab();
  Node function = node.field(v.function);
  if (v.of(function) != K::selector_expression) return;
  Node operand = function.field(v.operand);
  Node field = function.field(v.field);
  if (!operand || !field) return;
  std::string_view receiver = ctx.text(operand);
  // For "s.db.Query(...)" the receiver is "db", so a handle stored in a struct field is recognised
  // like a local one.
  Call c{ctx, node, ctx.text(field), after_last(receiver, '.')};
  if (v.of(operand) == K::identifier) {
    auto package = ctx.imports.find(receiver);
    if (package != ctx.imports.end()) {
      if (auto flow = package_call(c, package->second)) out.push_back(std::move(*flow));
      // A call on an imported package stops here even without a flow. "sql.Open(...)" resolves to
      // database/sql, for which package_call has no rule, and must not be tried as a method of a
      // client.
      return;
    }
  }
  // The first rule that answers wins, so a call yields at most one flow. The order counts for
  // "Delete": on a database handle in a file importing gorm it is an ORM write before the storage
  // rule can claim it.
  for (auto rule : {sql_call, gorm_call, client_call}) {
    if (auto flow = rule(c)) {
      out.push_back(std::move(*flow));
      return;
    }
  }
}

void composite(const Ctx& ctx, Node literal, std::vector<Flow>& out) {
  Node type = type_of(literal);
  if (!type) return;
  std::string_view text = ctx.text(type);
  size_t dot = text.rfind('.');
  // Every rule below needs the import path behind the qualifier. An unknown qualifier leaves the
  // path empty and makes no flow: "[]kafka.Writer" has the qualifier "[]kafka", which names no
  // import.
  std::string_view qualifier = dot == std::string_view::npos ? std::string_view() : text.substr(0, dot);
  std::string_view name = type_name(text);
  auto found = ctx.imports.find(qualifier);
  std::string_view path = found == ctx.imports.end() ? std::string_view() : std::string_view(found->second);
  auto flow = [&](std::string_view kind, std::string_view op, std::string_view tech, std::string_view rule,
                  std::optional<std::string> target) {
    out.push_back(Flow::at(literal, kind, op, tech, rule, Confidence::haute).with_safe_target(std::move(target)));
  };
  const std::string_view source = ctx.source_text;
  // The suffix accepts both module paths under which client_call knows sarama.
  if (name == "ProducerMessage" && path.ends_with("/sarama")) {
    flow("broker", "publish", "sarama", BROKER, field(literal, "Topic", source));
  } else if ((name == "Writer" || name == "WriterConfig") && path == "github.com/segmentio/kafka-go") {
    flow("broker", "publish", "kafka-go", BROKER, field(literal, "Topic", source));
  } else if (name == "ReaderConfig" && path == "github.com/segmentio/kafka-go") {
    flow("broker", "consume", "kafka-go", BROKER, field(literal, "Topic", source));
  } else if (one_of(name, {"PutObjectInput", "CopyObjectInput", "DeleteObjectInput"}) &&
             path.find("/s3") != std::string_view::npos) {
    flow("storage", "write", "aws-sdk-go", STORAGE, field(literal, "Bucket", source));
  } else if (one_of(name, {"GetObjectInput", "HeadObjectInput", "ListObjectsV2Input"}) &&
             path.find("/s3") != std::string_view::npos) {
    flow("storage", "read", "aws-sdk-go", STORAGE, field(literal, "Bucket", source));
  } else if (name == "SendMessageInput" && path.find("/sqs") != std::string_view::npos) {
    std::optional<std::string> url = field(literal, "QueueUrl", source);
    // The queue's name is its address's last segment; an address that is not a literal leaves the
    // flow without target.
    if (url) url = queue_of(std::move(*url));
    flow("broker", "publish", "aws-sdk-go", BROKER, std::move(url));
  }
}

std::string unquote(std::string_view text) {
  // Every quote or backquote at either end is removed, not just one pair, and escapes stay as
  // written. A text holding nothing else gives the empty string.
  size_t from = text.find_first_not_of("\"`");
  if (from == std::string_view::npos) return {};
  size_t to = text.find_last_not_of("\"`");
  return std::string(text.substr(from, to - from + 1));
}

std::optional<std::string> string_value(Node node, std::string_view text) {
  K k = vocab().of(node);
  // An empty literal gives an empty string, not nothing; the amqp rule relies on that difference
  // to tell a default exchange from an unknown one.
  if (k != K::raw_string_literal && k != K::interpreted_string_literal) return std::nullopt;
  return unquote(node.text(text));
}

std::optional<std::string> string_prefix(Node node, std::string_view text) {
  const Vocab& v = vocab();
  // The left operand of a long chain of '+' lies as deep as the chain is long: follow it in a loop.
  while (v.of(node) == K::binary_expression) node = node.field(v.left);
  return string_value(node, text);
}

std::optional<std::string> chained_literal(Node call, std::string_view name, std::string_view text) {
  const Vocab& v = vocab();
  // The search starts at the receiver of the call. For
  // client.Bucket("b").Object("o").NewWriter(ctx) it looks at Object, then at Bucket, and returns
  // "b".
  Node node = call.field(v.function).field(v.operand);
  for (int examined = 0; examined < 4; ++examined) {
    // A link that is not a call, such as a variable, ends the chain; at most four calls are
    // examined.
    if (v.of(node) != K::call_expression) return std::nullopt;
    Node function = node.field(v.function);
    if (v.of(function) != K::selector_expression) return std::nullopt;
    if (function.field(v.field).text(text) == name) {
      std::vector<Node> args = antipatterns::go::args(node);
      // The first call with the wanted name settles the result, even when its argument is missing
      // or not a literal.
      return args.empty() ? std::nullopt : string_value(args[0], text);
    }
    node = function.field(v.operand);
  }
  return std::nullopt;
}

std::optional<std::string> field(Node literal, std::string_view name, std::string_view text) {
  const Vocab& v = vocab();
  Node body = literal.field(v.body);
  if (!body) return std::nullopt;
  for (Node element : named(body)) {
    // Elements without a key are skipped, so a literal written by position yields nothing.
    if (v.of(element) != K::keyed_element) continue;
    std::vector<Node> parts = named(element);
    if (parts.size() < 2) continue;
    std::string_view key = parts[0].text(text);
    size_t from = key.find_first_not_of(" \t\r\n");
    size_t to = key.find_last_not_of(" \t\r\n");
    if (from == std::string_view::npos || key.substr(from, to - from + 1) != name) continue;
    Node value = parts[1];
    // The grammar may wrap the value in a literal_element; the node inside is the one whose kind
    // counts.
    if (v.of(value) == K::literal_element) {
      value = value.named_child(0);
      if (!value) return std::nullopt;
    }
    if (auto s = string_value(value, text)) return s;
    if (v.of(value) == K::call_expression) {
      // A wrapper that turns a literal into a pointer, such as aws.String("bucket").
      std::vector<Node> args = antipatterns::go::args(value);
      return args.empty() ? std::nullopt : string_value(args[0], text);
    }
  }
  return std::nullopt;
}

std::vector<std::string> strings(Node node, std::string_view text) {
  const Vocab& v = vocab();
  std::vector<std::string> out;
  // A lone literal counts as a list of one. In a list, elements that are not string literals are
  // left out: []string{"a", b, "c"} gives "a" and "c".
  if (v.of(node) != K::composite_literal) {
    if (auto s = string_value(node, text)) out.push_back(std::move(*s));
    return out;
  }
  Node body = node.field(v.body);
  if (!body) return out;
  for (Node element : named(body)) {
    if (v.of(element) == K::literal_element) {
      element = element.named_child(0);
      if (!element) continue;
    }
    if (auto s = string_value(element, text)) out.push_back(std::move(*s));
  }
  return out;
}

bool db_handle(std::string_view name) {
  // Case is ignored, so "userDB" and "connPool" both count. "dbx" and "database" are listed apart
  // because they end in none of the suffixes.
  std::string n = ascii_lower(name);
  if (n == "dbx" || n == "database") return true;
  return n.ends_with("db") || n.ends_with("tx") || n.ends_with("conn") || n.ends_with("pool");
}

}  // namespace tiravelon::flows::go
