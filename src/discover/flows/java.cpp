// The Java detector: the file context, the readers of literal values, and the rules of object
// creations (files, Kafka records), annotations (queries, listeners) and method invocations
// (files, SQL, repositories, entity managers, HTTP clients, mail, S3, message templates, Kafka
// consumers), tried in a fixed order.
#include "discover/flows/java.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/antipatterns/antipatterns.hpp"
#include "discover/flows/words.hpp"

namespace tiravelon::flows::java {

namespace {

// The node kinds the rules tell apart, held as a small enum so that they can be compared and
// switched on without looking at grammar names. The three comment names in the table of Vocab fold
// into the single kind `comment`.
enum class K : uint8_t {
  other,
  method_invocation,
  object_creation_expression,
  annotation,
  formal_parameter,
  field_declaration,
  local_variable_declaration,
  variable_declarator,
  import_declaration,
  scoped_identifier,
  identifier,
  string_literal,
  parenthesized_expression,
  binary_expression,
  element_value_pair,
  element_value_array_initializer,
  comment,
};

// The Java grammar's node kinds and field ids, looked up by name once and then shared by the
// detector, the rules and the literal readers. A kind that a rule wants to test needs both an
// enumerator in K and a row in this table.
struct Vocab {
  antipatterns::Kinds<K> kinds;
  TSFieldId object, name, arguments, type, value, key, left;
  Vocab()
      : kinds(code::syntax::grammar(code::Lang::java),
              {
                  {"method_invocation", K::method_invocation},
                  {"object_creation_expression", K::object_creation_expression},
                  {"annotation", K::annotation},
                  {"formal_parameter", K::formal_parameter},
                  {"field_declaration", K::field_declaration},
                  {"local_variable_declaration", K::local_variable_declaration},
                  {"variable_declarator", K::variable_declarator},
                  {"import_declaration", K::import_declaration},
                  {"scoped_identifier", K::scoped_identifier},
                  {"identifier", K::identifier},
                  {"string_literal", K::string_literal},
                  {"parenthesized_expression", K::parenthesized_expression},
                  {"binary_expression", K::binary_expression},
                  {"element_value_pair", K::element_value_pair},
                  {"element_value_array_initializer", K::element_value_array_initializer},
                  {"block_comment", K::comment},
                  {"line_comment", K::comment},
                  {"comment", K::comment},
              }) {
    // Fields are read by id during the walk, so the names are resolved here, a single time, rather
    // than at each node.
    const TSLanguage* lang = code::syntax::grammar(code::Lang::java);
    object = antipatterns::field_id(lang, "object");
    name = antipatterns::field_id(lang, "name");
    arguments = antipatterns::field_id(lang, "arguments");
    type = antipatterns::field_id(lang, "type");
    value = antipatterns::field_id(lang, "value");
    key = antipatterns::field_id(lang, "key");
    left = antipatterns::field_id(lang, "left");
  }
  K of(Node n) const { return kinds.of(n); }
};

// Built on the first call and kept for the life of the program, which is why Rules and the free
// functions may hold plain references to it.
const Vocab& vocab() {
  static const Vocab V;
  return V;
}



// The texts joined with ','.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    // The address test keeps the separator after an empty first part: {"", "a"} gives ",a", where
    // testing `out` alone would give "a".
    if (!out.empty() || &p != &parts.front()) out.push_back(',');
    out.append(p);
  }
  return out;
}

// The first argument, or the null node.
Node first(const std::vector<Node>& list) { return list.empty() ? Node() : list[0]; }

// What a rule reads of an invocation's receiver, computed once per invocation.
struct Receiver {
  std::string_view text;      // the `object` field's text; empty for a bare call
  std::string_view name;      // its part after the last '.'
  std::string lowered;        // the name, ASCII letters lowered
  std::string_view declared;  // the simple type the file declares for the name, or empty

  // `part` has to be written in lower case, since it is compared with the lowered name.
  bool lowered_has(std::string_view part) const { return contains(lowered, part); }
  // In this test and the three template tests after it, the declared type or the name is enough by
  // itself, so a receiver whose declaration lies outside the file is still recognised by its name.
  bool rest_template() const { return declared == "RestTemplate" || lowered_has("resttemplate"); }
  bool kafka_template() const { return declared == "KafkaTemplate" || lowered_has("kafkatemplate"); }
  bool rabbit_template() const {
    return declared == "RabbitTemplate" || declared == "AmqpTemplate" || lowered_has("rabbittemplate") ||
           lowered_has("amqptemplate");
  }
  bool jms_template() const { return declared == "JmsTemplate" || lowered_has("jmstemplate"); }
  bool sqs_template() const { return declared == "SqsTemplate" || lowered_has("sqstemplate"); }
  // A template named for a client of another kind is no SQL template, whatever its name says.
  bool messaging_or_rest_template() const {
    return rest_template() || kafka_template() || rabbit_template() || jms_template() || sqs_template();
  }
  // The declared type is tried first, then clear words in the name, and a bare "template" last. An
  // undeclared `namedTemplate` passes, while `kafkaTemplate` is turned away by the messaging test.
  bool sql() const {
    if (contains(declared, "JdbcTemplate") || declared.ends_with("Statement") || declared == "Connection") return true;
    if (lowered_has("jdbc") || lowered_has("stmt") || lowered_has("statement")) return true;
    return lowered_has("template") && !messaging_or_rest_template();
  }
  // Only the end of the type or name counts: `orderRepository` matches, `repositoryFactory` does
  // not.
  bool repository() const {
    return declared.ends_with("Repository") || declared.ends_with("Repo") || lowered.ends_with("repository") ||
           lowered.ends_with("repo");
  }
};

// Flow builders that scrub what a destination may hold of credentials.
Flow aimed(Flow flow, std::optional<std::string> target) { return std::move(flow).with_safe_target(std::move(target)); }

// SQL methods run on any receiver, and those run on an SQL receiver only.
constexpr std::string_view SQL_ALWAYS[] = {"executeQuery", "executeUpdate",     "executeLargeUpdate",
                                           "addBatch",     "prepareStatement",  "prepareCall",
                                           "createQuery",  "createNativeQuery", "createSQLQuery"};
// These names are common outside SQL, so `invocation` also asks `Receiver::sql()` and reports them
// with the lower confidence: `jdbcTemplate.update(...)` is a query, `cache.update(...)` is not.
constexpr std::string_view SQL_BY_RECEIVER[] = {"query",          "update",        "execute",
                                                "batchUpdate",    "queryForList",  "queryForMap",
                                                "queryForObject", "queryForRowSet", "queryForStream"};
// The beginnings of repository methods, by what they do.
constexpr std::string_view REPOSITORY_READS[] = {"find", "get", "read", "count", "query", "exists", "search", "stream"};
// Matched as prefixes, like the reads, so `deleteById` counts as a write through "delete".
constexpr std::string_view REPOSITORY_WRITES[] = {"save", "delete", "remove", "insert", "update", "flush"};
// Every other method some rule names.
constexpr std::string_view OTHER_METHODS[] = {
    "readString", "readAllBytes", "readAllLines", "lines", "newInputStream", "newBufferedReader", "write",
    "writeString", "newOutputStream", "newBufferedWriter", "copy", "move", "getReference", "persist", "merge",
    "getForObject", "getForEntity", "postForObject", "postForEntity", "postForLocation", "patchForObject", "put",
    "exchange", "uri", "newBuilder", "send", "getObject", "getObjectAsBytes", "headObject", "listObjects",
    "listObjectsV2", "download", "putObject", "copyObject", "deleteObject", "deleteObjects", "upload", "sendDefault",
    "convertAndSend", "convertSendAndReceive", "subscribe"};

// Whether some rule may claim a call of `method`: a call of any other method crosses no
// boundary, and most calls of a file are dropped on this test.
bool may_flow(std::string_view method) {
  // Built once from the tables above. A method name added to a rule must also stand in one of
  // these tables, or begin with a repository prefix; otherwise `invocation` returns before the
  // rule is reached.
  static const std::unordered_set<std::string_view> KNOWN = [] {
    std::unordered_set<std::string_view> all;
    all.insert(std::begin(SQL_ALWAYS), std::end(SQL_ALWAYS));
    all.insert(std::begin(SQL_BY_RECEIVER), std::end(SQL_BY_RECEIVER));
    all.insert(std::begin(OTHER_METHODS), std::end(OTHER_METHODS));
    return all;
  }();
  // Prefixes admit derived names such as `findByEmail`, which no table could list in full. They
  // also let through names that no rule ends up claiming, so passing this test promises no flow.
  auto begins = [&](std::string_view p) { return method.starts_with(p); };
  return KNOWN.contains(method) || std::any_of(std::begin(REPOSITORY_READS), std::end(REPOSITORY_READS), begins) ||
         std::any_of(std::begin(REPOSITORY_WRITES), std::end(REPOSITORY_WRITES), begins);
}

// Decides one candidate node at a time, without changing any state. It holds the file context by
// reference, so the context must outlive it, and it must be complete: types and constants may be
// declared after the calls that use them.
class Rules {
 public:
  explicit Rules(const Ctx& ctx) : ctx_(ctx), v_(vocab()) {}

  std::optional<Flow> creation(Node node) const;
  std::optional<Flow> annotation(Node node) const;
  std::optional<Flow> invocation(Node node) const;

 private:
  std::string_view of(Node n) const { return ctx_.text(n); }
  std::optional<std::string> uri_literal(Node node) const;
  std::optional<std::string> path_literal(Node node) const;
  std::vector<std::string> topic_list(Node node) const;
  std::vector<std::string> attribute_values(Node list, std::string_view attribute) const;
  std::optional<std::string> bucket(Node node) const;

  const Ctx& ctx_;
  const Vocab& v_;
};

// Reads `new URI("...")` and `URI.create("...")`, with the type or receiver written exactly as
// `URI`. The leading literal is enough, so an address built by concatenation still gives its
// constant beginning.
std::optional<std::string> Rules::uri_literal(Node node) const {
  K k = v_.of(node);
  bool uri = (k == K::object_creation_expression && of(node.field(v_.type)) == "URI") ||
             (k == K::method_invocation && of(node.field(v_.object)) == "URI" && of(node.field(v_.name)) == "create");
  if (!uri) return std::nullopt;
  Node arg = first(args(node));
  return arg ? string_prefix(arg, ctx_.source_text) : std::nullopt;
}

// Accepts a plain literal, `new File("...")`, `Path.of("...")` or `Paths.get("...")`, one wrapper
// deep. Only the first argument is read: `Path.of("data", name)` gives "data". A concatenated path
// gives nothing, because a whole literal is required here, not a prefix.
std::optional<std::string> Rules::path_literal(Node node) const {
  K k = v_.of(node);
  if (k == K::object_creation_expression) {
    if (of(node.field(v_.type)) != "File") return std::nullopt;
  } else if (k == K::method_invocation) {
    std::string_view object = of(node.field(v_.object));
    std::string_view name = of(node.field(v_.name));
    if (!((object == "Path" && name == "of") || (object == "Paths" && name == "get"))) return std::nullopt;
  } else {
    return string_value(node, ctx_.source_text);
  }
  Node arg = first(args(node));
  return arg ? string_value(arg, ctx_.source_text) : std::nullopt;
}

std::vector<std::string> Rules::topic_list(Node node) const {
  // A literal or a known constant is a single topic; collections are looked at only when this
  // fails.
  if (auto one = value(ctx_, node)) return {std::move(*one)};
  std::vector<std::string> out;
  // The factory is known by its method name alone, so `List.of`, `Set.of` and `Arrays.asList` all
  // pass whatever their receiver. Elements that are neither literals nor known constants are
  // skipped, and the rest are kept.
  static constexpr std::string_view LISTS[] = {"of", "asList", "singleton", "singletonList"};
  if (v_.of(node) != K::method_invocation || !one_of(of(node.field(v_.name)), LISTS)) return out;
  for (Node arg : args(node)) {
    if (auto topic = value(ctx_, arg)) out.push_back(std::move(*topic));
  }
  return out;
}

// Collects the texts given to one attribute. An element without a key counts as `value`, as Java
// defines it, so `@Query("q")` and `@Query(value = "q")` read alike.
std::vector<std::string> Rules::attribute_values(Node list, std::string_view attribute) const {
  std::vector<std::string> out;
  for (Node child : Children(list)) {
    // Null again for every child, so a pair with some other key is skipped below instead of
    // reusing the previous value.
    Node value_node;
    if (v_.of(child) == K::element_value_pair) {
      if (of(child.field(v_.key)) == attribute) value_node = child.field(v_.value);
    } else if (attribute == "value") {
      value_node = child;
    }
    if (!value_node) continue;
    // An attribute may hold one value or a braced list: `topics = {"a", "b"}` adds two texts,
    // `topics = "a"` adds one.
    if (v_.of(value_node) == K::element_value_array_initializer) {
      for (Node item : Children(value_node)) {
        if (auto text = value(ctx_, item)) out.push_back(std::move(*text));
      }
    } else if (auto text = value(ctx_, value_node)) {
      out.push_back(std::move(*text));
    }
  }
  return out;
}

// The bucket of a request built by a chain of builder calls, at most eight calls down.
std::optional<std::string> Rules::bucket(Node node) const {
  // The outermost call is the last one of the chain, so the walk goes from the end towards the
  // start. For `builder().bucket("b").key("k").build()` it examines `build`, then `key`, then
  // finds `bucket` on the third turn. The cap bounds the work on long chains.
  for (int examined = 0; examined < 8 && node && v_.of(node) == K::method_invocation; ++examined) {
    if (of(node.field(v_.name)) == "bucket") {
      Node arg = first(args(node));
      return arg ? string_value(arg, ctx_.source_text) : std::nullopt;
    }
    node = node.field(v_.object);
  }
  return std::nullopt;
}

std::optional<Flow> Rules::creation(Node node) const {
  // Package and type arguments are dropped first, so `java.io.FileReader` and
  // `ProducerRecord<String, String>` are compared as `FileReader` and `ProducerRecord`.
  std::string_view type = simple_type(of(node.field(v_.type)));
  std::vector<Node> list = args(node);
  Node arg = first(list);
  // A file flow is reported even when its path cannot be read; it then merely has no target.
  auto file = [&](std::string_view op) {
    Flow flow = Flow::at(node, "file", op, "java.io", "java.file@1", Confidence::haute);
    return aimed(std::move(flow), arg ? path_literal(arg) : std::nullopt);
  };
  if (type == "FileReader" || type == "FileInputStream") return file("read");
  if (type == "RandomAccessFile") {
    // The mode is the second argument: "r" is a read, while "rw", "rws" and "rwd" contain a 'w'
    // and are writes. A missing mode, or one that is not a literal, counts as a read.
    bool write = false;
    if (list.size() >= 2) {
      auto mode = string_value(list[1], ctx_.source_text);
      write = mode && contains(*mode, "w");
    }
    return file(write ? "write" : "read");
  }
  if (type == "FileWriter" || type == "FileOutputStream") return file("write");
  if (type == "PrintWriter" || type == "PrintStream") {
    // These two classes can also wrap another writer or stream, so a file is assumed only for a
    // string literal or a `new File(...)`. `new PrintWriter(out)` gives no flow.
    if (!arg) return std::nullopt;
    K k = v_.of(arg);
    if (k == K::string_literal || (k == K::object_creation_expression && of(arg.field(v_.type)) == "File")) {
      return file("write");
    }
    return std::nullopt;
  }
  if (type == "ProducerRecord" && ctx_.imports_prefix("org.apache.kafka")) {
    Flow flow = Flow::at(node, "broker", "publish", "kafka-clients", "java.broker@1", Confidence::haute);
    // The first constructor argument of a Kafka record is its topic. `value` accepts the null
    // node, so an empty argument list just leaves the target out.
    return aimed(std::move(flow), destination(value(ctx_, arg)));
  }
  return std::nullopt;
}

std::optional<Flow> Rules::annotation(Node node) const {
  std::string_view name = last_segment(of(node.field(v_.name)));
  Node list = node.field(v_.arguments);
  // Without an argument list there is neither a query nor a destination to read.
  if (!list) return std::nullopt;
  if (name == "Query") {
    // Other libraries have an annotation called `Query` too; the import tells them apart.
    if (!ctx_.imports_prefix("org.springframework.data")) return std::nullopt;
    std::vector<std::string> values = attribute_values(list, "value");
    Flow flow = Flow::at(node, "database", "query", "spring-data", "java.orm@1", Confidence::haute);
    // `values` owns the text that the view points into and must stay alive until `sql` has
    // returned.
    return std::move(flow).sql(values.empty() ? std::nullopt : std::optional<std::string_view>(values[0]));
  }
  // One row for each listener annotation: the attributes that may name its destination, in the
  // order they are read, and the technology reported. An empty attribute fills the unused slot.
  struct Listener {
    std::string_view name;
    std::string_view attributes[2];
    std::string_view tech;
  };
  static constexpr Listener LISTENERS[] = {
      {"KafkaListener", {"topics", "value"}, "spring-kafka"},
      {"RabbitListener", {"queues", "value"}, "spring-amqp"},
      {"JmsListener", {"destination", {}}, "spring-jms"},
      {"SqsListener", {"value", "queueNames"}, "spring-cloud-aws"},
  };
  for (const Listener& l : LISTENERS) {
    if (l.name != name) continue;
    std::vector<std::string> values;
    for (std::string_view attribute : l.attributes) {
      if (attribute.empty()) continue;
      for (std::string& v : attribute_values(list, attribute)) {
        // Drops a text equal to the one just before it, so the same destination given under both
        // attributes is listed once. Repeats that are not adjacent stay: "a", "b", "a" remains
        // three.
        if (values.empty() || values.back() != v) values.push_back(std::move(v));
      }
    }
    std::optional<std::string> target;
    if (!values.empty()) target = joined(values);
    Flow flow = Flow::at(node, "broker", "consume", l.tech, "java.broker@1", Confidence::haute);
    // The check runs on the joined text, so one placeholder among several destinations removes the
    // whole target, while the flow itself is still reported.
    return aimed(std::move(flow), destination(std::move(target)));
  }
  return std::nullopt;
}

// Describes the receiver, then tries the rules from top to bottom; the first that returns decides.
// Some rules return nothing once the receiver and method fit but an argument does not, which also
// keeps the later rules from seeing the call. Moving a rule can therefore change what is reported.
std::optional<Flow> Rules::invocation(Node node) const {
  Node name_node = node.field(v_.name);
  if (!name_node) return std::nullopt;
  std::string_view method = of(name_node);
  if (!may_flow(method)) return std::nullopt;
  Receiver r;
  if (Node object = node.field(v_.object)) r.text = of(object);
  // For `this.orderRepository.save(o)` the text is `this.orderRepository` and the name
  // `orderRepository`, which is the key that the declared types are stored under.
  r.name = last_segment(r.text);
  r.lowered = ascii_lower(r.name);
  if (auto t = ctx_.types.find(r.name); t != ctx_.types.end()) r.declared = t->second;
  // The arguments are read on first use: most invocations are dropped before a rule needs them.
  std::optional<std::vector<Node>> arguments;
  // Returns a reference to the cached list, which is filled once and stays valid until
  // `invocation` returns.
  auto list = [&]() -> const std::vector<Node>& {
    if (!arguments) arguments = args(node);
    return *arguments;
  };
  auto arg = [&] { return first(list()); };
  std::string_view text = ctx_.source_text;

  // Files.
  if (r.text == "Files" || r.text == "java.nio.file.Files") {
    static constexpr std::string_view READS[] = {"readString", "readAllBytes",  "readAllLines",
                                                 "lines",      "newInputStream", "newBufferedReader"};
    static constexpr std::string_view WRITES[] = {"write", "writeString", "newOutputStream",
                                                  "newBufferedWriter", "copy", "move"};
    // A `Files` method in neither list falls through. `Files.exists(p)` passes `may_flow` through
    // the prefix "exists", matches no rule below and ends without a flow.
    bool read = one_of(method, READS);
    if (read || one_of(method, WRITES)) {
      Flow flow = Flow::at(node, "file", read ? "read" : "write", "java.nio.file.Files", "java.file@1", Confidence::haute);
      return aimed(std::move(flow), arg() ? path_literal(arg()) : std::nullopt);
    }
  }

  // SQL.
  if ((one_of(method, SQL_ALWAYS) || one_of(method, SQL_BY_RECEIVER)) && arg()) {
    // Doubles as the match flag: unset means that the method needs an SQL receiver and this is not
    // one. Calls without arguments do not get this far, so running a prepared statement with
    // `executeQuery()` adds nothing to the flow of its `prepareStatement`.
    std::optional<Confidence> confidence;
    if (one_of(method, SQL_ALWAYS)) {
      confidence = Confidence::haute;
    } else if (one_of(method, SQL_BY_RECEIVER) && r.sql() && !contains(r.declared, "Rest")) {
      // The "Rest" test in this condition catches what `sql()` lets through: a variable `template`
      // declared as `RestOperations` is none of the known templates, so its name alone would make
      // it SQL.
      confidence = Confidence::moyenne;
    }
    if (confidence) {
      // Among the methods that reach this point, only the three query creators of SQL_ALWAYS begin
      // with "create", so the prefix is enough to tell JPA from JDBC.
      std::string_view tech = method.starts_with("create")                                          ? "jpa"
                              : contains(r.declared, "JdbcTemplate") || r.lowered_has("jdbctemplate") ? "spring-jdbc"
                                                                                                     : "jdbc";
      Flow flow = Flow::at(node, "database", "query", tech, "java.sql@1", *confidence);
      // A statement that is not a single literal is still reported, only without its text.
      std::optional<std::string> sql = string_value(arg(), text);
      return std::move(flow).sql(sql ? std::optional<std::string_view>(*sql) : std::nullopt);
    }
  }

  // Spring Data repositories.
  if (r.repository()) {
    // Generic because the two prefix tables are arrays of different sizes.
    auto begins = [&](const auto& prefixes) {
      return std::any_of(std::begin(prefixes), std::end(prefixes), [&](std::string_view p) { return method.starts_with(p); });
    };
    // Reads are tried before writes. An empty `op` means that neither fits, and the call goes on
    // to the rules below.
    std::string_view op = begins(REPOSITORY_READS) ? "read" : begins(REPOSITORY_WRITES) ? "write" : "";
    if (!op.empty()) {
      // The declared type is preferred to the variable's name. A receiver `users` declared as
      // `UserRepository` gives "User"; an undeclared `orderRepo` gives "order", then "Order".
      std::string_view entity = r.declared.empty() ? r.name : r.declared;
      while (entity.ends_with("Repository")) entity.remove_suffix(10);
      while (entity.ends_with("Repo")) entity.remove_suffix(4);
      Flow flow = Flow::at(node, "database", op, "spring-data", "java.orm@1", Confidence::moyenne);
      flow.package = "maven:data-";
      // A receiver declared as the bare interface names no entity: the empty name is left out.
      return std::move(flow).with_entities({upper_first(entity)});
    }
  }

  // Entity managers.
  if (r.declared == "EntityManager" || r.declared == "Session" || r.lowered == "em" || r.lowered_has("entitymanager")) {
    static constexpr std::string_view READS[] = {"find", "get", "getReference"};
    static constexpr std::string_view WRITES[] = {"persist", "merge", "save", "remove", "delete"};
    // Whole names are compared here, unlike the repository prefixes: `em.find(...)` is a read, but
    // `em.findAll(...)` is not matched.
    bool read = one_of(method, READS);
    if (read || one_of(method, WRITES)) {
      return Flow::at(node, "database", read ? "read" : "write", "jpa", "java.orm@1", Confidence::moyenne);
    }
  }

  // Spring's REST template.
  static constexpr std::string_view REST[] = {"getForObject",  "getForEntity",   "postForObject",
                                              "postForEntity", "postForLocation", "patchForObject",
                                              "put",           "delete",          "exchange"};
  if (r.rest_template() && one_of(method, REST)) {
    if (!arg()) return std::nullopt;
    // The leading literal suffices, so an address followed by `+ id` is still found. When there is
    // none, or `absolute_url` gives nothing, the call is dropped, since a flow without a host
    // would say little.
    auto prefix = string_prefix(arg(), text);
    auto url = prefix ? absolute_url(std::move(*prefix)) : std::nullopt;
    if (!url) return std::nullopt;
    return aimed(Flow::at(node, "http", "call", "RestTemplate", "java.http@1", Confidence::haute), std::move(url));
  }

  // Spring's reactive web client.
  if (method == "uri" && list().size() == 1 &&
      (contains(r.text, "webClient") || contains(r.text, "WebClient") || r.declared == "WebClient")) {
    // The whole receiver text was searched because `uri` usually ends a chain: in
    // `webClient.get().uri(...)` the part after the last dot is `get()`, which no longer names the
    // client. Exactly one argument is present here, so `arg()` is not null.
    auto prefix = string_prefix(arg(), text);
    if (auto url = prefix ? absolute_url(std::move(*prefix)) : std::nullopt) {
      return aimed(Flow::at(node, "http", "call", "WebClient", "java.http@1", Confidence::moyenne), std::move(url));
    }
  }

  // The platform's HTTP client.
  if (r.text == "HttpRequest" && method == "newBuilder") {
    // Only the form that takes the URI as an argument is read; a bare `newBuilder()` gives no
    // flow.
    auto literal = arg() ? uri_literal(arg()) : std::nullopt;
    auto url = literal ? absolute_url(std::move(*literal)) : std::nullopt;
    if (!url) return std::nullopt;
    return aimed(Flow::at(node, "http", "call", "java.net.http", "java.http@1", Confidence::haute), std::move(url));
  }

  // Mail.
  if (method == "send" && (r.text == "Transport" || r.declared.ends_with("MailSender") || r.lowered_has("mailsender"))) {
    // `Transport` is matched as a static call by its exact text, the Spring senders by declared
    // type or name, such as `JavaMailSender`. No recipient is read.
    return Flow::at(node, "email", "send", r.text == "Transport" ? "jakarta.mail" : "spring-mail", "java.email@1",
                    Confidence::haute);
  }

  // Amazon S3.
  if (r.declared == "S3Client" || r.declared == "AmazonS3" || r.declared == "S3AsyncClient" || r.lowered_has("s3")) {
    static constexpr std::string_view READS[] = {"getObject",   "getObjectAsBytes", "headObject",
                                                 "listObjects", "listObjectsV2",    "download"};
    static constexpr std::string_view WRITES[] = {"putObject", "copyObject", "deleteObject", "deleteObjects", "upload"};
    // A name containing "s3" is weak evidence, so the method must also be in one of the lists, and
    // the confidence stays at the middle level.
    bool read = one_of(method, READS);
    if (read || one_of(method, WRITES)) {
      std::optional<std::string> target;
      if (arg()) {
        // The bucket is either the first argument itself, as in `getObject("b", "k")`, or is set
        // inside a request builder passed as that argument. Neither form resolves constants.
        target = string_value(arg(), text);
        if (!target) target = bucket(arg());
      }
      Flow flow = Flow::at(node, "storage", read ? "read" : "write", "aws-sdk", "java.storage@1", Confidence::moyenne);
      return aimed(std::move(flow), std::move(target));
    }
  }

  // Shared by the producer rules below, which differ only in technology and in where the
  // destination stands among the arguments.
  auto publish = [&](std::string_view tech, std::optional<std::string> target) {
    return aimed(Flow::at(node, "broker", "publish", tech, "java.broker@1", Confidence::haute), std::move(target));
  };

  // Spring Kafka.
  if (r.kafka_template() && (method == "send" || method == "sendDefault")) {
    // `sendDefault` takes no topic, so its first argument must not be reported as one.
    return publish("spring-kafka", method == "send" ? destination(value(ctx_, arg())) : std::nullopt);
  }

  // Spring AMQP.
  if (r.rabbit_template() && (method == "send" || method == "convertAndSend" || method == "convertSendAndReceive")) {
    std::optional<std::string> target;
    // With three or more arguments the exchange comes first and the routing key second; the key is
    // used when the exchange is unknown or empty. With two, the first is the routing key. With
    // one, there is no destination to read and the flow has no target.
    if (list().size() >= 3) {
      target = value(ctx_, list()[0]);
      if (!target || target->empty()) target = value(ctx_, list()[1]);
    } else if (list().size() == 2) {
      target = value(ctx_, list()[0]);
    }
    return publish("spring-amqp", destination(std::move(target)));
  }

  // Spring JMS.
  if (r.jms_template() && (method == "send" || method == "convertAndSend") && list().size() >= 2) {
    // The two-argument minimum matters: with a single argument, that argument is the message, not
    // a destination.
    return publish("spring-jms", destination(value(ctx_, arg())));
  }

  // Spring Cloud Stream.
  if ((r.declared == "StreamBridge" || r.lowered == "streambridge") && method == "send") {
    return publish("spring-cloud-stream", destination(value(ctx_, arg())));
  }

  // Spring Cloud AWS.
  if (r.sqs_template() && (method == "send" || method == "convertAndSend")) {
    // A lone argument is the message, so no queue can be read and the call is dropped.
    if (list().size() < 2) return std::nullopt;
    return publish("spring-cloud-aws", destination(value(ctx_, arg())));
  }

  // Kafka consumers.
  if (method == "subscribe" && ctx_.imports_prefix("org.apache.kafka")) {
    // `subscribe` is a common name and the receiver is not checked, only the file's imports, hence
    // the middle confidence. `subscribe(List.of("a", "b"))` gives the target "a,b"; a pattern
    // gives a flow without a target.
    std::vector<std::string> topics = arg() ? topic_list(arg()) : std::vector<std::string>{};
    std::optional<std::string> target;
    if (!topics.empty()) target = joined(topics);
    Flow flow = Flow::at(node, "broker", "consume", "kafka-clients", "java.broker@1", Confidence::moyenne);
    return aimed(std::move(flow), destination(std::move(target)));
  }
  return std::nullopt;
}

}  // namespace

bool Ctx::imports_prefix(std::string_view prefix) const {
  // A plain text prefix, not bound to whole segments. It also matches wildcard imports, whose
  // stored name is the package before the `*`.
  return std::any_of(imports.begin(), imports.end(), [&](const std::string& i) { return i.starts_with(prefix); });
}

// Imports are read at once from the direct children of the root, while types and constants are
// gathered during the walk. The context keeps views into `text`, which must therefore outlive the
// detector.
Detector::Detector(Node root, std::string_view text) {
  ctx_.source_text = text;
  const Vocab& v = vocab();
  for (Node child : Children(root)) {
    if (v.of(child) != K::import_declaration) continue;
    for (Node part : Children(child)) {
      if (v.of(part) == K::scoped_identifier) {
        ctx_.imports.emplace_back(ctx_.text(part));
        break;
      }
    }
  }
}

// These kinds must agree with the cases of `visit`. Imports are absent because the constructor has
// already read them.
bool Detector::acted_kinds(std::vector<TSSymbol>& out) const {
  static const std::vector<TSSymbol> KINDS =
      vocab().kinds.symbols({K::method_invocation, K::object_creation_expression, K::annotation, K::formal_parameter,
                             K::field_declaration, K::local_variable_declaration});
  out.insert(out.end(), KINDS.begin(), KINDS.end());
  return true;
}

// Only collects. Calls and annotations are kept undecided because a field or constant they depend
// on may be declared further down the file.
void Detector::visit(Node node) {
  static const Vocab& v = vocab();
  switch (v.of(node)) {
    // A creation without a type, or an annotation without a name, is dropped when decided.
    case K::method_invocation:
    case K::object_creation_expression:
    case K::annotation:
      candidates_.push_back(node);
      return;
    case K::formal_parameter: {
      Node type = node.field(v.type);
      Node name = node.field(v.name);
      // Types are kept by name for the whole file, without scopes: when two methods declare the
      // same name, the later declaration replaces the earlier one for every call.
      if (type && name) ctx_.types.insert_or_assign(ctx_.text(name), simple_type(ctx_.text(type)));
      return;
    }
    case K::field_declaration:
    case K::local_variable_declaration: {
      Node type_node = node.field(v.type);
      if (!type_node) return;
      std::string_view type = simple_type(ctx_.text(type_node));
      // One declaration may introduce several variables; in `String a = "x", b;` both get the
      // type, but only `a` gets a constant.
      for (Node declarator : Children(node)) {
        if (v.of(declarator) != K::variable_declarator) continue;
        Node name = declarator.field(v.name);
        if (!name) continue;
        std::string_view key = ctx_.text(name);
        if (type == "String") {
          if (Node init = declarator.field(v.value)) {
            // Only a single literal becomes a constant; a concatenation is not stored. `value`
            // later swaps the name for this text, so `send(TOPIC, m)` can report the topic itself.
            if (auto literal = string_value(init, ctx_.source_text)) {
              ctx_.constants.insert_or_assign(std::string(key), std::move(*literal));
            }
          }
        }
        ctx_.types.insert_or_assign(key, type);
      }
      return;
    }
    default:
      return;
  }
}

// Runs after the walk, when the context is complete, and adds the flows in the order in which the
// candidates were visited.
void Detector::finish(Found& found) {
  const Vocab& v = vocab();
  Rules rules(ctx_);
  for (Node node : candidates_) {
    std::optional<Flow> flow;
    switch (v.of(node)) {
      case K::method_invocation:
        flow = rules.invocation(node);
        break;
      case K::object_creation_expression:
        flow = rules.creation(node);
        break;
      // `visit` stores three kinds of node, so whatever is not an invocation or a creation here is
      // an annotation.
      default:
        flow = rules.annotation(node);
        break;
    }
    if (flow) found.flows.push_back(std::move(*flow));
  }
}

Ctx context(Node root, std::string_view text) { return context_after_walk<Detector>(root, text); }

void from_tree(Node root, std::string_view text, Found& found) { detect<Detector>(root, text, found); }

std::vector<Node> args(Node node) {
  const Vocab& v = vocab();
  std::vector<Node> out;
  for (Node child : Children(node.field(v.arguments))) {
    if (v.of(child) != K::comment) out.push_back(child);
  }
  return out;
}

std::optional<std::string> string_value(Node node, std::string_view text) {
  const Vocab& v = vocab();
  // Parentheses around a literal, however many, are looked through without recursion.
  while (v.of(node) == K::parenthesized_expression) node = node.named_child(0);
  // Gives nothing for any other node, whereas an empty literal gives an empty string: callers can
  // tell "no literal" from "empty literal".
  if (v.of(node) != K::string_literal) return std::nullopt;
  std::string_view s = node.text(text);
  // Must be read before the quotes are stripped, as nothing distinguishes a text block afterwards.
  bool block = s.starts_with("\"\"\"");
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  // A text block's value starts after its opening line and ends at its closing quotes.
  if (block) s = unicode::trim(s);
  // Escape sequences stay as written in the source; the text is copied, so the result does not
  // depend on the source buffer.
  return std::string(s);
}

std::optional<std::string> string_prefix(Node node, std::string_view text) {
  const Vocab& v = vocab();
  // A concatenation nests to the left: its leading literal is found by following the left
  // operands, as deep as the chain goes, without recursion.
  while (node) {
    // For `"a" + b + "c"`, parsed as `("a" + b) + "c"`, the loop steps left twice and returns "a".
    // For `x + "c"` it ends at the identifier `x` and returns nothing.
    if (auto s = string_value(node, text)) return s;
    if (v.of(node) != K::binary_expression) return std::nullopt;
    node = node.field(v.left);
  }
  return std::nullopt;
}

// Accepts a null node, which lets the rules pass a missing argument straight in. Only a plain
// identifier is looked up among the constants, so a qualified name such as `Topics.ORDERS` is not
// resolved.
std::optional<std::string> value(const Ctx& ctx, Node node) {
  if (!node) return std::nullopt;
  if (auto s = string_value(node, ctx.source_text)) return s;
  if (vocab().of(node) == K::identifier) {
    if (auto c = ctx.constants.find(ctx.text(node)); c != ctx.constants.end()) return c->second;
  }
  return std::nullopt;
}

std::optional<std::string> destination(std::optional<std::string> text) {
  // `${...}` and `#{...}` are Spring placeholders and expressions, filled in at run time, so the
  // text holding them is not the real name of a destination.
  if (text && (contains(*text, "${") || contains(*text, "#{"))) return std::nullopt;
  return text;
}

std::string_view simple_type(std::string_view type) {
  // The type arguments are cut before the last segment is taken, because they may contain dots
  // themselves: `java.util.List<a.B>` must give `List`, not `B>`. The result is a view into the
  // argument.
  type = unicode::trim(type.substr(0, type.find('<')));
  return last_segment(type);
}

}  // namespace tiravelon::flows::java
