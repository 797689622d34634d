// Declarative HTTP clients of Spring Cloud: an interface annotated @FeignClient declares, with the
// mapping annotations a controller uses, the requests its unit makes to another service, and it
// makes those of the interfaces it extends too. Its mappings are read here once, for the route
// extractor that must not expose them and for the readers of calls and service names that follow
// them.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/credentials.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/endpoints/annotations.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"
#include "discover/literals.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::endpoints {

namespace {

constexpr size_t NPOS = std::string_view::npos;

// The first place at or after `p` that is not white space, or the size of `t`.
size_t skip_spaces(std::string_view t, size_t p) {
  while (p < t.size() && is_space(t[p])) ++p;
  return p;
}

// The service named by the host of a URL without its user part: the first label of a host that
// goes on with no dot, as service URLs name each other; empty otherwise.
std::string url_service(std::string_view clean) {
  const size_t scheme = clean.find("://");
  if (scheme == std::string::npos) return {};
  std::string_view rest = clean.substr(scheme + 3);
  auto label_byte = [](char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (!first && (c == '-' || c == '_'));
  };
  size_t n = 0;
  while (n < rest.size() && label_byte(rest[n], n == 0)) ++n;
  if (n == 0 || (n < rest.size() && rest[n] == '.')) return {};
  return std::string(rest.substr(0, n));
}

// The service a client calls: the host of a literal URL (Feign then calls it directly), else its
// name; a placeholder names none that can be read. A user part is skipped, placeholders and all.
std::pair<std::string, bool> service_of(const std::vector<Attribute>& attrs) {
  if (auto url = attribute(attrs, "url")) {
    if (auto text = literal_value(*url)) {
      const std::string clean = without_userinfo(*text);
      if (!clean.empty() && clean.find("${") == std::string::npos) return {url_service(clean), true};
    }
  }
  for (std::string_view key : {"name", "value"}) {
    auto v = attribute(attrs, key);
    if (!v) continue;
    auto text = literal_value(*v);
    if (!text || text->find("${") != NPOS) return {};
    return {std::string(unicode::trim(*text)), false};
  }
  return {};
}

// The '{' opening the body of the interface whose head starts at `p`, just past its `interface`
// word; NPOS when none follows. The head (its name, type parameters, supertypes) ends at its body:
// an annotation or any other declaration's mark before it ends the search. The simple names of
// the supertypes it names after `extends` (':' in Kotlin) go to `supertypes`, when given.
size_t interface_head(Annotations& heads, size_t p, std::vector<std::string>* supertypes) {
  const std::string_view text = heads.text();
  bool listed = false;  // past `extends`
  bool dotted = false;  // a '.' qualifies the name that follows
  size_t angles = 0;    // type arguments are no supertypes
  while (p < text.size()) {
    const char c = text[p];
    if (c == '{') return p;
    if (c == ';' || c == '}' || c == ')' || c == '=' || c == '@') return NPOS;
    if (c == '(') {
      p = heads.end(p);
      continue;
    }
    if (c == '<') ++angles;
    if (c == '>' && angles > 0) --angles;
    if (c == ':' && angles == 0) listed = true;
    if (c == '.') dotted = true;
    if (is_name_byte(c) && !is_name_byte(text[p - 1])) {
      size_t end = p;
      while (end < text.size() && is_name_byte(text[end])) ++end;
      std::string_view word = text.substr(p, end - p);
      if (word == "class" || word == "enum" || word == "object" || word == "interface") return NPOS;
      if (word == "extends") {
        listed = true;
      } else if (listed && angles == 0 && supertypes) {
        if (dotted && !supertypes->empty()) supertypes->pop_back();
        supertypes->emplace_back(word);
      }
      dotted = false;
      p = end;
      continue;
    }
    ++p;
  }
  return NPOS;
}

// The path that the first request mapping among the annotations of [from, brace) gives an
// interface's mappings: "" without one, nothing when it cannot be read; the first of several.
std::optional<std::string> interface_prefix(Annotations& heads, size_t from, size_t brace) {
  const Regex& mapping = pattern(Pat::FEIGN_MAPPING);
  const std::string_view head = heads.text().substr(0, brace);
  for (auto h = mapping.find(head, from); h; h = mapping.find(head, h->end())) {
    if (h->group(1) != "Request") continue;
    const std::optional<std::vector<std::string>> paths = heads.mapping("Request", h->end()).paths;
    if (!paths) return std::nullopt;
    return paths->front();
  }
  return std::string();
}

// The requests that the mappings of the interface body [brace, end) declare, under `base`: one
// per path and verb ("*" for a request mapping that names none).
std::vector<FeignMethod> interface_requests(Annotations& heads, size_t brace, size_t end, std::string_view base) {
  std::vector<FeignMethod> out;
  const Regex& mapping = pattern(Pat::FEIGN_MAPPING);
  const std::string_view body = heads.text().substr(0, end);
  for (auto c = mapping.find(body, brace); c; c = mapping.find(body, c->end())) {
    Mapping read = heads.mapping(c->group(1), c->end());
    if (!read.paths) continue;
    if (read.verbs.empty()) read.verbs.emplace_back("*");
    for (const std::string& path : *read.paths) {
      const std::string route = join_route(base, path);
      for (const std::string& verb : read.verbs) out.push_back(FeignMethod{verb, route, c->start()});
    }
  }
  return out;
}

// An interface declared with a name that clients extend: where it stands, and its mappings read
// under no base.
struct Declared {
  std::string_view name;  ///< as the clients name it
  size_t declared = 0, body = 0, end = 0;
  std::optional<std::string> prefix;
  std::vector<FeignMethod> methods;
};

// What one file holds of the names its unit's clients extend.
struct Named {
  std::vector<Declared> interfaces;
  std::vector<std::string_view> implemented;  ///< by a class of the file
};

using Names = std::unordered_set<std::string_view>;

// The name in `names` that the word at `p` of `text` is, or nothing; `end` is set past the word.
std::optional<std::string_view> named(std::string_view text, size_t p, const Names& names, size_t& end) {
  end = p;
  while (end < text.size() && is_name_byte(text[end])) ++end;
  auto it = names.find(text.substr(p, end - p));
  return it == names.end() ? std::nullopt : std::optional(*it);
}

// The names of `names` that the head of the class whose words start at `p`, just past `class`,
// lists as its supertypes, to `out`; where the head ends. Type arguments, constructor parameters
// and the class's own name are not read; a body, a ';' or another declaration ends the head.
size_t class_head(std::string_view text, size_t p, const Names& names, std::vector<std::string_view>& out) {
  size_t parens = 0, angles = 0;
  bool own_name = true;
  while (p < text.size()) {
    const char c = text[p];
    if (parens == 0 && (c == '{' || c == ';' || c == '}' || c == '=' || c == ')')) return p;
    if (c == '(') ++parens;
    if (c == ')') --parens;
    if (c == '<') ++angles;
    if (c == '>' && angles > 0) --angles;
    if (is_name_byte(c) && !is_name_byte(text[p - 1])) {
      size_t end = p;
      const std::optional<std::string_view> name = named(text, p, names, end);
      const std::string_view word = text.substr(p, end - p);
      if (word == "class" || word == "interface" || word == "enum" || word == "object" || word == "fun" ||
          word == "val" || word == "var") {
        return p;
      }
      if (name && !own_name && parens == 0 && angles == 0) out.push_back(*name);
      own_name = false;
      p = end;
      continue;
    }
    ++p;
  }
  return p;
}

// The interfaces of `blanked` named in `names` and the names its classes implement.
Named read_named(std::string_view blanked, const Names& names) {
  Named out;
  Annotations heads(blanked);
  constexpr std::string_view INTERFACE = "interface";
  size_t floor = 0;
  for (size_t p = blanked.find(INTERFACE); p != NPOS; p = blanked.find(INTERFACE, p + 1)) {
    if (p < floor || !heads.word_at(p, INTERFACE) || (p > 0 && blanked[p - 1] == '@')) continue;
    size_t end = 0;
    const size_t at = skip_spaces(blanked, p + INTERFACE.size());
    const std::optional<std::string_view> name = named(blanked, at, names, end);
    if (!name || at == p + INTERFACE.size()) continue;
    const size_t brace = interface_head(heads, end, nullptr);
    if (brace == NPOS) continue;
    Declared d{*name, p, brace, heads.after_close(brace), std::nullopt, {}};
    d.prefix = interface_prefix(heads, heads.head_start(p, floor), brace);
    d.methods = interface_requests(heads, brace, d.end, "");
    // What the interface declares inside it is its own.
    floor = d.end;
    out.interfaces.push_back(std::move(d));
  }
  constexpr std::string_view CLASS = "class";
  size_t next = 0;
  for (size_t p = blanked.find(CLASS); p != NPOS; p = blanked.find(CLASS, p + 1)) {
    // `Foo.class` and `Foo::class` name a class; they declare none.
    if (p < next || !heads.word_at(p, CLASS) || (p > 0 && (blanked[p - 1] == '.' || blanked[p - 1] == ':'))) continue;
    next = class_head(blanked, p + CLASS.size(), names, out.implemented);
  }
  return out;
}

}  // namespace

std::vector<FeignClient> feign_clients(std::string_view blanked) {
  if (blanked.find("FeignClient") == NPOS) return {};
  Annotations heads(blanked);
  return feign_clients(heads);
}

std::vector<FeignClient> feign_clients(Annotations& heads) {
  std::vector<FeignClient> out;
  const std::string_view blanked = heads.text();
  if (blanked.find("FeignClient") == NPOS) return out;
  for (const Match& m : pattern(Pat::FEIGN_CLIENT).find_all(blanked)) {
    const size_t floor = out.empty() ? 0 : out.back().end;
    if (m.start() < floor) continue;
    const size_t declared = heads.after_head(heads.end(m.end()));
    if (!heads.word_at(declared, "interface")) continue;
    std::vector<std::string> supertypes;
    const size_t brace = interface_head(heads, declared + std::string_view("interface").size(), &supertypes);
    if (brace == NPOS) continue;
    const std::optional<std::string_view> args = heads.arguments(m.end());
    const auto read = args ? attributes(*args) : std::optional(std::vector<Attribute>{});
    const std::vector<Attribute> attrs = read.value_or(std::vector<Attribute>{});

    FeignClient client;
    client.start = heads.start_before(m.start(), floor);
    client.end = std::min(blanked.size(), brace + 2 + matching_brace(blanked.substr(brace + 1)));
    client.offset = m.start();
    std::tie(client.service, client.by_url) = service_of(attrs);
    client.extends = std::move(supertypes);

    // The client's own path, then the prefix its interface is mapped under: the first request
    // mapping among its annotations.
    std::optional<std::string> base = std::string();
    if (!read) base = std::nullopt;
    if (auto path = attribute(attrs, "path")) {
      auto text = literal_value(*path);
      base = text ? std::optional<std::string>(*text) : std::nullopt;
    }
    if (base) {
      const std::optional<std::string> prefix = interface_prefix(heads, client.start, brace);
      base = prefix ? std::optional(join_route(*base, *prefix)) : std::nullopt;
    }
    // A client whose base path cannot be read still declares no routes, but no call it makes
    // can be placed.
    if (base) client.methods = interface_requests(heads, brace, client.end, *base);
    client.base = std::move(base);
    out.push_back(std::move(client));
  }
  return out;
}

bool may_extend(const Input& in) {
  // A file of no unit shares it with no other. A Java client extends with `extends`, a Kotlin
  // one with ':'.
  if (in.unit == 0 || in.text.find("FeignClient") == NPOS) return false;
  return ascii_lower(in.path).ends_with(".kt") || in.text.find("extends") != NPOS;
}

std::vector<FeignBase> feign_bases(std::span<const Input> inputs, std::span<const size_t> files,
                                   std::span<const size_t> extending_files, bool with_requests) {
  // The clients that extend interfaces, and the names they extend in each unit.
  std::vector<std::vector<FeignClient>> clients(extending_files.size());
  platform::parallel_for(extending_files.size(), [&](size_t k) {
    const Input& in = inputs[extending_files[k]];
    if (!may_extend(in)) return;
    for (FeignClient& c : feign_clients(blank_comments(in.text, Family::java))) {
      if (!c.extends.empty()) clients[k].push_back(std::move(c));
    }
  });
  std::map<std::pair<size_t, std::string_view>, std::vector<const FeignClient*>> extending;
  std::map<size_t, Names> names;
  for (size_t k = 0; k < extending_files.size(); ++k) {
    const size_t unit = inputs[extending_files[k]].unit;
    for (const FeignClient& c : clients[k]) {
      for (const std::string& name : c.extends) {
        extending[{unit, name}].push_back(&c);
        names[unit].insert(name);
      }
    }
  }
  if (names.empty()) return {};

  // The files of those units that hold one of them: where the interfaces are declared, and the
  // classes that implement them. Any unit's names serve to pass over the others.
  std::set<std::string> words;
  for (const auto& [unit, unit_names] : names) words.insert(unit_names.begin(), unit_names.end());
  const discover::Literals named_anywhere(std::vector<std::string>(words.begin(), words.end()));
  std::vector<Named> read(files.size());
  platform::parallel_for(files.size(), [&](size_t k) {
    const Input& in = inputs[files[k]];
    auto unit = names.find(in.unit);
    if (unit == names.end() || !named_anywhere.any(in.text)) return;
    read[k] = read_named(blank_comments(in.text, Family::java), unit->second);
  });
  std::set<std::pair<size_t, std::string_view>> implemented;
  for (size_t k = 0; k < files.size(); ++k) {
    for (std::string_view name : read[k].implemented) implemented.emplace(inputs[files[k]].unit, name);
  }

  std::vector<FeignBase> out;
  for (size_t k = 0; k < files.size(); ++k) {
    const size_t unit = inputs[files[k]].unit;
    for (const Declared& d : read[k].interfaces) {
      FeignBase base{files[k], d.declared, d.body, d.end, implemented.contains({unit, d.name}), {}};
      // Clients that put the interface under one path make the same requests at its mappings,
      // and of the calls of one place and label the client-call stage places the first alone
      // (whatever service the others name): the first client under each path makes them, so
      // that many clients of one interface cost one list of its mappings, not one each.
      std::unordered_set<std::string> unders;
      for (const FeignClient* c : extending.at({unit, d.name})) {
        if (!with_requests || !d.prefix) break;
        if (!c->base) continue;
        const auto [under, first] = unders.insert(join_route(*c->base, *d.prefix));
        if (!first) continue;
        for (const FeignMethod& m : d.methods) {
          base.requests.push_back(FeignRequest{c->service, FeignMethod{m.verb, join_route(*under, m.path), m.offset}});
        }
      }
      out.push_back(std::move(base));
    }
  }
  std::sort(out.begin(), out.end(),
            [](const FeignBase& a, const FeignBase& b) { return std::tie(a.file, a.declared) < std::tie(b.file, b.declared); });
  return out;
}

}  // namespace tiravelon::endpoints
