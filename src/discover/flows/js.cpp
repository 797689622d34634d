// The JavaScript-family detector: the file context (import and require bindings), the string
// readers over literals, and the flows of decorators, `new` expressions and calls through a
// module, the global fetch, the file system and one e-mail client. Method calls that none of
// these claims go to the method table (js_methods.cpp).
#include <algorithm>
#include <array>

#include "discover/code/lang.hpp"
#include "discover/flows/js.hpp"
#include "discover/flows/words.hpp"

namespace tiravelon::flows::js {

namespace {

// Resolves node and field names to numeric ids once per grammar, so the walk compares integers
// instead of strings. The tree-sitter lookups return 0 for a name the grammar lacks, as happens
// with TypeScript-only nodes such as `as_expression` under the JavaScript grammar.
Vocab make_vocab(const TSLanguage* language) {
  // The final `true` asks for the named node type. It matters for names such as `import`, which
  // can also be an anonymous keyword token with a different id.
  auto kind = [language](std::string_view name) {
    return ts_language_symbol_for_name(language, name.data(), static_cast<uint32_t>(name.size()), true);
  };
  auto field = [language](std::string_view name) {
    return ts_language_field_id_for_name(language, name.data(), static_cast<uint32_t>(name.size()));
  };
  Vocab v;
  v.call = kind("call_expression");
  v.new_ = kind("new_expression");
  v.decorator = kind("decorator");
  v.import_statement = kind("import_statement");
  v.variable_declarator = kind("variable_declarator");
  v.member = kind("member_expression");
  v.identifier = kind("identifier");
  v.this_ = kind("this");
  v.string = kind("string");
  v.template_string = kind("template_string");
  v.template_substitution = kind("template_substitution");
  v.string_fragment = kind("string_fragment");
  v.escape_sequence = kind("escape_sequence");
  v.as_expression = kind("as_expression");
  v.satisfies_expression = kind("satisfies_expression");
  v.parenthesized = kind("parenthesized_expression");
  v.binary = kind("binary_expression");
  v.object_literal = kind("object");
  v.pair = kind("pair");
  v.array = kind("array");
  v.import_ = kind("import");
  v.await_ = kind("await_expression");
  v.non_null = kind("non_null_expression");
  v.object_pattern = kind("object_pattern");
  v.shorthand_pattern = kind("shorthand_property_identifier_pattern");
  v.pair_pattern = kind("pair_pattern");
  v.import_clause = kind("import_clause");
  v.namespace_import = kind("namespace_import");
  v.named_imports = kind("named_imports");
  v.import_specifier = kind("import_specifier");
  v.comment = kind("comment");
  v.class_declaration = kind("class_declaration");
  v.abstract_class_declaration = kind("abstract_class_declaration");
  v.function_declaration = kind("function_declaration");
  v.function = field("function");
  v.arguments = field("arguments");
  v.constructor = field("constructor");
  v.property = field("property");
  v.object = field("object");
  v.source = field("source");
  v.name = field("name");
  v.alias = field("alias");
  v.value = field("value");
  v.key = field("key");
  v.left = field("left");
  return v;
}

// Makes `node:fs/promises` and `fs/promises` the same module name, so the module tables in
// module_flow need just the plain form.
std::string without_node_prefix(std::string text) {
  if (text.starts_with("node:")) text.erase(0, 5);
  return text;
}

// Strips characters of the set `chars` from both ends, however many there are. With a set of both
// quote marks, `'url'` gives `url`. Text made solely of those characters gives an empty view.
std::string_view trim_chars(std::string_view text, std::string_view chars) {
  size_t from = text.find_first_not_of(chars);
  if (from == std::string_view::npos) return {};
  size_t to = text.find_last_not_of(chars);
  return text.substr(from, to - from + 1);
}

// The raw texts of the string fragments and escapes among `node`'s named children, up to the
// first template substitution.
std::string fragments(const Ctx& ctx, Node node) {
  std::string out;
  for (Node child : Children(node)) {
    if (Vocab::is(child, ctx.v->template_substitution)) break;
    if (Vocab::is(child, ctx.v->string_fragment) || Vocab::is(child, ctx.v->escape_sequence)) {
      // Escapes are copied as written, not decoded: a backslash followed by `n` stays two
      // characters in the result.
      out.append(ctx.text(child));
    }
  }
  return out;
}

// The null node it gives for a childless wrapper is what ends the unwrapping loops of its callers.
Node first_named(Node node) { return node.named_child_count() ? node.named_child(0) : Node(); }

// There are no scopes: a name bound twice in the file keeps its last binding, wherever the two
// declarations stand.
void bind(Ctx& ctx, std::string_view name, std::string value) {
  ctx.bindings.insert_or_assign(std::string(name), std::move(value));
}

// Binds each local name to the module, or to module and export joined by a dot. `import ax, { get
// as g } from 'axios'` binds `ax` to `axios` and `g` to `axios.get`. An import with no clause,
// such as `import 'x'`, binds nothing.
void read_import(Ctx& ctx, Node node) {
  const Vocab& v = *ctx.v;
  Node source = node.field(v.source);
  if (!source) return;
  std::optional<std::string> module = string_value(ctx, source);
  if (!module) return;
  std::string from = without_node_prefix(std::move(*module));
  for (Node clause : Children(node)) {
    if (!Vocab::is(clause, v.import_clause)) continue;
    for (Node part : Children(clause)) {
      if (Vocab::is(part, v.identifier)) {
        // A default import stands for the module itself, just as a namespace import does below, so
        // `fs.readFile` qualifies the same way under both forms.
        bind(ctx, ctx.text(part), from);
      } else if (Vocab::is(part, v.namespace_import)) {
        for (Node id : Children(part)) {
          if (Vocab::is(id, v.identifier)) {
            bind(ctx, ctx.text(id), from);
            break;
          }
        }
      } else if (Vocab::is(part, v.named_imports)) {
        for (Node specifier : Children(part)) {
          if (!Vocab::is(specifier, v.import_specifier)) continue;
          Node name = specifier.field(v.name);
          if (!name) continue;
          Node alias = specifier.field(v.alias);
          // The key is the local name, since that is what calls in the file use, while the value
          // keeps the exported name, which the method lists are matched against.
          bind(ctx, ctx.text(alias ? alias : name), from + "." + std::string(ctx.text(name)));
        }
      }
    }
  }
}

// Notes a declared name that takes a standard global's (a pattern's text is never one).
void note_declared(Ctx& ctx, Node name) {
  std::string_view text = ctx.text(name);
  if (is_standard_global(text)) ctx.declared_globals.emplace(text);
}

void read_declarator(Ctx& ctx, Node node) {
  const Vocab& v = *ctx.v;
  Node name = node.field(v.name);
  if (!name) return;
  // Must come before the early returns below: a declaration that takes a global's name counts
  // whatever its value is, even with no value at all.
  note_declared(ctx, name);
  // Only a call, or member accesses on one, can name a module; most declarators hold neither.
  Node value = node.field(v.value);
  // Lets `const x = await import('m')` be read like `const x = require('m')`. One level of `await`
  // is removed.
  if (Vocab::is(value, v.await_)) value = first_named(value);
  if (!Vocab::is(value, v.call) && !Vocab::is(value, v.member)) return;
  std::optional<std::string> module = required(ctx, value);
  if (!module) return;
  std::string qualified = without_node_prefix(std::move(*module));
  if (Vocab::is(name, v.identifier)) {
    bind(ctx, ctx.text(name), std::move(qualified));
  } else if (Vocab::is(name, v.object_pattern)) {
    for (Node part : Children(name)) {
      if (Vocab::is(part, v.shorthand_pattern)) {
        // Destructuring binds as named imports do: `const { get } = require('axios')` gives `get`
        // the value `axios.get`, and `{ get: g }`, handled next, gives that value to `g`.
        bind(ctx, ctx.text(part), qualified + "." + std::string(ctx.text(part)));
      } else if (Vocab::is(part, v.pair_pattern)) {
        Node key = part.field(v.key);
        Node local = part.field(v.value);
        if (key && local) bind(ctx, ctx.text(local), qualified + "." + std::string(ctx.text(key)));
      }
    }
  }
}

// ---- the visit ----

Flow broker_flow(Node node, std::string_view op, std::string_view tech, std::optional<std::string> target) {
  // The target may be nothing: a queue or topic whose name is not a literal still makes a flow,
  // without a destination.
  return Flow::at(node, "broker", op, tech, "js.broker@1", Confidence::haute).with_target(std::move(target));
}

// Reads the call inside the decorator, so `@Processor('mail')` can make a flow and a bare
// `@Processor` cannot. The flow is placed on that call, not on the decorator.
std::optional<Flow> decorator_flow(const Ctx& ctx, Node decorator) {
  const Vocab& v = *ctx.v;
  Node call;
  for (Node child : Children(decorator)) {
    if (Vocab::is(child, v.call)) {
      call = child;
      break;
    }
  }
  if (!call) return std::nullopt;
  Node function = call.field(v.function);
  if (!function) return std::nullopt;
  std::string_view name = after_last(ctx.text(function), '.');
  Node first = first_arg(ctx, call);
  // These decorator names are ordinary words, so the name alone is not enough: ctx.has must also
  // report the matching package.
  if (name == "Processor" && (ctx.has("@nestjs/bull") || ctx.has("@nestjs/bullmq"))) {
    return broker_flow(call, "consume", "bullmq", first ? string_value(ctx, first) : std::nullopt);
  }
  if ((name == "EventPattern" || name == "MessagePattern") && ctx.has("@nestjs/microservices")) {
    // Message patterns may be objects as well as strings, hence pattern() here where the queue
    // name above takes string_value().
    return broker_flow(call, "consume", "@nestjs/microservices", first ? pattern(ctx, first) : std::nullopt);
  }
  return std::nullopt;
}

// Decides by the last part of the constructor's name, so `new sqs.SendMessageCommand(...)` is
// treated like the unqualified form. `Queue` and `Worker` also need their package in the context,
// while the longer AWS command names are accepted on the name alone.
std::optional<Flow> new_flow(const Ctx& ctx, Node node) {
  Node constructor = node.field(ctx.v->constructor);
  if (!constructor) return std::nullopt;
  std::string_view name = after_last(ctx.text(constructor), '.');
  Node first = first_arg(ctx, node);
  if (name == "Queue") {
    if (!ctx.has("bullmq") && !ctx.has("bull")) return std::nullopt;
    return broker_flow(node, "publish", "bullmq", first ? string_value(ctx, first) : std::nullopt);
  }
  if (name == "Worker") {
    if (!ctx.has("bullmq")) return std::nullopt;
    return broker_flow(node, "consume", "bullmq", first ? string_value(ctx, first) : std::nullopt);
  }
  if (name == "PublishCommand") {
    // Publishing without a `TopicArn` has no topic, as when SNS sends to a phone number, and makes
    // no flow. A `TopicArn` that is present but not a literal still makes one, without a target.
    if (!property(ctx, first, "TopicArn")) return std::nullopt;
    std::optional<std::string> arn = property_string(ctx, first, "TopicArn");
    // The topic name is the last colon-separated part of an ARN:
    // `arn:aws:sns:us-east-1:111122223333:orders` becomes `orders`.
    if (arn) arn = std::string(after_last(*arn, ':'));
    return broker_flow(node, "publish", "@aws-sdk/client-sns", std::move(arn));
  }
  bool sends = one_of(name, {"SendMessageCommand", "SendMessageBatchCommand"});
  if (sends || name == "ReceiveMessageCommand") {
    std::optional<std::string> url = property_string(ctx, first, "QueueUrl");
    if (url) url = queue_of(std::move(*url));
    return broker_flow(node, sends ? "publish" : "consume", "@aws-sdk/client-sqs", std::move(url));
  }
  // Listing and fetching metadata count as reads, and deleting counts as a write. For a copy, the
  // `Bucket` property used as target below is the destination bucket in the S3 API.
  bool reads = one_of(name, {"GetObjectCommand", "HeadObjectCommand", "ListObjectsCommand", "ListObjectsV2Command"});
  bool writes = one_of(name, {"PutObjectCommand", "CopyObjectCommand", "DeleteObjectCommand",
                              "DeleteObjectsCommand", "CreateMultipartUploadCommand"});
  if (reads || writes) {
    return Flow::at(node, "storage", reads ? "read" : "write", "@aws-sdk/client-s3", "js.storage@1", Confidence::haute)
        .with_target(property_string(ctx, first, "Bucket"));
  }
  return std::nullopt;
}

// Follows member accesses down from `node`, appending the text of each property to `names`,
// outermost first: the node the accesses start from, or the null node when one lacks a field.
Node down_members(const Ctx& ctx, Node node, std::vector<std::string_view>& names) {
  while (Vocab::is(node, ctx.v->member)) {
    Node property = node.field(ctx.v->property);
    Node object = node.field(ctx.v->object);
    if (!property || !object) return Node();
    // Walking inward from `a.b.c` collects `c`, then `b`, and leaves `a` as the node to return.
    // Callers that need source order must reverse the list.
    names.push_back(ctx.text(property));
    node = object;
  }
  return node;
}

// The names of a callee as written (a.b.c gives a, b, c), or nothing when the callee is not a
// chain of member accesses ending in a name or `this`.
std::optional<std::vector<std::string_view>> callee_path(const Ctx& ctx, Node callee) {
  const Vocab& v = *ctx.v;
  std::vector<std::string_view> names;
  Node node = callee;
  for (;;) {
    if (Vocab::is(node, v.this_)) {
      names.push_back("this");
      break;
    }
    if (Vocab::is(node, v.identifier)) {
      names.push_back(ctx.text(node));
      break;
    }
    if (Vocab::is(node, v.member)) {
      // Consumes the whole run of member accesses at once, so the next turn sees a name, a wrapper
      // or something unsupported. In `(await db).files.get` it collects `get` and `files`, then
      // the parentheses and the `await` are unwrapped to reach `db`.
      node = down_members(ctx, node, names);
      if (!node) return std::nullopt;
      continue;
    }
    if (Vocab::is(node, v.await_) || Vocab::is(node, v.non_null) || Vocab::is(node, v.parenthesized)) {
      node = first_named(node);
      if (!node) return std::nullopt;
      continue;
    }
    // A call result or an indexed access inside the chain, as in `make().get` or `list[0].get`,
    // has no fixed name, so the whole path is given up.
    return std::nullopt;
  }
  std::reverse(names.begin(), names.end());
  return names;
}

// The lists decide the direction of a file flow. module_flow tests reads first, so a name put in
// both would count as a read. A file-module method in neither list makes no file flow.
constexpr std::string_view FILE_READS[] = {"readFile",     "readJson",       "readJSON",        "readFileSync",
                                           "readJsonSync", "readJSONSync",   "createReadStream"};
constexpr std::string_view FILE_WRITES[] = {
    "writeFile",      "writeJson",     "writeJSON",      "writeFileSync", "writeJsonSync",
    "appendFile",     "appendFileSync", "outputFile",    "outputJson",    "outputFileSync",
    "outputJsonSync", "copyFile",      "copyFileSync",   "createWriteStream"};

bool in(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// `fetch` is here for modules that export it, and it also lets `window.fetch` and its like pass
// the early method test in call_flow and reach the global fetch branch.
constexpr std::string_view HTTP_METHODS[] = {"get", "put", "post", "head", "patch", "fetch", "delete", "request"};

// Whether a call through a bound module may make a flow with `method` as its last name.
bool module_method(std::string_view method) {
  // Must accept each method name that module_flow acts on. call_flow tests it first, so a method
  // added there but not here would be dropped before its module is looked up.
  return in(HTTP_METHODS, method) || in(FILE_READS, method) || in(FILE_WRITES, method) || method == "send";
}

std::optional<Flow> http_flow(const Ctx& ctx, Node call, std::string_view tech) {
  Node first = first_arg(ctx, call);
  if (!first) return std::nullopt;
  std::optional<std::string> address = string_prefix(ctx, first);
  if (!address) address = property_string(ctx, first, "url");
  if (!address) return std::nullopt;
  std::optional<std::string> url = absolute_url(std::move(*address));
  if (!url) return std::nullopt;
  return Flow::at(call, "http", "call", tech, "js.http@1", Confidence::haute).with_target(std::move(url));
}

// Calls through a bound module: HTTP clients, the file system and SendGrid.
std::optional<Flow> module_flow(const Ctx& ctx, Node call, std::string_view qualified) {
  // Just the module and the last name count; names between them are ignored. With `promises`
  // imported from `fs`, `promises.readFile` qualifies as `fs.promises.readFile` and is still read
  // as module `fs`, method `readFile`.
  std::string_view module = module_of(qualified);
  std::string_view method = after_last(qualified, '.');
  static constexpr std::string_view HTTP_MODULES[] = {"axios",      "got",        "ky",         "undici",
                                                      "node-fetch", "superagent", "cross-fetch", "isomorphic-fetch"};
  static constexpr std::string_view FILE_MODULES[] = {"fs", "fs-extra", "fs/promises", "graceful-fs", "original-fs"};
  if (in(HTTP_MODULES, module)) {
    if (qualified == module || in(HTTP_METHODS, method)) {
      return http_flow(ctx, call, module);
    }
    return std::nullopt;
  }
  if (module == "http" || module == "https") {
    if (method == "get" || method == "request") return http_flow(ctx, call, module);
    return std::nullopt;
  }
  if (in(FILE_MODULES, module)) {
    bool reads = in(FILE_READS, method);
    if (!reads && !in(FILE_WRITES, method)) return std::nullopt;
    std::vector<Node> list = args(ctx, call);
    // A copy writes to its second argument, so `copyFile('a', 'b')` is a write with target `b`.
    // When the argument is missing or not a literal, the flow is kept without a target.
    size_t index = (method == "copyFile" || method == "copyFileSync") ? 1 : 0;
    std::optional<std::string> target;
    if (index < list.size()) target = string_value(ctx, list[index]);
    return Flow::at(call, "file", reads ? "read" : "write", module, "js.file@1", Confidence::haute)
        .with_target(std::move(target));
  }
  if (module == "@sendgrid/mail" && method == "send") {
    return Flow::at(call, "email", "send", "@sendgrid/mail", "js.email@1", Confidence::haute);
  }
  return std::nullopt;
}

// The name a callee chain starts from (an identifier, or `this`), or the null node.
Node callee_base(const Ctx& ctx, Node node) {
  const Vocab& v = *ctx.v;
  // Finds the same starting name as callee_path without building the list of names. The two must
  // unwrap the same kinds of node: a wrapper handled there but not here would hide bound calls
  // from call_flow.
  while (node) {
    if (Vocab::is(node, v.this_) || Vocab::is(node, v.identifier)) return node;
    if (Vocab::is(node, v.member)) {
      node = node.field(v.object);
    } else if (Vocab::is(node, v.await_) || Vocab::is(node, v.non_null) || Vocab::is(node, v.parenthesized)) {
      node = first_named(node);
    } else {
      return Node();
    }
  }
  return Node();
}

// Tries the readers from most to least specific: a bound module, then the global fetch, then the
// method table. The first flow found wins, so a call makes at most one flow.
std::optional<Flow> call_flow(const Ctx& ctx, Node call) {
  const Vocab& v = *ctx.v;
  Node callee = call.field(v.function);
  if (!callee) return std::nullopt;

  // A method that neither a bound module nor the method table knows makes no flow: most calls
  // end here.
  Node property;
  // A plain callee, such as `fetch(...)` or an imported function, has no method to test. It goes
  // on with `property` null, which also keeps it from the method table at the end.
  if (Vocab::is(callee, v.member)) {
    property = callee.field(v.property);
    if (!property) return std::nullopt;
    std::string_view method = ctx.text(property);
    if (!knows_method(method) && !module_method(method)) return std::nullopt;
  }

  // Most callees start from a name no import binds: the path is only spelled out for the others.
  Node base = ctx.bindings.empty() ? Node() : callee_base(ctx, callee);
  if (Vocab::is(base, v.identifier) && ctx.bindings.contains(ctx.text(base))) {
    if (auto path = callee_path(ctx, callee)) {
      auto bound = ctx.bindings.find(path->front());
      if (bound != ctx.bindings.end()) {
        // Replaces the local name by what it is bound to. With `ax` bound to `axios`, the path
        // `ax`, `get` becomes `axios.get`.
        std::string qualified = bound->second;
        for (size_t i = 1; i < path->size(); ++i) {
          qualified.push_back('.');
          qualified.append((*path)[i]);
        }
        // A bound name that makes no module flow is not the end: the object may be a client
        // imported from elsewhere, so the later readers still get the call.
        if (auto flow = module_flow(ctx, call, qualified)) return flow;
      }
    }
  }

  std::string_view whole = ctx.text(callee);
  // An import or require that binds the name `fetch` switches this branch off for the file, the
  // `window.` and `self.` forms included. Such a call, from `node-fetch` for example, is left to
  // module_flow.
  if (one_of(whole, {"fetch", "self.fetch", "window.fetch", "globalThis.fetch"}) &&
      !ctx.bindings.contains(std::string_view("fetch"))) {
    Node first = first_arg(ctx, call);
    if (!first) return std::nullopt;
    std::optional<std::string> address = string_prefix(ctx, first);
    if (!address) return std::nullopt;
    std::optional<std::string> url = absolute_url(std::move(*address));
    if (!url) return std::nullopt;
    return Flow::at(call, "http", "call", "fetch", "js.http@1", Confidence::haute).with_target(std::move(url));
  }

  if (property) {
    std::string_view method = ctx.text(property);
    // Needed although the method was tested above: a name such as `readFile` may have passed just
    // as a module method, and the method table does not necessarily know it.
    if (!knows_method(method)) return std::nullopt;
    Node object = callee.field(v.object);
    if (object) return by_method(ctx, call, method, object);
  }
  return std::nullopt;
}

}  // namespace

const Vocab& vocab_of(Node node) {
  // Built once, on first use, and kept until the program ends, so a context can hold a plain
  // pointer to its vocabulary.
  static const std::array<std::pair<const TSLanguage*, Vocab>, 3> VOCABS = [] {
    std::array<std::pair<const TSLanguage*, Vocab>, 3> all;
    const code::Lang langs[] = {code::Lang::typescript, code::Lang::tsx, code::Lang::javascript};
    for (size_t i = 0; i < 3; ++i) {
      const TSLanguage* language = code::syntax::grammar(langs[i]);
      all[i] = {language, make_vocab(language)};
    }
    return all;
  }();
  const TSLanguage* language = node.null() ? nullptr : ts_node_language(node.raw());
  for (const auto& [l, v] : VOCABS) {
    if (l == language) return v;
  }
  // A null node or another grammar gets the third entry, JavaScript. This index depends on the
  // order of `langs` above.
  return VOCABS[2].second;
}

// Looks through parentheses, `as` and `satisfies`, so `('jobs' as const)` gives `jobs`. An empty
// literal gives an empty string, which differs from the nothing given for a node that is not a
// literal.
std::optional<std::string> string_value(const Ctx& ctx, Node node) {
  const Vocab& v = *ctx.v;
  while (node) {
    if (Vocab::is(node, v.string)) return fragments(ctx, node);
    if (Vocab::is(node, v.template_string)) {
      for (Node child : Children(node)) {
        // One substitution anywhere makes the value unknown. Callers content with the leading part
        // use string_prefix instead.
        if (Vocab::is(child, v.template_substitution)) return std::nullopt;
      }
      return std::string(trim_chars(ctx.text(node), "`"));
    }
    if (Vocab::is(node, v.as_expression) || Vocab::is(node, v.satisfies_expression) ||
        Vocab::is(node, v.parenthesized)) {
      node = first_named(node);
      continue;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> string_prefix(const Ctx& ctx, Node node) {
  const Vocab& v = *ctx.v;
  while (node) {
    if (auto value = string_value(ctx, node)) return value;
    if (Vocab::is(node, v.template_string)) {
      std::string prefix = fragments(ctx, node);
      if (prefix.empty()) {
        // Falls back to the raw source when no fragment nodes precede the substitution. A template
        // that opens with a substitution, such as `${base}/x`, is still empty after this and gives
        // nothing.
        std::string_view text = ctx.text(node);
        while (!text.empty() && text.front() == '`') text.remove_prefix(1);
        prefix = std::string(text.substr(0, text.find("${")));
      }
      if (prefix.empty()) return std::nullopt;
      return prefix;
    }
    if (Vocab::is(node, v.binary)) {
      node = node.field(v.left);
      continue;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

Node property(const Ctx& ctx, Node node, std::string_view key) {
  const Vocab& v = *ctx.v;
  if (!Vocab::is(node, v.object_literal)) return Node();
  for (Node pair : Children(node)) {
    if (!Vocab::is(pair, v.pair)) continue;
    Node k = pair.field(v.key);
    // Quotes are stripped from the key, so `{ 'Bucket': b }` and `{ Bucket: b }` both match
    // `Bucket`. The first matching pair that has a value wins.
    if (!k || trim_chars(ctx.text(k), "'\"") != key) continue;
    if (Node value = pair.field(v.value)) return value;
  }
  return Node();
}

std::optional<std::string> property_string(const Ctx& ctx, Node node, std::string_view key) {
  Node value = property(ctx, node, key);
  if (!value) return std::nullopt;
  return string_value(ctx, value);
}

// Flattens an object pattern to text in source order: `{ role: 'math', cmd: 'sum' }` gives
// `role:math,cmd:sum`. Pairs without a literal value are left out, and an object with none left
// gives nothing.
std::optional<std::string> pattern(const Ctx& ctx, Node node) {
  if (auto value = string_value(ctx, node)) return value;
  const Vocab& v = *ctx.v;
  if (!Vocab::is(node, v.object_literal)) return std::nullopt;
  std::string out;
  bool any = false;
  for (Node pair : Children(node)) {
    if (!Vocab::is(pair, v.pair)) continue;
    Node k = pair.field(v.key);
    Node value = pair.field(v.value);
    if (!k || !value) continue;
    std::optional<std::string> text = string_value(ctx, value);
    if (!text) continue;
    if (any) out.push_back(',');
    out.append(trim_chars(ctx.text(k), "'\""));
    out.push_back(':');
    out.append(*text);
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

// Accepts one string or an array of them. Array elements that are not literals are skipped, so
// positions in the result need not match those in the source.
std::vector<std::string> strings(const Ctx& ctx, Node node) {
  std::vector<std::string> out;
  if (!node) return out;
  if (Vocab::is(node, ctx.v->array)) {
    for (Node element : Children(node)) {
      if (auto value = string_value(ctx, element)) out.push_back(std::move(*value));
    }
    return out;
  }
  if (auto value = string_value(ctx, node)) out.push_back(std::move(*value));
  return out;
}

// Reads `require('m')` or `import('m')`, with member accesses after it: `require('m').a.b` gives
// `m.a.b`. A `node:` prefix is kept here, and read_declarator removes it.
std::optional<std::string> required(const Ctx& ctx, Node node) {
  const Vocab& v = *ctx.v;
  std::vector<std::string_view> members;
  node = down_members(ctx, node, members);
  if (!Vocab::is(node, v.call)) return std::nullopt;
  Node function = node.field(v.function);
  if (!(Vocab::is(function, v.import_) || (Vocab::is(function, v.identifier) && ctx.text(function) == "require"))) {
    return std::nullopt;
  }
  Node first = first_arg(ctx, node);
  if (!first) return std::nullopt;
  std::optional<std::string> out = string_value(ctx, first);
  if (!out) return std::nullopt;
  // down_members collected the names from the outside in, so they are appended backwards to
  // restore source order.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    out->push_back('.');
    out->append(*it);
  }
  return out;
}

std::vector<Node> args(const Ctx& ctx, Node call) {
  std::vector<Node> out;
  for (Node child : Children(call.field(ctx.v->arguments))) {
    if (!Vocab::is(child, ctx.v->comment)) out.push_back(child);
  }
  return out;
}

// Gives what args() would hold first, without building the list; the null node when the call has
// no arguments.
Node first_arg(const Ctx& ctx, Node call) {
  Node list = call.field(ctx.v->arguments);
  uint32_t count = list.named_child_count();
  for (uint32_t i = 0; i < count; ++i) {
    Node child = list.named_child(i);
    if (!Vocab::is(child, ctx.v->comment)) return child;
  }
  return Node();
}

std::string_view receiver_last(const Ctx& ctx, Node node) { return after_last(ctx.text(node), '.'); }

// Searches for the dot after the last slash, because a path may hold dots of its own: `../db.get`
// gives `../db`, where a search from the start would stop at the first character.
std::string_view module_of(std::string_view qualified) {
  size_t slash = qualified.rfind('/');
  size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = qualified.find('.', from);
  return dot == std::string_view::npos ? qualified : qualified.substr(0, dot);
}

Detector::Detector(Node root, std::string_view text) {
  // Just a view is kept, and bindings and flows are read through it later, so the text must
  // outlive the detector's use, finish() included.
  ctx_.source_text = text;
  ctx_.v = &vocab_of(root);
  const Vocab& v = *ctx_.v;
  call_ = v.call;
  new_ = v.new_;
  decorator_ = v.decorator;
  import_ = v.import_statement;
  declarator_ = v.variable_declarator;
  declarations_[0] = v.class_declaration;
  declarations_[1] = v.abstract_class_declaration;
  declarations_[2] = v.function_declaration;
}

// Notes the name of a declaration that is not a variable; read_declarator does the same for
// variables.
void Detector::declare(Node node) {
  if (Node name = node.field(ctx_.v->name)) note_declared(ctx_, name);
}

// Expects an import statement or a variable declarator: a kind other than the first is read as a
// declarator.
void Detector::bind(Node node, TSSymbol kind) {
  if (kind == import_) {
    read_import(ctx_, node);
  } else {
    read_declarator(ctx_, node);
  }
}

// Call it once the walk is over. The first call derives the module set from the bindings and marks
// it complete, so a binding added later would not enter the set. `axios.get` and `axios` both
// contribute `axios`.
const Ctx& Detector::context() {
  if (!complete_) {
    for (const auto& [name, qualified] : ctx_.bindings) ctx_.modules.emplace(module_of(qualified));
    complete_ = true;
  }
  return ctx_;
}

void Detector::finish(Found& found) {
  // Deciding starts after the walk has gathered the bindings, so a call inside a function is
  // matched even when the `require` it depends on stands further down the file.
  const Ctx& ctx = context();
  for (Node node : candidates_) {
    TSSymbol kind = node.symbol();
    std::optional<Flow> flow;
    if (kind == call_) {
      flow = call_flow(ctx, node);
    } else if (kind == new_) {
      flow = new_flow(ctx, node);
    } else {
      flow = decorator_flow(ctx, node);
    }
    if (flow) found.flows.push_back(std::move(*flow));
  }
  // Emptying the list means a second call appends no duplicate flows.
  candidates_.clear();
}

Ctx context(Node root, std::string_view text) { return context_after_walk<Detector>(root, text); }

void from_tree(Node root, std::string_view text, Found& found) { detect<Detector>(root, text, found); }

}  // namespace tiravelon::flows::js
