// The C# detector: usings and database contexts, the readers of literal values, and the rules
// of object creations (ADO.NET commands, file streams, S3 requests), assignments (command text,
// base addresses) and invocations (files, raw SQL, Dapper, DbSet operations, HttpClient, saving
// a context, mail, blobs, RabbitMQ, Kafka, Service Bus), tried in a fixed order.
#include "discover/flows/csharp.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/antipatterns/antipatterns.hpp"
#include "discover/flows/words.hpp"

namespace tiravelon::flows::csharp {

namespace {

// The syntax node kinds the rules tell apart. Apart from `other`, each entry is paired with its
// grammar name in the table in `Vocab`, so a kind added here needs a row there before a rule can
// match it.
enum class K : uint8_t {
  other,
  using_directive,
  class_declaration,
  base_list,
  property_declaration,
  object_creation_expression,
  invocation_expression,
  assignment_expression,
  member_access_expression,
  argument,
  identifier,
  qualified_name,
  string_literal,
  string_literal_content,
  escape_sequence,
  verbatim_string_literal,
  raw_string_literal,
  parenthesized_expression,
  binary_expression,
  interpolated_string_expression,
  string_content,
  interpolation,
};

// Ties the C# grammar to this detector: node kinds become `K` values and field names become
// numeric ids, so walking a tree compares small integers instead of strings.
struct Vocab {
  antipatterns::Kinds<K> kinds;
  TSFieldId body, type, name, expression, function, arguments, left, right, initializer;
  Vocab()
      : kinds(code::syntax::grammar(code::Lang::csharp),
              {
                  {"using_directive", K::using_directive},
                  {"class_declaration", K::class_declaration},
                  {"base_list", K::base_list},
                  {"property_declaration", K::property_declaration},
                  {"object_creation_expression", K::object_creation_expression},
                  {"invocation_expression", K::invocation_expression},
                  {"assignment_expression", K::assignment_expression},
                  {"member_access_expression", K::member_access_expression},
                  {"argument", K::argument},
                  {"identifier", K::identifier},
                  {"qualified_name", K::qualified_name},
                  {"string_literal", K::string_literal},
                  {"string_literal_content", K::string_literal_content},
                  {"escape_sequence", K::escape_sequence},
                  {"verbatim_string_literal", K::verbatim_string_literal},
                  {"raw_string_literal", K::raw_string_literal},
                  {"parenthesized_expression", K::parenthesized_expression},
                  {"binary_expression", K::binary_expression},
                  {"interpolated_string_expression", K::interpolated_string_expression},
                  {"string_content", K::string_content},
                  {"interpolation", K::interpolation},
              }) {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::csharp);
    body = antipatterns::field_id(lang, "body");
    type = antipatterns::field_id(lang, "type");
    name = antipatterns::field_id(lang, "name");
    expression = antipatterns::field_id(lang, "expression");
    function = antipatterns::field_id(lang, "function");
    arguments = antipatterns::field_id(lang, "arguments");
    left = antipatterns::field_id(lang, "left");
    right = antipatterns::field_id(lang, "right");
    initializer = antipatterns::field_id(lang, "initializer");
  }
  K of(Node n) const { return kinds.of(n); }
};

// Built on the first call and shared afterwards. Initialisation of a local static is thread-safe,
// and the table is const, so callers may keep the reference, as `Rules` does.
const Vocab& vocab() {
  static const Vocab V;
  return V;
}




// The first positional argument, or the null node.
Node positional(const std::vector<Arg>& list) {
  for (const Arg& a : list) {
    if (!a.name) return a.value;
  }
  return Node();
}

// A first character that is an ASCII capital.
bool capitalised(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

// The flow is taken by value and moved through, because the setter is called on an rvalue. An
// absent target is passed on as it is, so a rule can report a flow whose path or address is not
// written in the code.
Flow aimed(Flow flow, std::optional<std::string> target) { return std::move(flow).with_safe_target(std::move(target)); }

// The setter receives a view into the caller's `sql`, which therefore has to live until this call
// returns; a temporary passed directly as the argument does.
Flow with_sql(Flow flow, const std::optional<std::string>& sql) {
  return std::move(flow).sql(sql ? std::optional<std::string_view>(*sql) : std::nullopt);
}

// Methods of System.IO.File, by what they do to the file at their path.
constexpr std::string_view FILE_READS[] = {"ReadAllText",       "ReadAllTextAsync", "ReadAllBytes",
                                             "ReadAllBytesAsync", "ReadAllLines",     "ReadAllLinesAsync",
                                             "ReadLines",         "ReadLinesAsync",   "OpenRead",
                                             "OpenText"};

constexpr std::string_view FILE_WRITES[] = {
    "WriteAllText",   "WriteAllTextAsync",   "WriteAllBytes",        "WriteAllBytesAsync", "WriteAllLines",
    "WriteAllLinesAsync", "AppendAllText",   "AppendAllTextAsync",   "AppendAllLines",     "AppendAllLinesAsync",
    "AppendText",     "Create",              "CreateText",           "OpenWrite"};

// These are kept apart from the plain writes because the file being written is their second
// argument, not their first.
constexpr std::string_view FILE_MOVES[] = {"Copy", "Move", "Replace"};

// Entity Framework methods that run the SQL they are given.
constexpr std::string_view RAW_SQL[] = {
    "FromSql",        "FromSqlRaw",          "FromSqlInterpolated",        "SqlQuery",
    "SqlQueryRaw",    "ExecuteSql",          "ExecuteSqlRaw",              "ExecuteSqlAsync",
    "ExecuteSqlRawAsync", "ExecuteSqlInterpolated", "ExecuteSqlInterpolatedAsync", "ExecuteSqlCommand",
    "ExecuteSqlCommandAsync"};

// Dapper's query methods.
constexpr std::string_view DAPPER[] = {
    "Query",           "QueryAsync",           "QueryFirst",           "QueryFirstAsync",
    "QueryFirstOrDefault", "QueryFirstOrDefaultAsync", "QuerySingle",  "QuerySingleAsync",
    "QuerySingleOrDefault", "QuerySingleOrDefaultAsync", "QueryMultiple", "QueryMultipleAsync",
    "Execute",         "ExecuteAsync",         "ExecuteScalar",        "ExecuteScalarAsync",
    "ExecuteReader",   "ExecuteReaderAsync"};

// LINQ and Entity Framework methods called on a DbSet property, by what they do.
constexpr std::string_view SET_READS[] = {
    "Where",       "FirstOrDefault", "FirstOrDefaultAsync", "First",          "FirstAsync",
    "SingleOrDefault", "SingleOrDefaultAsync", "Single",   "SingleAsync",    "ToList",
    "ToListAsync", "ToArray",        "ToArrayAsync",        "Any",            "AnyAsync",
    "Count",       "CountAsync",     "LongCountAsync",      "Find",           "FindAsync",
    "Include",     "AsNoTracking",   "Select",              "OrderBy",        "OrderByDescending",
    "MaxAsync",    "MinAsync",       "SumAsync",            "Skip",           "Take",
    "GroupBy",     "AsQueryable",    "AllAsync",            "ToDictionaryAsync"};

// Deletions and `Attach` count as writes here: the rule on sets knows just the two operations,
// read and write.
constexpr std::string_view SET_WRITES[] = {"Add",         "AddAsync",    "AddRange", "AddRangeAsync",
                                              "Remove",      "RemoveRange", "Update",   "UpdateRange",
                                              "Attach",      "ExecuteDeleteAsync", "ExecuteUpdateAsync"};

// HttpClient requests.
constexpr std::string_view HTTP[] = {"GetAsync",        "PostAsync",       "PutAsync",        "PatchAsync",
                                            "DeleteAsync",     "GetStringAsync",  "GetStreamAsync",  "GetByteArrayAsync",
                                            "GetFromJsonAsync", "PostAsJsonAsync", "PutAsJsonAsync", "PatchAsJsonAsync"};

// Blob and container client methods, by what they do.
constexpr std::string_view BLOB_WRITES[] = {"Upload", "UploadAsync", "UploadBlobAsync", "DeleteAsync",
                                              "DeleteIfExistsAsync"};

constexpr std::string_view BLOB_READS[] = {"Download", "DownloadAsync", "DownloadToAsync", "DownloadContentAsync",
                                             "OpenReadAsync"};

// Service Bus clients that receive.
constexpr std::string_view BUS_RECEIVERS[] = {"CreateReceiver", "CreateProcessor", "CreateSessionProcessor"};

// The ADO.NET command classes.
constexpr std::string_view COMMANDS[] = {"SqlCommand",    "OdbcCommand",    "OleDbCommand",  "MySqlCommand",
                                                "NpgsqlCommand", "SqliteCommand", "OracleCommand"};
constexpr std::string_view SAVES[] = {"SaveChanges", "SaveChangesAsync", "SaveEntitiesAsync"};
// Names this common prove nothing alone, so the mail rule also wants a telling receiver name and a
// mail namespace among the usings.
constexpr std::string_view MAIL[] = {"Send", "SendAsync", "SendMailAsync"};
constexpr std::string_view RABBIT[] = {"BasicPublish", "BasicPublishAsync", "BasicConsume", "BasicConsumeAsync"};
constexpr std::string_view KAFKA[] = {"Subscribe", "Produce", "ProduceAsync"};

// Every method some rule knows: a call of any other method crosses no boundary, and most calls
// of a file are dropped on this one lookup.
bool known_method(std::string_view method) {
  // Built once from the same lists the rules test. A list used by a new invocation rule must be
  // added here too, or `invocation` returns before reaching that rule. `Open` and `CreateSender`
  // are spelled out because the rules compare them directly. A name present in two lists, such as
  // `DeleteAsync`, is simply stored once.
  static const std::unordered_set<std::string_view> KNOWN = [] {
    std::unordered_set<std::string_view> all{"Open", "CreateSender"};
    auto add = [&](const auto& list) { all.insert(std::begin(list), std::end(list)); };
    add(FILE_READS), add(FILE_WRITES), add(FILE_MOVES), add(RAW_SQL), add(DAPPER), add(SET_READS);
    add(SET_WRITES), add(HTTP), add(SAVES), add(MAIL), add(BLOB_WRITES), add(BLOB_READS), add(RABBIT);
    add(KAFKA), add(BUS_RECEIVERS);
    return all;
  }();
  return KNOWN.contains(method);
}

// The rules for one file. It keeps a reference to the context and copies nothing from it but the
// view of the text, so it must not outlive the context. `Detector::finish` makes one when the
// usings are all collected.
class Rules {
 public:
  explicit Rules(const Ctx& ctx) : ctx_(ctx), v_(vocab()), text_(ctx.source_text) {}

  std::optional<Flow> creation(Node node) const;
  std::optional<Flow> assignment(Node node) const;
  std::optional<Flow> invocation(Node node) const;

 private:
  std::string_view of(Node n) const { return ctx_.text(n); }
  // The literal text of a node, or nothing for a null node, so the result of `arg` or `positional`
  // can be passed in unchecked.
  std::optional<std::string> value(Node n) const { return n ? string_value(n, text_) : std::nullopt; }

  const Ctx& ctx_;
  const Vocab& v_;
  std::string_view text_;
};

// Recognises `new X(...)` by the last segment of the type name. Types outside both lists are
// dropped before their arguments are read, as most creations in a file are of no interest.
std::optional<Flow> Rules::creation(Node node) const {
  Node type = node.field(v_.type);
  if (!type) return std::nullopt;
  std::string_view simple = last_segment(of(type));
  static constexpr std::string_view OTHERS[] = {"FileStream",       "StreamReader",     "StreamWriter",
                                                "GetObjectRequest", "PutObjectRequest", "DeleteObjectRequest"};
  if (!one_of(simple, COMMANDS) && !one_of(simple, OTHERS)) return std::nullopt;
  std::vector<Arg> list = args(node, text_);

  if (one_of(simple, COMMANDS)) {
    // A command created without arguments carries no SQL yet; if its text is set later through
    // `CommandText`, `assignment` reports it there.
    if (list.empty()) return std::nullopt;
    // The flow is reported even when the SQL is not written in place, for example when it is held
    // in a variable; it then has no text.
    Node sql = arg(list, 0, "cmdText");
    return with_sql(Flow::at(node, "database", "query", simple, "csharp.sql@1", Confidence::haute),
                    sql ? sql_text(sql, text_) : std::nullopt);
  }
  if (simple == "FileStream") {
    if (list.empty()) return std::nullopt;
    static constexpr std::string_view WRITES[] = {"FileMode.Create",       "FileMode.Append", "FileMode.Truncate",
                                                  "FileMode.OpenOrCreate", "FileAccess.Write", "FileAccess.ReadWrite"};
    // The arguments are searched as source text, so position and naming do not matter. `new
    // FileStream(p, FileMode.Open)` is a read, while `FileMode.CreateNew` is a write because it
    // contains `FileMode.Create`.
    bool write = std::any_of(list.begin(), list.end(), [&](const Arg& a) { return contains_any(of(a.value), WRITES); });
    Flow flow = Flow::at(node, "file", write ? "write" : "read", "System.IO.FileStream", "csharp.file@1", Confidence::haute);
    return aimed(std::move(flow), value(positional(list)));
  }
  if (simple == "StreamReader" || simple == "StreamWriter") {
    Node first = positional(list);
    if (!first) return std::nullopt;
    std::optional<std::string> path = value(first);
    // These classes also accept a stream, which is no file access of its own, so the first
    // argument must look like a path. `new StreamReader(configPath)` passes on its name, with the
    // lower confidence and no target; `new StreamReader(fileStream)` gives nothing, since the
    // lowered name neither contains `path` or `filename` nor ends in `file`.
    bool hint = false;
    if (v_.of(first) == K::identifier) {
      std::string lowered = ascii_lower(of(first));
      hint = contains(lowered, "path") || lowered.ends_with("file") || contains(lowered, "filename");
    }
    if (!path && !hint) return std::nullopt;
    Confidence confidence = path ? Confidence::haute : Confidence::moyenne;
    // The confidence is settled before this point because `path` is moved into the target below.
    Flow flow = Flow::at(node, "file", simple == "StreamReader" ? "read" : "write", "System.IO", "csharp.file@1", confidence);
    return aimed(std::move(flow), std::move(path));
  }
  std::string_view op = simple == "GetObjectRequest" ? "read"
                        : simple == "PutObjectRequest" || simple == "DeleteObjectRequest" ? "write"
                                                                                          : "";
  if (!op.empty()) {
    std::optional<std::string> bucket;
    // The bucket is read from the object initializer, as in `new GetObjectRequest { BucketName =
    // "docs" }`. A value that is not a literal leaves the bucket empty, and the request is still
    // reported without a target.
    for (Node item : Children(node.field(v_.initializer))) {
      if (v_.of(item) != K::assignment_expression || of(item.field(v_.left)) != "BucketName") continue;
      if ((bucket = value(item.field(v_.right)))) break;
    }
    return aimed(Flow::at(node, "storage", op, "AWSSDK.S3", "csharp.storage@1", Confidence::haute), std::move(bucket));
  }
  return std::nullopt;
}

// Handles `x.CommandText = ...` and `x.BaseAddress = ...`. Only the member name is checked, not
// the type of `x`, which cannot be known from the syntax alone.
std::optional<Flow> Rules::assignment(Node node) const {
  Node left = node.field(v_.left);
  Node right = node.field(v_.right);
  // A bare name on the left, as in an object initializer, is not a member access and ends here.
  if (!left || !right || v_.of(left) != K::member_access_expression) return std::nullopt;
  Node name = left.field(v_.name);
  if (!name) return std::nullopt;
  std::string_view member = of(name);
  if (member == "CommandText") {
    return with_sql(Flow::at(node, "database", "query", "ADO.NET", "csharp.sql@1", Confidence::haute),
                    sql_text(right, text_));
  }
  if (member == "BaseAddress") {
    // The address is expected inside a creation such as `new Uri("...")`. The first argument's
    // leading literal must give an absolute URL; otherwise no flow is reported, unlike SQL, which
    // is reported without its text.
    if (v_.of(right) != K::object_creation_expression) return std::nullopt;
    std::vector<Arg> list = args(right, text_);
    if (list.empty()) return std::nullopt;
    auto prefix = string_prefix(list[0].value, text_);
    auto url = prefix ? absolute_url(std::move(*prefix)) : std::nullopt;
    if (!url) return std::nullopt;
    return aimed(Flow::at(node, "http", "call", "HttpClient", "csharp.http@1", Confidence::moyenne), std::move(url));
  }
  return std::nullopt;
}

// Tries the rules from top to bottom, and the first to return wins. Some return even when details
// are missing, while others let the call fall through. The order matters because names are shared:
// `DeleteAsync` belongs to both HttpClient and blobs, and reaches the blob rule when its first
// positional argument gives no absolute URL.
std::optional<Flow> Rules::invocation(Node node) const {
  Node function = node.field(v_.function);
  // A call without a receiver, such as `Save()`, is not considered, since the rules below read the
  // receiver or assume there is one.
  if (v_.of(function) != K::member_access_expression) return std::nullopt;
  Node receiver = function.field(v_.expression);
  Node name = function.field(v_.name);
  if (!receiver || !name) return std::nullopt;
  std::string_view method = method_name(name, text_);
  if (!known_method(method)) return std::nullopt;
  std::string_view receiver_text = of(receiver);
  // The lowered last segment of the receiver, which the mail and blob rules search for words such
  // as `smtp` or `container`.
  std::string tail = ascii_lower(last_segment(receiver_text));
  std::vector<Arg> list = args(node, text_);
  Node first = positional(list);

  // System.IO.File: its other methods touch no file's content.
  if (receiver_text == "File" || receiver_text == "System.IO.File") {
    // Once the receiver is `File`, this block always returns, so names such as `Create` or
    // `Replace` cannot reach a later rule.
    std::string_view op;
    Node path = first;
    if (one_of(method, FILE_READS)) {
      op = "read";
    } else if (one_of(method, FILE_WRITES)) {
      op = "write";
    } else if (one_of(method, FILE_MOVES)) {
      op = "write";
      // The target of a move or copy is the file it produces: `File.Move("a.txt", "b.txt")` is
      // reported as a write to `b.txt`.
      path = arg(list, 1, "destFileName");
    } else if (method == "Open") {
      // The mode (or the options) and the access decide; the path's own text never does, so a
      // file named `WriteAhead.log` is not written by being opened.
      static constexpr std::string_view WRITE_WORDS[] = {"Create", "Append", "Truncate", "Write"};
      Node mode = arg(list, 1, "mode");
      // The lookup above already takes the second positional argument whatever it is, so this one
      // adds just the form named `options:`.
      if (!mode) mode = arg(list, 1, "options");
      Node access = arg(list, 2, "access");
      // `File.Open(p, FileMode.Open, FileAccess.ReadWrite)` is a write, because the access
      // contains `Write` even though the mode matches none of the words.
      bool write = (mode && contains_any(of(mode), WRITE_WORDS)) || (access && contains_any(of(access), WRITE_WORDS));
      op = write ? "write" : "read";
    } else {
      return std::nullopt;
    }
    return aimed(Flow::at(node, "file", op, "System.IO.File", "csharp.file@1", Confidence::haute), value(path));
  }

  // Entity Framework raw SQL.
  if (one_of(method, RAW_SQL)) {
    // The method names are distinctive enough that no using is required. SQL that cannot be read
    // leaves the flow without text.
    return with_sql(Flow::at(node, "database", "query", "EntityFrameworkCore", "csharp.sql@1", Confidence::haute),
                    first ? sql_text(first, text_) : std::nullopt);
  }

  // Dapper.
  if (!list.empty() && one_of(method, DAPPER) && ctx_.uses("Dapper")) {
    // Names such as `Query` and `Execute` are general, hence the demand for a Dapper using and at
    // least one argument. The SQL is the first positional argument or the one named `sql`.
    Node sql = arg(list, 0, "sql");
    return with_sql(Flow::at(node, "database", "query", "Dapper", "csharp.sql@1", Confidence::haute),
                    sql ? sql_text(sql, text_) : std::nullopt);
  }

  // Operations on a DbSet property of a context.
  if (v_.of(receiver) == K::member_access_expression) {
    // The receiver must itself be a member access ending in a capitalised name. In
    // `_db.Orders.Where(f).ToListAsync()` the inner call matches with `Orders`, whereas the outer
    // one has a call as its receiver and does not, so the chain yields one flow.
    bool read = one_of(method, SET_READS);
    std::string_view property = of(receiver.field(v_.name));
    if ((read || one_of(method, SET_WRITES)) && capitalised(property)) {
      Flow flow = Flow::at(node, "database", read ? "read" : "write", "EntityFrameworkCore", "csharp.orm@1",
                           Confidence::moyenne);
      // The syntax cannot show that the property is a DbSet, so the flow records what it depends
      // on. The key must keep the spelling `Detector::database_context` declares, here
      // `dbset:Orders` for `_db.Orders`.
      flow.requires_ = "dbset:" + std::string(property);
      return std::move(flow).with_entities({std::string(property)});
    }
  }

  // HttpClient requests to a written absolute address.
  if (first && one_of(method, HTTP)) {
    // A leading literal is enough, so an address whose last part is interpolated still counts.
    // With a relative path or a variable there is no absolute URL, and the later rules get their
    // turn.
    auto prefix = string_prefix(first, text_);
    if (auto url = prefix ? absolute_url(std::move(*prefix)) : std::nullopt) {
      return aimed(Flow::at(node, "http", "call", "HttpClient", "csharp.http@1", Confidence::moyenne), std::move(url));
    }
  }

  // Saving a context.
  if (one_of(method, SAVES)) {
    Flow flow = Flow::at(node, "database", "write", "EntityFrameworkCore", "csharp.orm@1", Confidence::moyenne);
    // Any receiver is accepted, so the flow depends on the plain `dbcontext` key, which is
    // declared for a class whose base list mentions `DbContext`.
    flow.requires_ = "dbcontext";
    return flow;
  }

  // Mail.
  if (one_of(method, MAIL) &&
      (contains(tail, "smtp") || contains(tail, "client") || contains(tail, "mail"))) {
    // MailKit is asked first and wins when a file has usings for both libraries.
    bool mailkit = ctx_.uses("MailKit");
    if (mailkit || ctx_.uses("System.Net.Mail")) {
      return Flow::at(node, "email", "send", mailkit ? "MailKit" : "System.Net.Mail", "csharp.email@1",
                      Confidence::moyenne);
    }
  }

  // Azure Blob Storage.
  if ((contains(tail, "blob") || contains(tail, "container")) && ctx_.uses("Azure.Storage.Blobs")) {
    bool write = one_of(method, BLOB_WRITES);
    if (write || one_of(method, BLOB_READS)) {
      Flow flow = Flow::at(node, "storage", write ? "write" : "read", "Azure.Storage.Blobs", "csharp.storage@1",
                           Confidence::moyenne);
      // The container is known when the receiver is a chain that names it; for a client held in a
      // variable the flow has no target.
      return aimed(std::move(flow), container(receiver, text_));
    }
  }

  // Shared by the three message broker rules below, which differ just in direction, library and
  // target.
  auto broker = [&](std::string_view op, std::string_view tech, std::optional<std::string> target) {
    return aimed(Flow::at(node, "broker", op, tech, "csharp.broker@1", Confidence::haute), std::move(target));
  };

  // RabbitMQ.
  if (method.starts_with("Basic") && ctx_.uses("RabbitMQ.Client")) {
    if (method == "BasicPublish" || method == "BasicPublishAsync") {
      // The default exchange, written as the empty text, routes by the routing key alone.
      std::optional<std::string> exchange = value(arg(list, 0, "exchange"));
      // `BasicPublish("", "orders", ...)` is thus reported against `orders`. An exchange that is
      // not a literal leaves the target unset, and the routing key is not tried, since it would be
      // mistaken for an exchange.
      if (exchange && exchange->empty()) exchange = value(arg(list, 1, "routingKey"));
      return broker("publish", "RabbitMQ.Client", std::move(exchange));
    }
    if (method == "BasicConsume" || method == "BasicConsumeAsync") {
      return broker("consume", "RabbitMQ.Client", value(arg(list, 0, "queue")));
    }
  }

  // Kafka.
  if (one_of(method, KAFKA) && ctx_.uses("Confluent.Kafka")) {
    // Of the three Kafka names only `Subscribe` consumes; the other two publish to their first
    // argument.
    if (method != "Subscribe") return broker("publish", "Confluent.Kafka", value(arg(list, 0, "topic")));
    std::optional<std::string> topics;
    if (first) {
      // `Subscribe` takes one topic or a collection, so literals are gathered from the whole
      // argument: `new[] { "a", "b" }` gives `a,b`. With no literal inside, the target stays
      // unset.
      flows::walk(first, [&](Node n) {
        if (v_.of(n) != K::string_literal) return;
        auto topic = string_value(n, text_);
        if (!topic) return;
        if (topics) {
          topics->push_back(',');
          topics->append(*topic);
        } else {
          topics = std::move(topic);
        }
      });
    }
    return broker("consume", "Confluent.Kafka", std::move(topics));
  }

  // Azure Service Bus.
  bool sender = method == "CreateSender";
  if ((sender || one_of(method, BUS_RECEIVERS)) && ctx_.uses("Azure.Messaging.ServiceBus")) {
    // The queue or topic is the first positional argument; when it is not a literal the flow is
    // kept without a target.
    return broker(sender ? "publish" : "consume", "Azure.Messaging.ServiceBus", value(first));
  }
  return std::nullopt;
}

}  // namespace

// Matches the namespace itself or one nested in it. For `Dapper`, the using `Dapper.Contrib`
// counts, but `DapperExtensions` does not, because the character after the prefix must be a dot.
bool Ctx::uses(std::string_view ns) const {
  return std::any_of(usings.begin(), usings.end(), [&](const std::string& u) {
    return u.starts_with(ns) && (u.size() == ns.size() || u[ns.size()] == '.');
  });
}

Detector::Detector(std::string_view text) { ctx_.source_text = text; }

// Called for the nodes of the tree. It only collects usings, context declarations and candidate
// nodes; no rule runs here, since a rule may ask about a using that has not been visited yet.
void Detector::visit(Node node, TSSymbol symbol) {
  const Vocab& v = vocab();
  switch (v.kinds.of(symbol)) {
    case K::object_creation_expression:
    case K::invocation_expression:
    case K::assignment_expression:
      // Nodes are stored rather than judged, so the syntax tree has to stay alive until `finish`
      // has run.
      candidates_.push_back(node);
      return;
    case K::using_directive:
      for (Node child : Children(node)) {
        K k = v.of(child);
        if (k == K::qualified_name || k == K::identifier) {
          ctx_.usings.emplace(ctx_.text(child));
          break;
        }
      }
      return;
    case K::class_declaration:
      database_context(node);
      return;
    default:
      return;
  }
}

// Records what a class deriving from a database context offers: the key `dbcontext`, and one
// `dbset:` key for each set property in its body.
void Detector::database_context(Node node) {
  const Vocab& v = vocab();
  Node bases;
  for (Node child : Children(node)) {
    if (v.of(child) == K::base_list) {
      bases = child;
      break;
    }
  }
  // The base list is searched as text, so derived bases such as `IdentityDbContext<User>` count as
  // well.
  if (!bases || !contains(ctx_.text(bases), "DbContext")) return;
  declared_.emplace_back("dbcontext");
  for (Node member : Children(node.field(v.body))) {
    if (v.of(member) != K::property_declaration) continue;
    Node type = member.field(v.type);
    Node name = member.field(v.name);
    if (!type || !name) continue;
    std::string_view t = ctx_.text(type);
    // For `public DbSet<Order> Orders` the key is `dbset:Orders`: it carries the property name,
    // which is what calls are written with, not the entity type.
    if (t.starts_with("DbSet<") || t.starts_with("IDbSet<")) declared_.push_back("dbset:" + std::string(ctx_.text(name)));
  }
}

// To be called after the whole tree has been fed. It appends to `found` without clearing it, and
// the flows keep the order in which their nodes were visited.
void Detector::finish(Found& found) const {
  found.declared.insert(found.declared.end(), declared_.begin(), declared_.end());
  const Vocab& v = vocab();
  Rules rules(ctx_);
  for (Node node : candidates_) {
    std::optional<Flow> flow;
    switch (v.of(node)) {
      case K::object_creation_expression:
        flow = rules.creation(node);
        break;
      case K::invocation_expression:
        flow = rules.invocation(node);
        break;
      // `visit` stores just three kinds of node, so what is left here is an assignment.
      default:
        flow = rules.assignment(node);
        break;
    }
    if (flow) found.flows.push_back(std::move(*flow));
  }
}

void from_tree(Node root, std::string_view text, Found& found) {
  Detector detector(text);
  feed(detector, root);
  detector.finish(found);
}

// Splits the arguments of a call or creation into optional name and value, in source order. The
// values are nodes of the same tree, and a name is kept for `name: value` forms.
std::vector<Arg> args(Node node, std::string_view text) {
  const Vocab& v = vocab();
  std::vector<Arg> out;
  for (Node child : Children(node.field(v.arguments))) {
    if (v.of(child) != K::argument) continue;
    Node name = child.field(v.name);
    Node value;
    for (Node part : Children(child)) {
      // The last child other than the name wins, so anything standing before the expression is
      // passed over.
      if (!(part == name)) value = part;
    }
    if (!value) continue;
    Arg a{std::nullopt, value};
    if (name) a.name = name.text(text);
    out.push_back(a);
  }
  return out;
}

// Looks for the name first, over the whole list, then for the unnamed argument at `position`,
// counted from zero. Named arguments take up no position: for `(flag: true, "q")`, position 0 is
// `"q"`. Gives the null node when neither is found.
Node arg(const std::vector<Arg>& list, size_t position, std::string_view name) {
  for (const Arg& a : list) {
    if (a.name == name) return a.value;
  }
  size_t seen = 0;
  for (const Arg& a : list) {
    if (a.name) continue;
    if (seen++ == position) return a.value;
  }
  return Node();
}

// Drops type arguments, so `Query<Order>` is looked up as `Query`. Without a `<`, `find` returns
// `npos` and `substr` keeps the whole name.
std::string_view method_name(Node name, std::string_view text) {
  std::string_view t = name.text(text);
  return unicode::trim(t.substr(0, t.find('<')));
}

// The text of a string literal in any of its three forms, seen through parentheses; nothing for
// any other expression. A literal without content gives an empty text rather than nothing, a
// difference the RabbitMQ rule relies on.
std::optional<std::string> string_value(Node node, std::string_view text) {
  const Vocab& v = vocab();
  while (v.of(node) == K::parenthesized_expression) node = node.named_child(0);
  switch (v.of(node)) {
    case K::string_literal: {
      std::string out;
      for (Node part : Children(node)) {
        K k = v.of(part);
        // Escape sequences are copied as they are written, not decoded: `"a\tb"` keeps its
        // backslash and its `t`.
        if (k == K::string_literal_content || k == K::escape_sequence) out.append(part.text(text));
      }
      return out;
    }
    case K::verbatim_string_literal: {
      std::string_view s = node.text(text);
      while (s.starts_with('@')) s.remove_prefix(1);
      while (s.starts_with('"')) s.remove_prefix(1);
      while (s.ends_with('"')) s.remove_suffix(1);
      // A verbatim string writes a quote as two, so `@"a ""b"" c"` becomes `a "b" c`.
      return replace_all(s, "\"\"", "\"");
    }
    case K::raw_string_literal: {
      std::string_view s = node.text(text);
      while (s.starts_with('"')) s.remove_prefix(1);
      while (s.ends_with('"')) s.remove_suffix(1);
      // Trimming removes the line breaks next to the delimiters of a raw string written over
      // several lines.
      return std::string(unicode::trim(s));
    }
    default:
      return std::nullopt;
  }
}

// The literal text an expression is sure to begin with. `"SELECT * FROM " + table + " WHERE x"`
// gives `SELECT * FROM `, from the leftmost operand.
std::optional<std::string> string_prefix(Node node, std::string_view text) {
  const Vocab& v = vocab();
  // Concatenations nest to the left; the chain is followed without recursion.
  while (node) {
    if (auto s = string_value(node, text)) return s;
    K k = v.of(node);
    if (k == K::interpolated_string_expression) {
      std::string out;
      for (Node part : Children(node)) {
        K pk = v.of(part);
        if (pk == K::interpolation) break;
        if (pk == K::string_content || pk == K::escape_sequence) out.append(part.text(text));
      }
      // An interpolated string that opens with a hole has no known beginning, so it gives nothing
      // instead of an empty prefix.
      if (out.empty()) return std::nullopt;
      return out;
    }
    if (k != K::binary_expression) return std::nullopt;
    node = node.field(v.left);
  }
  return std::nullopt;
}

// Reads as much SQL as the code shows. A concatenation keeps just its leading literal, while an
// interpolated string is returned whole with its holes, so `$"... WHERE Id = {id}"` still contains
// `{id}`.
std::optional<std::string> sql_text(Node node, std::string_view text) {
  if (auto s = string_value(node, text)) return s;
  switch (vocab().of(node)) {
    case K::binary_expression:
      return string_prefix(node, text);
    case K::interpolated_string_expression: {
      std::string_view s = node.text(text);
      while (s.starts_with('@') || s.starts_with('$')) s.remove_prefix(1);
      while (s.starts_with('"')) s.remove_prefix(1);
      while (s.ends_with('"')) s.remove_suffix(1);
      return std::string(s);
    }
    default:
      return std::nullopt;
  }
}

// Follows a chain of calls back towards its start, looking for the container's name. In
// `service.GetBlobContainerClient("docs").GetBlobClient(n)` the first step sees `GetBlobClient`
// and the second finds `docs`. At most four calls are examined, and a plain variable ends the
// search with nothing.
std::optional<std::string> container(Node node, std::string_view text) {
  const Vocab& v = vocab();
  for (int step = 0; step < 4 && node; ++step) {
    if (v.of(node) != K::invocation_expression) return std::nullopt;
    Node access = node.field(v.function);
    if (v.of(access) != K::member_access_expression) return std::nullopt;
    Node name = access.field(v.name);
    if (!name) return std::nullopt;
    if (method_name(name, text) == "GetBlobContainerClient") {
      std::vector<Arg> list = args(node, text);
      return list.empty() ? std::nullopt : string_value(list[0].value, text);
    }
    node = access.field(v.expression);
  }
  return std::nullopt;
}

}  // namespace tiravelon::flows::csharp
