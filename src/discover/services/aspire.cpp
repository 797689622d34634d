// .NET Aspire application hosts, read as plain text: the projects and resources each statement
// declares into a variable, and the references given to projects with WithReference. Variables
// are known within one file only, and references are settled once the whole file is read.
#include <algorithm>
#include <map>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/services/dotnet.hpp"
#include "discover/services/hosts.hpp"

namespace tiravelon::services {

namespace {

bool is_ident_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Byte offset of view `part` inside the text starting at `base`.
size_t offset_in(std::string_view base, std::string_view part) {
  return static_cast<size_t>(part.data() - base.data());
}

struct Pending {
  Runs from;
  std::string name;
  size_t offset = 0;
};

struct Host {
  Ctx& ctx;
  uint64_t file;
  const Source& source;
  std::string_view clean;  ///< comment-free text, same byte layout as the source text
  std::map<std::string, Runs> vars;
  std::vector<Pending> pending;

  /// The first unit of the file's repository with a project whose name, '.' and '-' read as
  /// '_', is `type`.
  const UnitInfo* unit_of_project_type(std::string_view type) const {
    return ctx.lookups().with_project_type(source.repo, type);
  }

  /// The first unit of the file's repository whose directory is `dir`.
  const UnitInfo* unit_in(std::string_view dir) const { return ctx.lookups().at(source.repo, dir); }

  /// The value a declaration call gives, or nothing when the statement must fall back to its
  /// receiver. `rest2` follows the method name.
  std::optional<Runs> declared(std::string_view receiver, std::string_view method, std::string_view rest2) const {
    constexpr std::string_view TYPED = "<Projects.";
    if (rest2.starts_with(TYPED)) {
      const UnitInfo* u = unit_of_project_type(identifier_at(rest2.substr(TYPED.size())));
      if (!u) return std::nullopt;
      return Runs{Runs::Unit{u->id, Confidence::haute}};
    }
    auto name = first_string(rest2);
    if (!name) return std::nullopt;
    if (method.ends_with("Project") || method.ends_with("App") || method == "Executable") {
      std::string_view after = rest2.substr(name->second + name->first.size() + 1);
      if (auto where = first_string(after)) {
        auto resolved = normalize(parent_dir(source.path), where->first);
        if (!resolved) return std::nullopt;
        std::string_view folder = *resolved;
        if (folder.ends_with(".csproj") || folder.ends_with(".fsproj")) folder = parent_dir(folder);
        const UnitInfo* u = unit_in(folder);
        if (!u) return std::nullopt;
        return Runs{Runs::Unit{u->id, Confidence::haute}};
      }
    }
    std::string kind(resource_kind(method));
    if (method == "Database") {
      // A database added to a server resource is of the server's kind.
      if (auto it = vars.find(std::string(receiver)); it != vars.end()) {
        if (const Runs::Image* server = it->second.image()) kind = server->image;
      }
    }
    return Runs{Runs::Image{std::string(name->first), kind}};
  }

  void read(std::string_view statement) {
    std::string_view t = unicode::trim_start(statement);
    std::string_view expression = t;
    // An empty name ("var = ...") is recorded like any other; a later statement that starts
    // with no identifier has it as its receiver.
    std::optional<std::string_view> variable;
    if (t.starts_with("var ")) {
      std::string_view rest = unicode::trim_start(t.substr(4));
      std::string_view name = identifier_at(rest);
      std::string_view after = unicode::trim_start(rest.substr(name.size()));
      if (after.starts_with('=')) {
        variable = name;
        expression = unicode::trim_start(after.substr(1));
      }
    }

    std::string_view receiver = identifier_at(expression);
    std::string_view rest = expression.substr(receiver.size());
    std::optional<Runs> value;
    constexpr std::string_view ADD = ".Add";
    if (rest.starts_with(ADD) && (receiver == "builder" || vars.contains(std::string(receiver)))) {
      std::string_view method = identifier_at(rest.substr(ADD.size()));
      value = declared(receiver, method, rest.substr(ADD.size() + method.size()));
    }
    if (!value) {
      auto it = vars.find(std::string(receiver));
      if (it == vars.end()) return;  // no value: nothing recorded, no reference collected
      value = it->second;
    }
    if (variable) vars.insert_or_assign(std::string(*variable), *value);

    constexpr std::string_view WITH = ".WithReference(";
    size_t p = 0;
    while ((p = expression.find(WITH, p)) != std::string_view::npos) {
      p += WITH.size();
      std::string_view arg = unicode::trim_start(expression.substr(p));
      size_t n = 0;
      while (n < arg.size() && is_ident_byte(arg[n])) ++n;
      if (n > 0) pending.push_back(Pending{*value, std::string(arg.substr(0, n)), offset_in(clean, arg)});
    }
  }

  void settle() {
    const LineIndex lines(source.text);
    for (const Pending& ref : pending) {
      auto it = vars.find(ref.name);
      if (it == vars.end()) continue;
      const Runs::Unit* from = ref.from.unit();
      if (!from) continue;  // a resource given a reference uses nothing we draw
      auto [line, column] = lines.chars(ref.offset);
      Place at{file, line, column};
      Attrs attrs;
      attrs["via"] = ref.name;
      if (const Runs::Unit* to = it->second.unit()) {
        ctx.link(EdgeType::calls, from->id, to->id, "aspire.with-reference@1", to->confidence, at, std::move(attrs));
      } else if (const Runs::Image* res = it->second.image()) {
        std::string id = ctx.resource(source.repo, res->name, res->image);
        ctx.link(EdgeType::uses, from->id, id, "aspire.with-reference@1", Confidence::haute, at, std::move(attrs));
      }
    }
  }
};

}  // namespace

std::string strip_cs_comments(std::string_view text) {
  std::string out(text);
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '"') {
      ++i;
      while (i < n && text[i] != '"' && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      if (i < n && text[i] == '"') ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      // The close is looked for from the opening star, so "/*/" is a whole comment.
      size_t close = text.find("*/", i + 1);
      size_t end = close == std::string_view::npos ? n : close + 2;
      for (; i < end; ++i) {
        if (out[i] != '\n' && out[i] != '\r') out[i] = ' ';
      }
    } else {
      ++i;
    }
  }
  if (!unicode::is_valid_utf8(out)) return std::string(text);
  return out;
}

std::string_view identifier_at(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && is_ident_byte(text[n])) ++n;
  return text.substr(0, n);
}

std::optional<std::pair<std::string_view, size_t>> first_string(std::string_view text) {
  size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(open + 1, close - open - 1), open + 1};
}

std::vector<Statement> split_statements(std::string_view text) {
  std::vector<Statement> out;
  bool in_string = false;
  long depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      in_string = !in_string;
      continue;
    }
    if (in_string) continue;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if ((c == ';' || c == '{' || c == '}') && depth <= 0) {
      out.push_back(Statement{text.substr(start, i - start), start});
      depth = 0;
      start = i + 1;
    }
  }
  out.push_back(Statement{text.substr(start), start});
  return out;
}

void aspire(Ctx& ctx, uint64_t file) {
  if (file >= ctx.sources.size()) return;
  const Source& source = ctx.sources[file];
  const std::string clean = strip_cs_comments(source.text);
  Host host{.ctx = ctx, .file = file, .source = source, .clean = clean, .vars = {}, .pending = {}};
  for (const Statement& s : split_statements(clean)) host.read(s.text);
  host.settle();
}

}  // namespace tiravelon::services
