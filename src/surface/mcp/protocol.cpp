// The message loop and the answer to one message: framing, version negotiation, the fixed
// answers and the shapes of results and errors.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <fmt/format.h>

#include "surface/mcp/mcp.hpp"
#include "core/json_read.hpp"
#include "core/unicode.hpp"
#include "platform/system.hpp"

namespace tiravelon::mcp {

namespace {

// Sent as "instructions" in the answers to both "initialize" and "server/discover", so an edit
// here changes the two.
constexpr std::string_view INSTRUCTIONS =
    "Tiravelon lit le code de la cible (un repo ou un dossier de repos) et en tire une carte où "
    "chaque lien cite le fichier et la ligne qui le prouvent. Commence par `comprendre` pour une "
    "prise en main (par où commencer, zones à risque), `carte` pour les liens entre unités et "
    "repos, `impact` avant de modifier quelque chose. Restitue les preuves `chemin:ligne` ; une "
    "« Lecture » est une interprétation, à présenter comme telle.";

constexpr std::string_view VERSION_KEY = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view SERVER_INFO_KEY = "io.modelcontextprotocol/serverInfo";
// One hour in milliseconds, stamped by `cached` on answers whose content does not depend on the
// target folder.
constexpr int64_t TTL_MS = 3'600'000;

// The first two codes are fixed by JSON-RPC 2.0; the third lies in the range -32000 to -32099 that
// it leaves to servers.
constexpr int64_t PARSE_ERROR = -32700;
constexpr int64_t METHOD_NOT_FOUND = -32601;
constexpr int64_t UNSUPPORTED_VERSION = -32022;

// `STATELESS_VERSION` is not in this list, so `handle` has to test for it before asking here.
bool negotiable(std::string_view version) {
  return std::ranges::find(NEGOTIABLE_VERSIONS, version) != std::end(NEGOTIABLE_VERSIONS);
}

// Goes out as the "supported" data of a version refusal; "server/discover" names the stateless
// version alone.
Json supported_versions() {
  Json all = Json::array({STATELESS_VERSION});
  for (std::string_view v : NEGOTIABLE_VERSIONS) all.push_back(v);
  return all;
}

Json capabilities() { return {{"tools", Json::object()}}; }

/// `result` with the cache hints clients may keep it for.
Json cached(Json result) {
  result["cacheScope"] = "private";
  result["ttlMs"] = TTL_MS;
  return result;
}

/// The version named in `params`."_meta", when it has that shape.
std::optional<std::string> named_version(const Json& params) {
  // Any other shape counts as no version named rather than as an error, and `handle` then keeps
  // the method's default form.
  if (!params.is_object() || params.empty()) return std::nullopt;
  auto meta = params.find("_meta");
  if (meta == params.end() || !meta->is_object() || meta->empty()) return std::nullopt;
  auto version = meta->find(VERSION_KEY);
  if (version == meta->end() || !version->is_string()) return std::nullopt;
  return version->get<std::string>();
}

/// The version "initialize" settles on: the one asked for when negotiable, else the default.
std::string_view negotiate(const Json& params) {
  if (params.is_object() && !params.empty()) {
    auto asked = params.find("protocolVersion");
    if (asked != params.end() && asked->is_string()) {
      const auto& text = asked->get_ref<const std::string&>();
      for (std::string_view v : NEGOTIABLE_VERSIONS) {
        // Hands back the constant's own view, not one into the request, so the result stays valid
        // after `params` is gone.
        if (text.size() == 10 && v == text) return v;
      }
    }
  }
  // An unknown version is no error here, unlike one named in `_meta`: asking for "2024-01-01"
  // settles on "2025-11-25".
  return NEGOTIABLE_VERSIONS[0];
}

/// The result of a method other than "initialize", or nothing when the method is not served.
std::optional<Json> result_of(std::string_view method, const Json& params, const std::filesystem::path& target) {
  if (method == "server/discover") {
    return cached({{"capabilities", capabilities()},
                   {"instructions", INSTRUCTIONS},
                   {"supportedVersions", Json::array({STATELESS_VERSION})}});
  }
  if (method == "ping") return Json::object();
  if (method == "tools/list") return cached({{"tools", tools()}});
  // Carries no cache hints, since each call scans the folder again and the next answer may differ.
  if (method == "tools/call") return call(params, target);
  if (method == "resources/list") return cached({{"resources", Json::array()}});
  if (method == "prompts/list") return cached({{"prompts", Json::array()}});
  // `handle` turns this into the "method not found" error; "initialize" does not get here because
  // it is answered earlier.
  return std::nullopt;
}

Json success(Json id, Json result) { return {{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(result)}}; }

/// One line of input, its line feed excluded; `too_long` when bytes past the limit were skipped.
struct Line {
  std::string bytes;
  bool too_long = false;
};

/// Reads up to and including the next line feed, keeping at most `MAX_LINE_BYTES` bytes; nothing
/// at the end of the input.
std::optional<Line> read_line(std::streambuf& in) {
  using Traits = std::streambuf::traits_type;
  Line line;
  bool any = false;
  // The end test compares the wide integer type before narrowing to char; narrowed first, a 0xFF
  // byte could pass for the end of input.
  for (auto c = in.sbumpc(); !Traits::eq_int_type(c, Traits::eof()); c = in.sbumpc()) {
    any = true;
    const char ch = Traits::to_char_type(c);
    // A bare line feed gives an empty line, which differs from the nullopt that stops the loop.
    if (ch == '\n') return line;
    // A line of exactly 4,194,304 bytes is kept whole. One byte more sets `too_long`, yet reading
    // goes on to the line feed so that the next call starts on a fresh message.
    if (line.bytes.size() < MAX_LINE_BYTES) {
      line.bytes.push_back(ch);
    } else {
      line.too_long = true;
    }
  }
  // Bytes after the last line feed still count as a line.
  if (!any) return std::nullopt;
  return line;
}

/// Whether arrays and objects nest deeper than `MAX_DEPTH` outside strings.
bool too_deep(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" does not close the string and brackets
        // after it are still ignored.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // 256 open levels pass; the 257th opening bracket refuses the text.
      if (++depth > MAX_DEPTH) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The `depth > 0` test keeps a stray closing bracket from wrapping the unsigned counter;
      // judging such text is left to `read_json`.
      --depth;
    }
  }
  return false;
}

/// The answer to one line of input (its line feed and carriage return removed), or nothing.
std::optional<Json> answer_line(const Line& line, const std::filesystem::path& target) {
  auto parse_error = [](std::string_view why) {
    // The id is null because no request id could be read from the line.
    return error(nullptr, PARSE_ERROR, fmt::format("JSON invalide : {}", why));
  };
  // Tested first, as the kept bytes are only the start of the message. The depth test likewise has
  // to precede `read_json`, so that over-nested text does not reach the parser.
  if (line.too_long) {
    return parse_error(fmt::format("message de plus de {} octets, ignoré", MAX_LINE_BYTES));
  }
  std::string_view text = line.bytes;
  if (!unicode::is_valid_utf8(text)) return parse_error("la ligne n'est pas de l'UTF-8 valide");
  if (unicode::trim(text).empty()) return std::nullopt;
  if (too_deep(text)) return parse_error(fmt::format("plus de {} niveaux d'imbrication", MAX_DEPTH));
  auto message = read_json(text);
  if (!message) return parse_error(message.error().message());
  return handle(*message, target);
}

}  // namespace

Json server_info() { return {{"name", "tiravelon"}, {"version", "0.1.0"}}; }

Json error(Json id, int64_t code, std::string_view message, std::optional<Json> data) {
  Json body = {{"code", code}, {"message", message}};
  if (data) body["data"] = std::move(*data);
  return {{"error", std::move(body)}, {"id", std::move(id)}, {"jsonrpc", "2.0"}};
}

std::optional<Json> handle(const Json& message, const std::filesystem::path& target) {
  if (!message.is_object() || message.empty()) return std::nullopt;
  auto method_it = message.find("method");
  if (method_it == message.end() || !method_it->is_string()) return std::nullopt;
  auto id_it = message.find("id");
  // Only a missing "id" makes a notification; an explicit null id is still answered.
  if (id_it == message.end()) return std::nullopt;  // a notification
  const std::string& method = method_it->get_ref<const std::string&>();
  const Json& id = *id_it;

  auto params_it = message.find("params");
  const Json params = params_it == message.end() ? Json::object() : *params_it;

  // Returns before the stateless handling below, so this answer carries neither "resultType" nor
  // `_meta`.
  if (method == "initialize") {
    return success(id, {{"capabilities", capabilities()},
                        {"instructions", INSTRUCTIONS},
                        {"protocolVersion", negotiate(params)},
                        {"serverInfo", server_info()}});
  }

  // Discovery is stateless unless `_meta` names a version: a negotiable one switches it off, even
  // for "server/discover", and `STATELESS_VERSION` switches it on for the other methods.
  bool stateless = method == "server/discover";
  if (auto version = named_version(params)) {
    if (*version == STATELESS_VERSION) {
      stateless = true;
    } else if (negotiable(*version)) {
      stateless = false;
    } else {
      return error(id, UNSUPPORTED_VERSION, "Unsupported protocol version",
                   Json{{"requested", *version}, {"supported", supported_versions()}});
    }
  }

  // Runs after the version check, so a request with an unsupported version costs no scan.
  auto result = result_of(method, params, target);
  if (!result) return error(id, METHOD_NOT_FOUND, fmt::format("méthode inconnue : {}", method));
  if (stateless) {
    (*result)["resultType"] = "complete";
    (*result)["_meta"] = Json{{SERVER_INFO_KEY, server_info()}};
  }
  return success(id, std::move(*result));
}

Result<void> serve_lines(std::istream& in, std::ostream& out, const std::filesystem::path& target) {
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return {};
  while (auto line = read_line(*buf)) {
    if (!line->too_long) {
      // A line that ends in a carriage return and line feed reads as one that ends in a line feed.
      if (line->bytes.ends_with('\r')) line->bytes.pop_back();
    }
    // The answer is complete before the next line is read, so answers leave in the order of their
    // requests.
    auto answer = answer_line(*line, target);
    if (!answer) continue;
    // Line feeds inside strings are escaped, which keeps the answer on one line; `replace`
    // substitutes bytes that are not UTF-8 where the default handler would throw.
    out << answer->dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    // Without the flush, a client waiting for its answer could block while the text sits in the
    // buffer.
    out.flush();
    if (!out) return fail("écriture sur la sortie standard impossible");
  }
  return {};
}

Result<void> serve(std::filesystem::path target) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(target, ec);
  if (ec) {
    return std::unexpected(
        Error(ec.message()).context(fmt::format("cible introuvable : {}", platform::to_utf8(target))));
  }
  const std::string shown = platform::to_utf8(canonical);
  // Goes to standard error because standard output carries protocol messages alone.
  std::fprintf(stderr, "tiravelon mcp : cible %s\n", shown.c_str());
  std::fflush(stderr);
  auto served = serve_lines(std::cin, std::cout, canonical);
  if (!served) return served;
  // To the loop, a read fault looks like the end of input; the error flag of `stdin` tells them
  // apart.
  if (std::ferror(stdin)) return fail("lecture de l'entrée standard impossible");
  return {};
}

}  // namespace tiravelon::mcp
