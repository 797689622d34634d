// The method table of the JavaScript-family detector: whether one call `receiver.method(...)`
// crosses the unit's boundary, decided by the method name, the receiver and the modules the file
// imports: raw SQL, MongoDB collections, Prisma, Sequelize and TypeORM, HTTP client libraries,
// nodemailer, object storage and broker clients.
#include <algorithm>
#include <span>
#include <unordered_set>

#include "core/text.hpp"
#include "discover/flows/js.hpp"

namespace tiravelon::flows::js {

namespace {

using Names = std::span<const std::string_view>;

// Exact, case-sensitive match by linear scan; the lists are short, and `knows_method` has already
// turned away the names no table holds.
bool in(Names list, std::string_view name) { return std::find(list.begin(), list.end(), name) != list.end(); }

// Being listed here is not enough for a SQL flow: `raw_sql` also wants a first argument that reads
// as SQL, a `sequelize.query` call, or an imported driver together with a receiver named like a
// handle.
constexpr std::string_view SQL_METHODS[] = {"all", "get", "run", "raw", "exec", "query", "unsafe", "execute", "prepare"};
// Order matters: `raw_sql` reports the first entry the file imports, so a file that imports both
// `pg` and `knex` gets `pg` as its technology.
constexpr std::string_view SQL_MODULES[] = {"pg",     "mysql",    "mysql2", "sqlite3", "better-sqlite3",
                                            "mssql",  "oracledb", "postgres", "knex",  "@databases/pg"};
// Compared with the lower-cased receiver, so entries must be written in lower case. Short ones
// such as `tx` or `pg` match only as the whole name; the endings below also accept a prefix.
constexpr std::string_view HANDLE_WORDS[] = {"db",   "pg",    "tx",     "sql",      "trx",        "pool",       "conn",
                                             "knex", "mysql", "client", "database", "connection", "transaction"};
constexpr std::string_view HANDLE_ENDINGS[] = {"pool", "db", "client", "connection"};

constexpr std::string_view MONGO_READS[] = {"find", "count", "findOne", "distinct", "aggregate", "countDocuments"};
constexpr std::string_view MONGO_WRITES[] = {"insert",     "update",     "remove",           "insertOne",
                                             "updateOne",  "deleteOne",  "bulkWrite",        "insertMany",
                                             "updateMany", "deleteMany", "replaceOne",       "findOneAndUpdate",
                                             "findOneAndDelete"};
constexpr std::string_view PRISMA_READS[] = {"count",     "groupBy",    "findMany",         "findFirst",
                                             "aggregate", "findUnique", "findFirstOrThrow", "findUniqueOrThrow"};
constexpr std::string_view PRISMA_WRITES[] = {"create", "update", "upsert", "delete", "createMany", "updateMany", "deleteMany"};
constexpr std::string_view SEQUELIZE_READS[] = {"max", "min", "sum", "count", "findAll", "findOne", "findByPk", "findAndCountAll"};
constexpr std::string_view SEQUELIZE_WRITES[] = {"create",    "update",    "upsert",     "destroy",     "truncate",
                                                 "increment", "decrement", "bulkCreate", "findOrCreate"};
constexpr std::string_view TYPEORM_READS[] = {"find",      "count",     "exist",        "query",        "findBy",
                                              "exists",    "findOne",   "findOneBy",    "findAndCount", "findOneOrFail"};
constexpr std::string_view TYPEORM_WRITES[] = {"save", "insert", "update", "delete", "remove", "upsert", "softDelete"};
constexpr std::string_view HTTP_VERBS[] = {"get", "put", "post", "head", "patch", "delete", "request"};

// Filled by position in `storage`, writes before reads, while `op_in` takes reads before writes.
// Both members have the same type, so swapping them would compile and turn each read into a write.
struct Storage {
  std::string_view tech;
  Names writes;
  Names reads;
};
constexpr std::string_view AWS_WRITES[] = {"upload", "putObject", "copyObject", "deleteObject", "deleteObjects"};
constexpr std::string_view AWS_READS[] = {"getObject", "headObject", "listObjects", "listObjectsV2"};
constexpr std::string_view AZURE_WRITES[] = {"upload", "uploadData", "uploadFile", "uploadStream", "deleteIfExists"};
constexpr std::string_view AZURE_READS[] = {"download", "downloadToFile", "downloadToBuffer"};
constexpr std::string_view GCS_WRITES[] = {"save", "upload", "delete", "createWriteStream"};
constexpr std::string_view GCS_READS[] = {"download", "createReadStream"};

// Read only by `knows_method`; `broker` compares the names itself. A method added to `broker` must
// be added here too, or `by_method` returns before the brokers are tried.
constexpr std::string_view BROKER_METHODS[] = {
    "send",    "sendBatch", "subscribe", "publish",    "consume",     "sendToQueue",   "emit",
    "request", "psubscribe", "publishJSON", "publishMessage", "subscription"};

}  // namespace

bool is_standard_global(std::string_view name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;  // most names are no candidate
  // Each entry must begin with an ASCII capital, since the test above has already rejected other
  // names.
  static constexpr std::string_view GLOBALS[] = {
      "Math",   "Object", "JSON",   "Promise", "Array", "Reflect", "Number", "String", "Date",  "Intl",   "Symbol",
      "Map",    "Set",    "WeakMap", "WeakSet", "Proxy", "Error",  "RegExp", "BigInt", "Atomics", "Buffer"};
  return in(GLOBALS, name);
}

bool knows_method(std::string_view method) {
  // Built on the first call and kept for the life of the program. The views stay valid because
  // they point into the constexpr tables and a string literal. A new table has to join this list,
  // otherwise the methods found only there never get past the first line of `by_method`.
  static const std::unordered_set<std::string_view> KNOWN = [] {
    std::unordered_set<std::string_view> all;
    for (Names list : {Names(SQL_METHODS), Names(MONGO_READS), Names(MONGO_WRITES), Names(PRISMA_READS),
                       Names(PRISMA_WRITES), Names(SEQUELIZE_READS), Names(SEQUELIZE_WRITES), Names(TYPEORM_READS),
                       Names(TYPEORM_WRITES), Names(HTTP_VERBS), Names(AWS_WRITES), Names(AWS_READS),
                       Names(AZURE_WRITES), Names(AZURE_READS), Names(GCS_WRITES), Names(GCS_READS),
                       Names(BROKER_METHODS)}) {
      all.insert(list.begin(), list.end());
    }
    // `by_method` tests this name directly and it belongs to no table, so it is added by hand.
    all.insert("sendMail");
    return all;
  }();
  return KNOWN.contains(method);
}

namespace {

// Nothing means the method is in neither list, which lets the caller pass on to another family.
// The results view string literals, so they may outlive the call.
std::optional<std::string_view> op_in(std::string_view method, Names reads, Names writes) {
  if (in(reads, method)) return "read";
  if (in(writes, method)) return "write";
  return std::nullopt;
}

// Expects lower case. `writePool` arrives as `writepool` and passes by its ending; `trx` passes as
// a whole word, but `mytrx` does not.
bool handle_word(std::string_view lower) {
  if (in(HANDLE_WORDS, lower)) return true;
  return std::any_of(std::begin(HANDLE_ENDINGS), std::end(HANDLE_ENDINGS),
                     [&](std::string_view e) { return lower.ends_with(e); });
}

// Removes the suffix as often as it repeats: `UserModelModel` gives `User`, and `Model` alone
// gives an empty string. The test for an empty suffix keeps the loop finite, since every text ends
// with the empty string.
std::string strip_trailing(std::string_view text, std::string_view suffix) {
  while (!suffix.empty() && text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return std::string(text);
}

// A model is recognised by its capital first letter alone. Refusing other punctuation keeps out
// receivers that are expressions, such as `Foo(x)` or `Foo[0]`.
bool sequelize_shape(std::string_view recv) {
  if (recv.empty() || recv[0] < 'A' || recv[0] > 'Z') return false;
  return std::all_of(recv.begin(), recv.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// One call's facts, gathered once by `by_method` and passed to each family. It holds a reference
// to the context and views into the source text, so it must not outlive them. `first` and `second`
// are null nodes when the arguments are missing.
struct Call {
  const Ctx& ctx;
  Node call;
  std::string_view method;
  Node receiver;
  std::string_view recv;
  std::string lower;  // `recv` in ASCII lower case
  Node first;
  Node second;

  Flow at(std::string_view kind, std::string_view op, std::string_view tech, std::string_view rule,
          Confidence confidence = Confidence::moyenne) const {
    return Flow::at(call, kind, op, tech, rule, confidence);
  }
  // A missing argument and one that is not a literal string both give nothing, so callers cannot
  // tell them apart.
  std::optional<std::string> first_string() const {
    return first ? string_value(ctx, first) : std::nullopt;
  }
};

// The text of a string or template argument with its quotes trimmed; substitutions stay as written.
std::optional<std::string> literal_text(const Call& c) {
  const Vocab& v = *c.ctx.v;
  if (!Vocab::is(c.first, v.template_string) && !Vocab::is(c.first, v.string)) return std::nullopt;
  std::string_view text = c.ctx.text(c.first);
  size_t from = text.find_first_not_of("\"'`");
  // An argument made only of quotes is still a literal, so it gives an empty text rather than
  // nothing.
  if (from == std::string_view::npos) return std::string();
  size_t to = text.find_last_not_of("\"'`");
  return std::string(text.substr(from, to - from + 1));
}

std::optional<Flow> raw_sql(const Call& c) {
  if (!in(SQL_METHODS, c.method)) return std::nullopt;
  std::optional<std::string> literal = literal_text(c);
  // The text of the argument is the strongest sign: with it, neither the receiver's name nor an
  // imported driver is needed.
  bool sql_like = literal && SQL_TEXT().is_match(*literal);
  std::optional<std::string_view> module;
  for (std::string_view m : SQL_MODULES) {
    if (c.ctx.has(m)) {
      module = m;
      break;
    }
  }
  std::string_view tech;
  Confidence confidence = Confidence::haute;
  // Accepted whatever the argument is, even a variable, and without looking for an import: the
  // receiver's name and the method settle it.
  if (c.method == "query" && c.recv == "sequelize") {
    tech = "sequelize";
  } else if (sql_like) {
    tech = module ? *module : "sql";
  } else if (in(std::initializer_list<std::string_view>{"raw", "query", "unsafe", "execute"}, c.method) && module &&
             !c.recv.empty() && handle_word(c.lower)) {
    // The SQL is not visible here, as in `pool.query(text, values)`. An imported driver and a
    // handle-like receiver stand in for it, hence the lower confidence. Methods such as `get` or
    // `run` are too common to be accepted this way.
    tech = *module;
    confidence = Confidence::moyenne;
  } else {
    // Not a refusal of the call: names like `get`, `query` and `delete` also belong to other
    // tables, which `by_method` tries next.
    return std::nullopt;
  }
  return c.at("database", "query", tech, "js.sql@1", confidence).sql(literal);
}

std::optional<Flow> mongo(const Call& c) {
  std::optional<std::string_view> op = op_in(c.method, MONGO_READS, MONGO_WRITES);
  if (!op) return std::nullopt;
  const Vocab& v = *c.ctx.v;
  if (Vocab::is(c.receiver, v.call)) {
    Node function = c.receiver.field(v.function);
    // Matches `db.collection("users").find()`: the receiver is itself a call whose function text
    // ends in `.collection`. The dot is required, so a bare `collection("users")` does not count.
    // A computed name still gives a flow, with no entity.
    if (function && c.ctx.text(function).ends_with(".collection")) {
      std::vector<std::string> entities;
      Node name = first_arg(c.ctx, c.receiver);
      if (name) {
        if (auto value = string_value(c.ctx, name)) entities.push_back(std::move(*value));
      }
      return c.at("database", *op, c.ctx.has("mongodb") ? "mongodb" : "collection", "js.nosql@1", Confidence::haute)
          .with_entities(std::move(entities));
    }
  }
  // `Collection` has 10 letters, so the size test demands a name before it: `usersCollection`
  // gives the entity `users`, while `Collection` alone is passed over.
  if (c.recv.size() > 10 && c.recv.ends_with("Collection")) {
    return c.at("database", *op, "collection", "js.nosql@1").with_entities({strip_trailing(c.recv, "Collection")});
  }
  return std::nullopt;
}

// Prisma, Sequelize and TypeORM. A Prisma receiver with a method outside its table is tried
// neither as a Sequelize model nor as a TypeORM repository.
std::optional<Flow> orm(const Call& c) {
  const Vocab& v = *c.ctx.v;
  if (Vocab::is(c.receiver, v.member)) {
    Node object = c.receiver.field(v.object);
    std::string_view client = object ? c.ctx.text(object) : std::string_view();
    // In `this.prisma.user.findMany()` the receiver is `this.prisma.user`, its object
    // `this.prisma` ends in `.prisma`, and the last part, `user`, is the entity.
    if (object && (client == "prisma" || client.ends_with(".prisma"))) {
      std::optional<std::string_view> op = op_in(c.method, PRISMA_READS, PRISMA_WRITES);
      if (!op) return std::nullopt;
      Flow f = c.at("database", *op, "prisma", "js.orm@1").with_entities({std::string(c.recv)});
      // The package lets flow linking drop the flow when the file's unit lists npm packages and
      // none of their names contains `@prisma/client`. The Sequelize and TypeORM flows below are
      // gated the same way.
      f.package = "npm:@prisma/client";
      return f;
    }
  }
  if (c.recv.empty()) return std::nullopt;
  if (sequelize_shape(c.recv)) {
    // `Math.max(a, b)` and `Object.assign(…)` call the language's own objects, unless the file
    // binds the name itself (`const Map = sequelize.define(…)`, an imported model).
    if (Vocab::is(c.receiver, v.identifier) && is_standard_global(c.recv) && !c.ctx.bindings.contains(c.recv) &&
        !c.ctx.declared_globals.contains(c.recv)) {
      return std::nullopt;
    }
    std::optional<std::string_view> op = op_in(c.method, SEQUELIZE_READS, SEQUELIZE_WRITES);
    // A capitalised receiver ends here even when the method is unknown to Sequelize, so the
    // repository test below only sees names such as `userRepository`, not `UserRepository`.
    if (!op) return std::nullopt;
    std::string model = strip_trailing(c.recv, "Model");
    // `UserModel` becomes `User`, but a receiver called just `Model` would be stripped to nothing,
    // so its full name is kept.
    if (model.empty()) model = std::string(c.recv);
    Flow f = c.at("database", *op, "sequelize", "js.orm@1").with_entities({std::move(model)});
    f.package = "npm:sequelize";
    return f;
  }
  // `this.userRepo.save(user)` has `userrepo` as its lower-cased receiver and is a write. The
  // entity is left out, as only the repository's variable name is known.
  if (c.lower.ends_with("repository") || c.lower.ends_with("repo")) {
    std::optional<std::string_view> op = op_in(c.method, TYPEORM_READS, TYPEORM_WRITES);
    if (!op) return std::nullopt;
    Flow f = c.at("database", *op, "typeorm", "js.orm@1");
    f.package = "npm:typeorm";
    return f;
  }
  return std::nullopt;
}

// The bucket named by a `bucket(...)` call at most four links down the receiver chain.
std::optional<std::string> chain_bucket(const Call& c) {
  const Vocab& v = *c.ctx.v;
  Node node = c.receiver;
  // For `storage.bucket("logs").file(name).save(data)`, the first step reads `file`, the second
  // reads `bucket` and returns `logs`. A link that is not a method call, such as a variable
  // holding the file, ends the search with nothing.
  for (int examined = 0; examined < 4; ++examined) {
    if (!Vocab::is(node, v.call)) return std::nullopt;
    Node function = node.field(v.function);
    if (!Vocab::is(function, v.member)) return std::nullopt;
    Node property = function.field(v.property);
    if (!property) return std::nullopt;
    if (c.ctx.text(property) == "bucket") {
      Node first = first_arg(c.ctx, node);
      return first ? string_value(c.ctx, first) : std::nullopt;
    }
    node = function.field(v.object);
    if (!node) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Flow> storage(const Call& c) {
  bool aws = c.ctx.has("aws-sdk") ||
             std::any_of(c.ctx.modules.begin(), c.ctx.modules.end(),
                         [](const std::string& m) { return m.starts_with("aws-sdk/"); });
  const Storage libraries[] = {
      {"aws-sdk", AWS_WRITES, AWS_READS},
      {"@azure/storage-blob", AZURE_WRITES, AZURE_READS},
      {"@google-cloud/storage", GCS_WRITES, GCS_READS},
  };
  // Must keep the order of `libraries`: the index is shared, and the target rules below test
  // positions 0 and 2.
  const bool imported[] = {aws, c.ctx.has("@azure/storage-blob"), c.ctx.has("@google-cloud/storage")};
  for (size_t i = 0; i < 3; ++i) {
    if (!imported[i]) continue;
    std::optional<std::string_view> op = op_in(c.method, libraries[i].reads, libraries[i].writes);
    // Several libraries may be imported, so an unknown method moves on to the next one. A name
    // they share, such as `upload`, goes to the first imported library in table order.
    if (!op) continue;
    std::optional<std::string> target;
    // AWS calls name the bucket in their parameters, as in `putObject({Bucket: "logs"})`; Google's
    // name it earlier in the receiver chain. Azure flows carry no target.
    if (i == 0) target = property_string(c.ctx, c.first, "Bucket");
    if (i == 2) target = chain_bucket(c);
    return c.at("storage", *op, libraries[i].tech, "js.storage@1").with_target(std::move(target));
  }
  return std::nullopt;
}

// The consume flow at `node`, without target.
Flow consume_flow(Node node, std::string_view tech) {
  return Flow::at(node, "broker", "consume", tech, "js.broker@1", Confidence::moyenne);
}

// The comma is the separator flow linking splits broker targets on: topics `a` and `b` become
// `a,b` here and two flows there. An empty list gives no target.
std::optional<std::string> joined(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  std::string out = list.front();
  for (size_t i = 1; i < list.size(); ++i) out.append(",").append(list[i]);
  return out;
}

// Message brokers, family by family; a family whose module is not imported or that does not
// know the method passes on to the next.
std::optional<Flow> broker(const Call& c) {
  const Ctx& ctx = c.ctx;
  if (ctx.modules.empty()) return std::nullopt;
  auto publish = [&](std::string_view tech, std::optional<std::string> target) {
    return c.at("broker", "publish", tech, "js.broker@1").with_target(std::move(target));
  };
  auto consume = [&](std::string_view tech, std::optional<std::string> target) {
    return consume_flow(c.call, tech).with_target(std::move(target));
  };
  const std::string_view m = c.method;

  if (ctx.has("kafkajs")) {
    // `send` is a common method name, so the argument must also have a `topic` or `messages` key.
    // With `messages` alone the flow is kept without a target.
    if ((m == "send" || m == "sendBatch") && c.first &&
        (property(ctx, c.first, "topic") || property(ctx, c.first, "messages"))) {
      return publish("kafkajs", property_string(ctx, c.first, "topic"));
    }
    // Both `topic` and `topics` are read, and the flow is made even when neither holds a literal;
    // linking then records an unresolved destination.
    if (m == "subscribe") {
      std::vector<std::string> topics;
      if (auto topic = property_string(ctx, c.first, "topic")) topics.push_back(std::move(*topic));
      for (std::string& t : strings(ctx, property(ctx, c.first, "topics"))) topics.push_back(std::move(t));
      return consume("kafkajs", joined(topics));
    }
  }
  if (ctx.has("amqplib") || ctx.has("amqp-connection-manager") || ctx.has("amqplib/callback_api")) {
    if (m == "publish") {
      // The exchange is the target when it is a non-empty literal: `publish("orders", "created",
      // body)` gives `orders`. Otherwise the second argument is used, if it is a literal.
      std::string exchange = c.first_string().value_or("");
      if (!exchange.empty()) return publish("amqplib", std::move(exchange));
      return publish("amqplib", c.second ? string_value(ctx, c.second) : std::nullopt);
    }
    if (m == "consume") return c.at("broker", "consume", "amqplib", "js.broker@1").with_target(c.first_string());
    if (m == "sendToQueue") return publish("amqplib", c.first_string());
  }
  // `emit` and `send` are also methods of sockets and responses, so the receiver's name must
  // contain one of these words, as `orderClient` does.
  if (ctx.has("@nestjs/microservices") && (m == "emit" || m == "send") &&
      (c.lower.find("client") != std::string::npos || c.lower.find("proxy") != std::string::npos ||
       c.lower.find("service") != std::string::npos)) {
    return publish("@nestjs/microservices", c.first ? pattern(ctx, c.first) : std::nullopt);
  }
  if (ctx.has("nats") || ctx.has("nats.ws")) {
    // A NATS request also sends a message to a subject, so it counts as a publish.
    if (m == "publish" || m == "request") return publish("nats", c.first_string());
    if (m == "subscribe") return c.at("broker", "consume", "nats", "js.broker@1").with_target(c.first_string());
  }
  if (ctx.has("ioredis") || ctx.has("redis")) {
    if (m == "publish") return publish("redis", c.first_string());
    if (m == "subscribe" || m == "psubscribe") {
      return c.at("broker", "consume", "redis", "js.broker@1").with_target(c.first_string());
    }
  }
  if (ctx.has("@google-cloud/pubsub")) {
    if (m == "publish" || m == "publishJSON" || m == "publishMessage") {
      std::optional<std::string> topic;
      const Vocab& v = *ctx.v;
      if (Vocab::is(c.receiver, v.call)) {
        Node function = c.receiver.field(v.function);
        Node property = Vocab::is(function, v.member) ? function.field(v.property) : Node();
        // In `pubsub.topic("orders").publishMessage(data)` the topic is in the receiver, not in
        // the arguments. When the receiver is a variable the flow keeps no target.
        if (property && ctx.text(property) == "topic") {
          Node name = first_arg(ctx, c.receiver);
          if (name) topic = string_value(ctx, name);
        }
      }
      return publish("@google-cloud/pubsub", std::move(topic));
    }
    if (m == "subscription") return consume("@google-cloud/pubsub", c.first_string());
  }
  return std::nullopt;
}

}  // namespace

std::optional<Flow> by_method(const Ctx& ctx, Node call, std::string_view method, Node receiver) {
  // Cheap exit for most calls, before any text is cut or argument read.
  if (!knows_method(method)) return std::nullopt;
  std::string_view recv = receiver_last(ctx, receiver);
  Node first, second;
  Node list = call.field(ctx.v->arguments);
  uint32_t count = list.named_child_count();
  for (uint32_t i = 0; i < count && !second; ++i) {
    Node child = list.named_child(i);
    if (Vocab::is(child, ctx.v->comment)) continue;
    (first ? second : first) = child;
  }
  Call c{ctx, call, method, receiver, recv, ascii_lower(recv), first, second};

  // The first family that answers wins, so the order is part of the rules. `query` is both a SQL
  // and a TypeORM method: on a repository, it is a raw SQL flow when its text reads as SQL and a
  // TypeORM read otherwise.
  if (auto f = raw_sql(c)) return f;
  if (auto f = mongo(c)) return f;

  if (auto f = orm(c)) return f;

  bool http_library = ctx.has("axios") || ctx.has("got") || ctx.has("superagent");
  // The receiver is not checked, so the URL has to prove the call. In a file that imports one of
  // these libraries, an HTTP verb is settled here: without a usable URL it gives no flow and does
  // not reach storage or the brokers.
  if (http_library && in(HTTP_VERBS, method)) {
    if (!first) return std::nullopt;
    std::optional<std::string> prefix = string_prefix(ctx, first);
    if (!prefix) return std::nullopt;
    std::optional<std::string> url = absolute_url(std::move(*prefix));
    if (!url) return std::nullopt;
    // The technology is `axios` for all three libraries.
    return c.at("http", "call", "axios", "js.http@1").with_target(std::move(url));
  }

  // The transport is often created in another file, so a receiver such as `mailTransporter` is
  // enough without the import.
  if (method == "sendMail" && (ctx.has("nodemailer") || c.lower.find("transport") != std::string::npos)) {
    return c.at("email", "send", "nodemailer", "js.email@1");
  }

  if (auto f = storage(c)) return f;
  return broker(c);
}

}  // namespace tiravelon::flows::js
