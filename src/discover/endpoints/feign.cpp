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
#include "discover/endpoints/annotations.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

namespace {

constexpr size_t NPOS = std::string_view::npos;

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

// The '{' opening the body of the declaration that the annotation ending at `from` qualifies,
// when that declaration is an interface; NPOS for any other declaration, or none. The interface's
// own head (its name, type parameters, supertypes) ends at its body: an annotation or any other
// declaration's mark before it ends the search.
size_t interface_body(Annotations& heads, size_t from) {
  const std::string_view text = heads.text();
  size_t p = heads.after_head(from);
  if (!heads.word_at(p, "interface")) return NPOS;
  p += std::string_view("interface").size();
  while (p < text.size()) {
    const char c = text[p];
    if (c == '{') return p;
    if (c == ';' || c == '}' || c == ')' || c == '=' || c == '@') return NPOS;
    if (c == '(') {
      p = heads.end(p);
      continue;
    }
    if (is_name_byte(c) && !is_name_byte(text[p - 1])) {
      size_t end = p;
      while (end < text.size() && is_name_byte(text[end])) ++end;
      std::string_view word = text.substr(p, end - p);
      if (word == "class" || word == "enum" || word == "object" || word == "interface") return NPOS;
      p = end;
      continue;
    }
    ++p;
  }
  return NPOS;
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
  const Regex& mapping = pattern(Pat::FEIGN_MAPPING);
  for (const Match& m : pattern(Pat::FEIGN_CLIENT).find_all(blanked)) {
    const size_t floor = out.empty() ? 0 : out.back().end;
    if (m.start() < floor) continue;
    const size_t brace = interface_body(heads, heads.end(m.end()));
    if (brace == NPOS) continue;
    const std::optional<std::string_view> args = heads.arguments(m.end());
    const auto read = args ? attributes(*args) : std::optional(std::vector<Attribute>{});
    const std::vector<Attribute> attrs = read.value_or(std::vector<Attribute>{});

    FeignClient client;
    client.start = heads.start_before(m.start(), floor);
    client.end = std::min(blanked.size(), brace + 2 + matching_brace(blanked.substr(brace + 1)));
    client.offset = m.start();
    std::tie(client.service, client.by_url) = service_of(attrs);

    // The client's own path, then the prefix its interface is mapped under: the first request
    // mapping among its annotations.
    std::optional<std::string> base = std::string();
    if (!read) base = std::nullopt;
    if (auto path = attribute(attrs, "path")) {
      auto text = literal_value(*path);
      base = text ? std::optional<std::string>(*text) : std::nullopt;
    }
    const std::string_view head = blanked.substr(0, brace);
    for (auto h = mapping.find(head, client.start); base && h; h = mapping.find(head, h->end())) {
      if (h->group(1) != "Request") continue;
      auto prefix = mapping_path(heads.arguments(h->end()));
      base = prefix ? std::optional(join_route(*base, *prefix)) : std::nullopt;
      break;
    }
    // A client whose base path cannot be read still declares no routes, but no call it makes
    // can be placed.
    if (base) {
      const std::string_view body = blanked.substr(0, client.end);
      for (auto c = mapping.find(body, brace); c; c = mapping.find(body, c->end())) {
        const std::optional<std::string_view> method_args = heads.arguments(c->end());
        auto path = mapping_path(method_args);
        if (!path) continue;
        const std::string route = join_route(*base, *path);
        for (std::string& verb : mapping_verbs(c->group(1), method_args)) {
          client.methods.push_back(FeignMethod{std::move(verb), route, c->start()});
        }
      }
    }
    out.push_back(std::move(client));
  }
  return out;
}

}  // namespace tiravelon::endpoints
