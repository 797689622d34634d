#pragma once
// The flow detector of Go files: calls of the standard HTTP, mail and file packages, SQL through
// the standard database package and its usual drivers and wrappers, gorm, the Kafka, NATS, AMQP,
// Pub/Sub and Cloud Storage clients, and the S3, SQS and Kafka message literals. A receiver is
// judged by its text and the file's imports alone; Go files declare no names.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discover/flows/flows.hpp"

namespace tiravelon::flows::go {

/// The file context: its imports, complete before any call is decided.
struct Ctx {
  std::string_view source_text;
  /// Local name of an import → its import path; a later import of one name wins.
  std::map<std::string, std::string, std::less<>> imports;
  /// The import paths of `imports`, as `index` last left them.
  std::set<std::string, std::less<>> paths;

  /// Fills `paths` from `imports`, once every import is read.
  void index();
  /// Whether some import path equals `module` or lies under it (`module` then '/'); `index`
  /// must have run.
  bool has(std::string_view module) const;
  /// The source text of `node`.
  std::string_view text(Node node) const { return node.text(source_text); }
};

/// The name under which an import of `path` is used when the import names none: the last
/// segment (a major-version segment skipped), without a leading "go-" or trailing "-go", and
/// without '-' and '.'.
std::string local_name(std::string_view path);

/// The detector of one file, fed every named node of one walk in document pre-order: it reads
/// the imports as they come and keeps the calls and literals that may make a flow, which it
/// decides once the walk is over.
class Detector final : public Rider {
 public:
  Detector(Node root, std::string_view text);
  bool acted_kinds(std::vector<TSSymbol>& out) const override {
    out.insert(out.end(), {call_, composite_, import_});
    return true;
  }
  void visit(Node node) override;
  void finish(Found& found) override;

 private:
  Ctx ctx_;
  std::vector<Node> candidates_;
  TSSymbol call_ = 0, composite_ = 0, import_ = 0;  // the kinds read; every other node is passed over
};

/// The flow of a call expression, appended to `out` when there is one.
void call(const Ctx& ctx, Node call, std::vector<Flow>& out);
/// The flow of a composite literal, appended to `out` when there is one.
void composite(const Ctx& ctx, Node literal, std::vector<Flow>& out);

/// The text without its surrounding '"' and '`' characters; escapes are not decoded.
std::string unquote(std::string_view text);
/// The text of a raw or interpreted string literal; nothing for any other node.
std::optional<std::string> string_value(Node node, std::string_view text);
/// The string value, or the leftmost literal of a chain of binary expressions.
std::optional<std::string> string_prefix(Node node, std::string_view text);
/// The first string argument of a call named `name` at most four calls down `call`'s receiver
/// chain.
std::optional<std::string> chained_literal(Node call, std::string_view name, std::string_view text);
/// The string value of the keyed field `name` of a composite literal (through a wrapper call).
std::optional<std::string> field(Node literal, std::string_view name, std::string_view text);
/// The string values of a composite literal's elements, or of one node.
std::vector<std::string> strings(Node node, std::string_view text);
/// Whether a receiver name looks like a database handle, connection, transaction or pool.
bool db_handle(std::string_view name);

}  // namespace tiravelon::flows::go
