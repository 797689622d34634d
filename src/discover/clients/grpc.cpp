// Calls through generated gRPC client stubs: the stubs a file makes, the variables that hold
// them, and the rpcs called through them, named after the one proto service of the stub's name.
#include <algorithm>
#include <map>
#include <set>

#include "core/unicode.hpp"
#include "discover/clients/budget.hpp"
#include "discover/clients/clients.hpp"
#include "discover/clients/patterns.hpp"

namespace tiravelon::clients {

namespace {

using endpoints::Family;

struct Stub {
  std::string_view service;
  size_t position;  ///< where a chained method call would start
  std::optional<std::string_view> variable;
};

bool identifier_char(char32_t c) { return c == '_' || unicode::is_alphanumeric(c); }

// Start of the run of identifier characters and dots that ends at `end`.
size_t qualifier_start(std::string_view text, size_t end) {
  size_t pos = end;
  while (pos > 0) {
    size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t next = start;
    char32_t c = unicode::decode(text, next);
    if (c != '.' && !identifier_char(c)) break;
    pos = start;
  }
  return pos;
}

// The variable that the statement holding `match_start` assigns the stub to.
std::optional<std::string_view> assigned_variable(std::string_view text, size_t match_start) {
  size_t cut = text.substr(0, match_start).find_last_of(";{(\n");
  size_t begin = cut == std::string_view::npos ? 0 : cut + 1;
  size_t end = std::max(begin, qualifier_start(text, match_start));
  auto m = pattern(Pattern::assigned).find(text.substr(begin, end - begin));
  if (!m) return std::nullopt;
  return m->group(1);
}

// A stub made by a construction or a factory call ending in '(' at `match_end`; nothing once the
// budget is spent.
std::optional<Stub> made(std::string_view text, const Match& m, std::string_view service, ScanBudget& budget) {
  if (budget.spent()) return std::nullopt;
  size_t length = call_len(text.substr(m.end()));
  budget.spend(length);
  return Stub{service, std::min(m.end() + length + 1, text.size()), assigned_variable(text, m.start())};
}

std::vector<Stub> stubs(std::string_view text, Family language) {
  std::vector<Stub> out;
  ScanBudget budget(text.size());
  auto add = [&](const Match& m, std::string_view service) {
    if (auto stub = made(text, m, service, budget)) out.push_back(*stub);
  };
  auto factories = [&](Pattern p, std::string_view hint) {
    if (text.find(hint) == std::string_view::npos) return;
    for (const Match& m : pattern(p).find_all(text)) add(m, m.group(1));
  };
  switch (language) {
    case Family::csharp: {
      if (text.find("Client") == std::string_view::npos) break;
      // The generated client is nested in a class named after the service.
      for (const Match& m : pattern(Pattern::cs_stub_new).find_all(text)) {
        if (m.group(1) == m.group(2)) add(m, m.group(1));
      }
      for (const Match& m : pattern(Pattern::cs_stub_type).find_all(text)) {
        if (m.group(1) == m.group(2)) out.push_back(Stub{m.group(1), m.end(), m.group(3)});
      }
      std::set<std::pair<std::string_view, std::string_view>> aliases;
      for (const Match& alias : pattern(Pattern::cs_stub_alias).find_all(text)) {
        // The same alias of the same client declared again names the same calls.
        if (alias.group(2) != alias.group(3) || !aliases.emplace(alias.group(1), alias.group(2)).second) continue;
        auto typed = Regex::cached(R"(\b)" + Regex::escape(alias.group(1)) + R"(\s+(\w+)\b)");
        if (!typed) continue;
        for (const Match& m : typed->find_all(text)) out.push_back(Stub{alias.group(2), m.end(), m.group(1)});
      }
      break;
    }
    case Family::go: factories(Pattern::go_stub, "Client"); break;
    case Family::python: factories(Pattern::py_stub, "Stub"); break;
    case Family::java: factories(Pattern::java_stub, "Grpc"); break;
    case Family::javascript: break;
  }
  return out;
}

// The method called right after `position` (". Method"), with its offset.
std::optional<std::pair<size_t, std::string_view>> chained(std::string_view text, size_t position) {
  auto skip_space = [&](size_t pos) {
    while (pos < text.size()) {
      size_t next = pos;
      if (!unicode::is_white_space(unicode::decode(text, next))) break;
      pos = next;
    }
    return pos;
  };
  size_t pos = skip_space(position);
  if (pos >= text.size() || text[pos] != '.') return std::nullopt;
  size_t start = skip_space(pos + 1);
  size_t end = start;
  while (end < text.size()) {
    size_t next = end;
    if (!identifier_char(unicode::decode(text, next))) break;
    end = next;
  }
  return std::pair{start, text.substr(start, end - start)};
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::vector<GrpcCall> grpc_calls(std::string_view text, Family language, const endpoints::ProtoMap& protos) {
  std::vector<GrpcCall> out;
  if (protos.empty()) return out;
  // The calls through one variable, found once however many stubs it holds.
  std::map<std::string_view, std::vector<std::pair<size_t, std::string_view>>> through;
  for (const Stub& stub : stubs(text, language)) {
    auto service = protos.find(std::string(stub.service));
    if (service == protos.end() || service->second.size() != 1) continue;
    const endpoints::ProtoService& proto = service->second.front();

    std::vector<std::pair<size_t, std::string_view>> methods;
    if (auto c = chained(text, stub.position)) methods.push_back(*c);
    if (stub.variable) {
      auto known = through.find(*stub.variable);
      if (known == through.end()) {
        std::vector<std::pair<size_t, std::string_view>> found;
        auto call = Regex::cached(R"(\b)" + Regex::escape(*stub.variable) + R"(\s*\.\s*(\w+)\s*\()");
        if (call) {
          for (const Match& m : call->find_all(text)) found.emplace_back(m.span(1).first, m.group(1));
        }
        known = through.emplace(*stub.variable, std::move(found)).first;
      }
      methods.insert(methods.end(), known->second.begin(), known->second.end());
    }

    for (auto [offset, name] : methods) {
      if (name.size() >= 5 && name.ends_with("Async")) name.remove_suffix(5);
      auto rpc = std::find_if(proto.rpcs.begin(), proto.rpcs.end(),
                              [&](const std::string& r) { return ascii_iequal(r, name); });
      if (rpc != proto.rpcs.end()) out.push_back(GrpcCall{offset, proto.qualified + "/" + *rpc});
    }
  }
  std::sort(out.begin(), out.end(), [](const GrpcCall& a, const GrpcCall& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.label < b.label;
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tiravelon::clients
