#pragma once
// The flow detector of Python files: Celery task definitions, calls whose callee the file's
// imports name (files, HTTP requests, Django mail, Kafka consumers), and method calls on database,
// ORM, HTTP, mail, file, storage and broker clients, judged by the method, the receiver and what
// the file imports. Only literals written in the call count; nothing is evaluated.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/antipatterns/python.hpp"
#include "discover/flows/flows.hpp"

namespace tiravelon::flows::python {

/// The file context, read once before the detection and read-only afterwards.
struct Ctx {
  std::string_view source_text;
  /// Local name bound by an import → the dotted name it stands for.
  antipatterns::python::Aliases aliases;
  /// Every alias value up to its first '.'.
  std::set<std::string, std::less<>> modules;
  /// Whether some alias value begins with "google.cloud.storage", and with "google.cloud.pubsub".
  bool google_storage = false, google_pubsub = false;

  /// Whether the file imports the module `name` (exactly, case-sensitive).
  bool has(std::string_view name) const { return modules.contains(name); }
  /// The source text of `node`.
  std::string_view text(Node node) const { return node.text(source_text); }
};

/// The context of the Python tree `root` of `text`.
Ctx context(Node root, std::string_view text);

/// The detector of one file, fed every named node of one walk in document pre-order.
class Detector final : public Rider {
 public:
  Detector(Node root, std::string_view text);
  bool acted_kinds(std::vector<TSSymbol>& out) const override {
    out.insert(out.end(), {call_, decorated_});
    return true;
  }
  void visit(Node node) override;
  void finish(Found& found) override;

 private:
  Ctx ctx_;
  Found found_;
  TSSymbol call_ = 0, decorated_ = 0;  // the two kinds handled; every other node is passed over
};

/// For a call whose callee is an attribute, the method name and the receiver node.
std::optional<std::pair<std::string_view, Node>> method(const Ctx& ctx, Node call);
/// The argument `index` (0 or 1) among those that are neither keyword arguments nor splats, or
/// the null node.
Node positional(Node call, size_t index);
/// The value of the first keyword argument named `name`, or the null node.
Node keyword(const Ctx& ctx, Node call, std::string_view name);
/// `keyword(name)` when present, else `positional(index)`.
Node arg(const Ctx& ctx, Node call, size_t index, std::string_view name);

/// The value of a plain string literal, or of an implicit concatenation of them (escapes kept as
/// written); nothing for f-strings, bytes and every other node.
std::optional<std::string> literal(const Ctx& ctx, Node node);
/// The literals of a set, list or tuple, or of one literal.
std::vector<std::string> literals(const Ctx& ctx, Node node);
/// The literal, or the constant beginning of an f-string before its first interpolation.
std::optional<std::string> literal_prefix(const Ctx& ctx, Node node);
/// A topic or subscription name: a literal's last '/'-separated part, or the name given to a
/// `topic_path` or `subscription_path` call.
std::optional<std::string> topic_name(const Ctx& ctx, Node node);

/// The flow of a call `receiver.method(...)` that no rule by qualified name claimed.
std::optional<Flow> by_method(const Ctx& ctx, Node call, std::string_view method, Node receiver);

}  // namespace tiravelon::flows::python
