// Integration events of .NET code, found with fixed keyword searches over comment-free C# text:
// the types that derive from an integration event, the units that create them and the units that
// subscribe to or handle them, paired into asynchronous calls through one topic per event.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/services/dotnet.hpp"

namespace tiravelon::services {

namespace {

constexpr std::string_view EVENT_SUFFIX = "IntegrationEvent";
constexpr std::string_view RULE_EVENT = "dotnet.integration-event@1";
constexpr std::string_view RULE_PAIRING = "topic.pairing@1";
/// Base-list look-ups made before a chain is given up (it may also loop).
constexpr int MAX_LOOKUPS = 8;

struct CsFile {
  uint64_t source = 0;
  std::string clean;
};

struct Declared {
  uint64_t source = 0;
  size_t offset = 0;
};

struct Use {
  std::string unit;
  Place at;
};

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

/// The first place at or after a given one where one of a set of bytes stands, for places that
/// only move forward: the answer found once holds for every place up to it, so a text without
/// those bytes is searched once in all rather than once per place.
class NextOf {
 public:
  NextOf(std::string_view text, std::string_view bytes) : text_(text), bytes_(bytes) {}

  size_t from(size_t p) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < p)) {
      found_ = text_.find_first_of(bytes_, p);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view bytes_;
  size_t found_ = std::string_view::npos;
  bool searched_ = false;
};

/// Records every "record " then "class " declaration of `file` that has a base list. A header
/// runs to the first ';' or '{' after the name, or to the end of the text.
void declarations(const CsFile& file, std::map<std::string, std::string>& bases,
                  std::map<std::string, Declared>& declared) {
  const std::string_view text = file.clean;
  for (std::string_view keyword : {std::string_view("record "), std::string_view("class ")}) {
    // Headers without an end of their own share the rest of the text, and all those before one
    // colon share it: each end, colon and base is found once for the keyword.
    NextOf ends(text, ";{");
    NextOf colons(text, ":");
    size_t based_colon = std::string_view::npos;
    std::string_view base;
    size_t p = 0;
    while ((p = text.find(keyword, p)) != std::string_view::npos) {
      size_t at = p;
      p += keyword.size();
      if (at > 0 && is_ascii_alnum(text[at - 1])) continue;
      std::string_view name = identifier_at(text.substr(p));
      if (name.empty()) continue;
      const size_t end = std::min(ends.from(p), text.size());
      const size_t colon = colons.from(p);
      if (colon >= end) continue;
      if (colon != based_colon) {
        based_colon = colon;
        base = identifier_at(unicode::trim_start(text.substr(colon + 1, end - colon - 1)));
      }
      bases.insert_or_assign(std::string(name), std::string(base));
      declared.try_emplace(std::string(name), Declared{file.source, p});
    }
  }
}

/// Whether following the first bases from `name` reaches one named like an integration event.
bool is_event(const std::map<std::string, std::string>& bases, const std::string& name) {
  const std::string* current = &name;
  for (int i = 0; i < MAX_LOOKUPS; ++i) {
    auto it = bases.find(*current);
    if (it == bases.end()) return false;
    if (it->second.ends_with(EVENT_SUFFIX)) return true;
    current = &it->second;
  }
  return false;
}

}  // namespace

bool events_read(const Source& s) { return s.path.ends_with(".cs"); }

void events(Ctx& ctx) {
  std::vector<CsFile> files;
  for (uint64_t i = 0; i < ctx.sources.size(); ++i) {
    if (events_read(ctx.sources[i])) files.push_back(CsFile{i, strip_cs_comments(ctx.sources[i].text)});
  }

  std::map<std::string, std::string> bases;
  std::map<std::string, Declared> declared;
  for (const CsFile& f : files) declarations(f, bases, declared);

  std::set<std::string, std::less<>> events;
  for (const auto& [name, _] : declared) {
    if (is_event(bases, name)) events.insert(name);
  }
  if (events.empty()) return;

  std::map<std::string, std::vector<Use>> published;
  std::map<std::string, std::vector<Use>> consumed;
  for (const CsFile& f : files) {
    const Source& src = ctx.sources[f.source];
    if (is_test_path(src.path)) continue;
    const UnitInfo* owner = ctx.owner(src.repo, src.path);
    if (!owner) continue;
    const std::string_view text = f.clean;
    const LineIndex lines(src.text);
    auto use_at = [&](size_t offset) {
      auto [line, column] = lines.chars(offset);
      return Use{owner->id, Place{f.source, line, column}};
    };

    constexpr std::string_view NEW = "new ";
    for (size_t p = 0; (p = text.find(NEW, p)) != std::string_view::npos;) {
      p += NEW.size();
      std::string_view name = identifier_at(text.substr(p));
      auto event = events.find(name);
      // Creating an event inside the file that declares it is no publication.
      if (event == events.end() || declared.at(*event).source == f.source) continue;
      published[*event].push_back(use_at(p));
    }
    for (std::string_view needle : {"AddSubscription<", "IIntegrationEventHandler<", "IConsumer<"}) {
      for (size_t p = 0; (p = text.find(needle, p)) != std::string_view::npos;) {
        p += needle.size();
        auto event = events.find(identifier_at(text.substr(p)));
        if (event != events.end()) consumed[*event].push_back(use_at(p));
      }
    }
  }

  static const std::vector<Use> NONE;
  for (const std::string& name : events) {
    auto pub = published.find(name);
    auto con = consumed.find(name);
    const std::vector<Use>& pubs = pub == published.end() ? NONE : pub->second;
    const std::vector<Use>& cons = con == consumed.end() ? NONE : con->second;
    if (pubs.empty() && cons.empty()) continue;

    std::string_view repo_name = ctx.sources[declared.at(name).source].repo_name;
    std::string topic = topic_id(repo_name, name);
    Node node{.id = topic, .type = NodeType::topic, .name = name, .parent = repo_id(repo_name), .attrs = {}};
    node.attrs["kind"] = "integration-event";
    ctx.nodes.push_back(std::move(node));

    for (const Use& u : pubs) ctx.link(EdgeType::publishes, u.unit, topic, RULE_EVENT, Confidence::haute, u.at, {});
    for (const Use& u : cons) ctx.link(EdgeType::consumes, u.unit, topic, RULE_EVENT, Confidence::haute, u.at, {});
    for (const Use& p : pubs) {
      for (const Use& c : cons) {
        if (p.unit == c.unit) continue;
        Attrs attrs;
        attrs["via"] = topic;
        ctx.links.push_back(Link{.kind = EdgeType::calls_async,
                                 .from = p.unit,
                                 .to = c.unit,
                                 .rule = RULE_PAIRING,
                                 .confidence = Confidence::haute,
                                 .evidence = {p.at, c.at},
                                 .attrs = std::move(attrs)});
      }
    }
  }
}

}  // namespace tiravelon::services
