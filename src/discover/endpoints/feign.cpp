// Declarative HTTP clients of Spring Cloud: an interface annotated @FeignClient declares, with the
// mapping annotations a controller uses, the requests its unit makes to another service. Its
// mappings are read here once, for the route extractor that must not expose them and for the
// readers of calls and service names that follow them.
#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/credentials.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

namespace {

constexpr size_t NPOS = std::string_view::npos;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The text inside the parentheses that follow an annotation name ending at `at`; nothing when no
// parenthesis follows.
std::optional<std::string_view> arguments(std::string_view text, size_t at) {
  size_t p = at;
  while (p < text.size() && is_space(text[p])) ++p;
  if (p >= text.size() || text[p] != '(') return std::nullopt;
  return text.substr(p + 1, clients::call_len(text.substr(p + 1)));
}

// Where an annotation ends: after the parenthesis closing `args`, or at `name_end` without them.
size_t annotation_end(std::string_view text, size_t name_end, std::optional<std::string_view> args) {
  if (!args) return name_end;
  return std::min(text.size(), static_cast<size_t>(args->data() - text.data()) + args->size() + 1);
}

struct Attribute {
  std::string_view key;  ///< empty for the positional value
  std::string_view value;
};

std::vector<Attribute> attributes(std::string_view args) {
  std::vector<Attribute> out;
  while (true) {
    const size_t end = clients::top_level_end(args);
    std::string_view piece = unicode::trim(args.substr(0, end));
    if (!piece.empty()) {
      Attribute a{{}, piece};
      if (size_t eq = piece.find('='); eq != NPOS) {
        std::string_view key = unicode::trim(piece.substr(0, eq));
        bool name = !key.empty() && std::all_of(key.begin(), key.end(), is_word_byte);
        if (name) a = Attribute{key, unicode::trim(piece.substr(eq + 1))};
      }
      out.push_back(a);
    }
    if (end >= args.size()) return out;
    args.remove_prefix(end + 1);
  }
}

// The value given to `key`; the positional argument stands for "value".
std::optional<std::string_view> attribute(const std::vector<Attribute>& attrs, std::string_view key) {
  for (const Attribute& a : attrs) {
    if (a.key == key || (a.key.empty() && key == "value")) return a.value;
  }
  return std::nullopt;
}

// The text of a plain string literal, or of the first literal of an array ({"/a"} in Java, ["/a"]
// in Kotlin); nothing for a constant, a concatenation or any other expression.
std::optional<std::string_view> literal_value(std::string_view v) {
  v = unicode::trim(v);
  if (v.size() >= 2 && ((v.front() == '{' && v.back() == '}') || (v.front() == '[' && v.back() == ']'))) {
    v = unicode::trim(v.substr(1, v.size() - 2));
    v = unicode::trim(v.substr(0, clients::top_level_end(v)));
  }
  if (v.size() >= 2 && v.front() == '"' && v.find('"', 1) == v.size() - 1) return v.substr(1, v.size() - 2);
  return std::nullopt;
}

// The path a mapping's arguments give wherever it stands among them: "" when they give none,
// nothing when it is not a literal.
std::optional<std::string> mapping_path(std::optional<std::string_view> args) {
  if (!args) return std::string();
  const std::vector<Attribute> attrs = attributes(*args);
  std::optional<std::string_view> value = attribute(attrs, "value");
  if (!value) value = attribute(attrs, "path");
  if (!value) return std::string();
  auto text = literal_value(*value);
  if (!text) return std::nullopt;
  return std::string(*text);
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

// The first byte of the annotations written just before `at` (an annotation's '@').
size_t annotations_start(std::string_view text, size_t at) {
  size_t start = at;
  while (true) {
    size_t p = start;
    while (p > 0 && is_space(text[p - 1])) --p;
    if (p > 0 && text[p - 1] == ')') {
      size_t depth = 0;
      size_t q = p;
      while (q > 0) {
        --q;
        if (text[q] == ')') {
          ++depth;
        } else if (text[q] == '(' && --depth == 0) {
          break;
        }
      }
      if (depth != 0) return start;
      p = q;
      while (p > 0 && is_space(text[p - 1])) --p;
    }
    const size_t name_end = p;
    while (p > 0 && (is_word_byte(text[p - 1]) || text[p - 1] == '.')) --p;
    if (p == name_end || p == 0 || text[p - 1] != '@') return start;
    start = p - 1;
  }
}

// The '{' opening the body of the declaration that follows `from` when it declares an interface;
// npos for any other declaration, or none.
size_t interface_body(std::string_view text, size_t from) {
  bool interface = false;
  size_t p = from;
  while (p < text.size()) {
    const char c = text[p];
    if (c == '{') return interface ? p : NPOS;
    if (c == ';' || c == '}' || c == ')' || c == '=') return NPOS;
    if (c == '(') {
      p += clients::call_len(text.substr(p + 1)) + 2;
      continue;
    }
    if (is_word_byte(c) && (p == 0 || !is_word_byte(text[p - 1]))) {
      size_t end = p;
      while (end < text.size() && is_word_byte(text[end])) ++end;
      std::string_view word = text.substr(p, end - p);
      if (word == "class" || word == "enum" || word == "object") return NPOS;
      if (word == "interface" && (p == 0 || text[p - 1] != '@')) interface = true;
      p = end;
      continue;
    }
    ++p;
  }
  return NPOS;
}

}  // namespace

std::vector<FeignClient> feign_clients(std::string_view blanked) {
  std::vector<FeignClient> out;
  if (blanked.find("FeignClient") == NPOS) return out;
  const Regex& mapping = pattern(Pat::FEIGN_MAPPING);
  for (const Match& m : pattern(Pat::FEIGN_CLIENT).find_all(blanked)) {
    if (!out.empty() && m.start() < out.back().end) continue;
    const std::optional<std::string_view> args = arguments(blanked, m.end());
    const size_t brace = interface_body(blanked, annotation_end(blanked, m.end(), args));
    if (brace == NPOS) continue;
    const std::vector<Attribute> attrs = args ? attributes(*args) : std::vector<Attribute>{};

    FeignClient client;
    client.start = annotations_start(blanked, m.start());
    client.end = std::min(blanked.size(), brace + 2 + matching_brace(blanked.substr(brace + 1)));
    client.offset = m.start();
    std::tie(client.service, client.by_url) = service_of(attrs);

    // The client's own path, then the prefix its interface is mapped under: the first request
    // mapping among its annotations.
    std::optional<std::string> base = std::string();
    if (auto path = attribute(attrs, "path")) {
      auto text = literal_value(*path);
      base = text ? std::optional<std::string>(*text) : std::nullopt;
    }
    for (auto h = mapping.find(blanked, client.start); base && h && h->start() < brace;
         h = mapping.find(blanked, h->end())) {
      if (h->group(1) != "Request") continue;
      auto prefix = mapping_path(arguments(blanked, h->end()));
      base = prefix ? std::optional(join_route(*base, *prefix)) : std::nullopt;
      break;
    }
    // A client whose base path cannot be read still declares no routes, but no call it makes
    // can be placed.
    if (base) {
      for (auto c = mapping.find(blanked, brace); c && c->start() < client.end; c = mapping.find(blanked, c->end())) {
        auto path = mapping_path(arguments(blanked, c->end()));
        if (!path) continue;
        std::string verb = c->group(1) == "Request" ? std::string("*") : ascii_upper(c->group(1));
        client.methods.push_back(FeignMethod{std::move(verb), join_route(*base, *path), c->start()});
      }
    }
    out.push_back(std::move(client));
  }
  return out;
}

}  // namespace tiravelon::endpoints
