// Cloudflare worker configuration, read as text: the platform resources a worker binds, and the
// asset folder it serves.
#include <fmt/format.h>

#include "core/ids.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/services/stages.hpp"

namespace tiravelon::services {

namespace {

namespace wrangler_re {
// The first alternative is the JSON form, `"ai": {` opening a line, and the second the TOML form,
// `[ai]` alone on its line; both are tried on either format.
const Regex& AI_BINDING() {
  static const Regex R(R"((?m)^\s*"ai"\s*:\s*\{|^\s*\[ai\]\s*$)");
  return R;
}
// Group 2 is the folder as written. The table around the key is not looked at, so `wrangler`
// relies on its later check of who owns the folder to drop values that lead nowhere.
const Regex& ASSETS() {
  static const Regex R(R"re((?m)^\s*"?(directory|bucket)"?\s*[=:]\s*"([^"]+)")re");
  return R;
}
// Group 1, the key, decides between D1 and R2, and group 2 is the name. The pattern says nothing
// of the enclosing table, which `TomlHeaders` or `JsonDepths` must confirm.
const Regex& BINDING() {
  static const Regex R(R"re((?m)^\s*"?(database_name|bucket_name)"?\s*[=:]\s*"([^"]+)")re");
  return R;
}
// Not tied to a line start, so the key is also found inside an inline entry such as `{ "tag":
// "v1", "new_sqlite_classes": [`.
const Regex& DO_SQLITE() {
  static const Regex R(R"re("?new_sqlite_classes"?\s*[=:])re");
  return R;
}
}  // namespace wrangler_re

struct Asset {
  std::string unit;
  std::string folder;
  uint64_t file = 0;
  Place at;
};

// `kind` and `tech` are views and must point at text that outlives the list; `wrangler` gives them
// string literals.
struct Binding {
  std::string unit;
  std::string key;
  std::string name;
  std::string_view kind;
  std::string_view tech;
  uint64_t repo = 0;
  Place at;
};

Place place(uint64_t file, const LineIndex& lines, size_t offset) {
  auto [line, column] = lines.chars(offset);
  return Place{file, line, column};
}

// The table header governing each offset of a TOML text, found walking forward once: the last
// non-empty trimmed line beginning with '[' at or before the offset's line.
class TomlHeaders {
 public:
  explicit TomlHeaders(std::string_view text) : text_(text) {}
  // Offsets must not decrease from call to call, as the walk never goes back. With
  // `[[d1_databases]]` on the first line (16 bytes) and `database_name = "app"` on the second,
  // offset 34 reads the lines starting at 0 and 17 and returns `[[d1_databases]]`.
  std::string_view at(size_t offset) {
    while (next_ <= text_.size()) {
      size_t lf = text_.find('\n', next_);
      size_t end = lf == std::string_view::npos ? text_.size() : lf;
      if (next_ > offset) break;
      std::string_view line = unicode::trim(text_.substr(next_, end - next_));
      if (!line.empty() && line.front() == '[') header_ = line;
      // On a last line without a line feed this steps past the text's size, which ends the loop.
      next_ = end + 1;
    }
    return header_;
  }

 private:
  std::string_view text_;
  size_t next_ = 0;
  std::string_view header_;
};

// Brace and bracket depths of a JSON text up to each offset, outside strings and line comments,
// scanned forward once.
class JsonDepths {
 public:
  explicit JsonDepths(std::string_view text) : text_(text) {}
  // Needs ascending offsets too, since the depths are carried over from the previous call.
  bool in_array_item(size_t offset) {
    while (pos_ < offset && pos_ < text_.size()) {
      char c = text_[pos_];
      // Strings are tested before comments, so the `//` of a URL value does not start a comment
      // and a brace inside quotes is not counted.
      if (in_string_) {
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          in_string_ = false;
        }
      } else if (in_comment_) {
        if (c == '\n') in_comment_ = false;
      } else if (c == '"') {
        in_string_ = true;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        in_comment_ = true;
        ++pos_;
      } else if (c == '{') {
        ++braces_;
      } else if (c == '}') {
        --braces_;
      } else if (c == '[') {
        ++brackets_;
      } else if (c == ']') {
        --brackets_;
      }
      ++pos_;
    }
    // Two braces and one bracket mean an object in an array of the top-level object, as in
    // `{"r2_buckets": [{"bucket_name": "logs"`. The same array under `"env": {"production": {`
    // gives four braces and is refused.
    return braces_ == 2 && brackets_ == 1;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  bool in_comment_ = false;
  long braces_ = 0;
  long brackets_ = 0;
};

}  // namespace

bool wrangler_reads(const Source& s) {
  std::string_view name = file_name(s.path);
  return name == "wrangler.toml" || name == "wrangler.json" || name == "wrangler.jsonc";
}

// Works in two phases: every configuration file is read into `assets` and `bindings`, then the
// links are made, assets first.
void wrangler(Ctx& ctx) {
  std::vector<Asset> assets;
  std::vector<Binding> bindings;
  for (uint64_t i = 0; i < ctx.sources.size(); ++i) {
    const Source& s = ctx.sources[i];
    std::string_view name = file_name(s.path);
    if (!wrangler_reads(s)) continue;
    const UnitInfo* owner = ctx.owner(s.repo, s.path);
    if (!owner) continue;
    std::string_view folder = parent_dir(s.path);
    const LineIndex lines(s.text);

    for (const Match& m : wrangler_re::ASSETS().find_all(s.text)) {
      auto joined = normalize(folder, m.group(2));
      if (!joined) continue;
      assets.push_back(Asset{owner->id, *joined, i, place(i, lines, m.span(2).first)});
    }
    bool toml = name.ends_with(".toml");
    if (auto m = wrangler_re::AI_BINDING().find(s.text)) {
      bindings.push_back(Binding{owner->id, "ai:Workers AI", "Workers AI", "ai", "Cloudflare Workers AI", s.repo,
                                 place(i, lines, m->start())});
    }
    if (auto m = wrangler_re::DO_SQLITE().find(s.text)) {
      std::string_view id = owner->id;
      size_t colon = id.rfind(':');
      // An id ending in `:api` gives the key `database:durable-objects:api`, and an id without a
      // colon is used whole. The key thus varies with the unit while the displayed name stays
      // fixed.
      std::string_view tail = colon == std::string_view::npos ? id : id.substr(colon + 1);
      bindings.push_back(Binding{owner->id, fmt::format("database:durable-objects:{}", tail),
                                 "Durable Objects (SQLite)", "database", "Cloudflare Durable Objects", s.repo,
                                 place(i, lines, m->start())});
    }
    // Both scanners keep a position in this file's text, so each file needs its own pair.
    TomlHeaders headers(s.text);
    JsonDepths depths(s.text);
    for (const Match& m : wrangler_re::BINDING().find_all(s.text)) {
      size_t value = m.span(2).first;
      bool kept = false;
      if (toml) {
        std::string_view header = headers.at(value);
        // The comparison is with the whole header, so `[[env.production.d1_databases]]` is not
        // kept.
        kept = header == "[[d1_databases]]" || header == "[[r2_buckets]]";
      } else {
        kept = depths.in_array_item(value);
      }
      if (!kept) continue;
      std::string v(m.group(2));
      if (m.group(1) == "database_name") {
        bindings.push_back(Binding{owner->id, fmt::format("database:{}", v), v, "database", "Cloudflare D1", s.repo,
                                   place(i, lines, value)});
      } else {
        bindings.push_back(Binding{owner->id, fmt::format("storage:{}", v), v, "storage", "Cloudflare R2", s.repo,
                                   place(i, lines, value)});
      }
    }
  }

  for (const Asset& a : assets) {
    const Source& s = ctx.sources[a.file];
    // Ownership is asked for a file path, so an `index.html` inside the folder stands for it. No
    // owner, or the worker's own unit, gives no link.
    const UnitInfo* served = ctx.owner(s.repo, fmt::format("{}/index.html", a.folder));
    if (!served || served->id == a.unit) continue;
    Attrs attrs;
    attrs["tools"] = nlohmann::json::array({"Cloudflare Workers"});
    attrs["via"] = fmt::format("assets {}", a.folder);
    attrs["served_by"] = a.unit;
    // The link starts from the configuration file, not from the worker, which appears only in
    // `served_by`.
    ctx.link(EdgeType::deploys, file_id(s.repo_name, s.path), served->id, "cloudflare.wrangler-assets@1",
             Confidence::haute, a.at, std::move(attrs));
  }

  for (const Binding& b : bindings) {
    std::string id = ctx.resource(b.repo, b.key, b.kind);
    // `at` throws on an unknown key, so `ctx.resource` has to come first. Two workers binding the
    // bucket `logs` write the same name and tech here.
    Node& node = ctx.resources.at(id);
    node.name = b.name;
    node.attrs["tech"] = std::string(b.tech);
    ctx.link(EdgeType::uses, b.unit, id, "cloudflare.wrangler-binding@1", Confidence::haute, b.at, {});
  }
}

}  // namespace tiravelon::services
