// Compose applications: what each service runs, and the services that name each other in their
// environment values.
#include <map>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/services/hosts.hpp"
#include "discover/services/images.hpp"
#include "discover/services/stages.hpp"

namespace tiravelon::services {

namespace {

constexpr std::string_view RULE = "compose.env-host@1";

struct EnvEntry {
  std::string service;
  std::string key;
  std::string value;
  uint32_t line = 1;
  uint32_t column = 1;
};

// What a service with a build context runs: the unit a Dockerfile's entry line starts when
// there is exactly one, else the unit whose folder holds the Dockerfile when that is not the
// context's own unit, else the unit of the context folder, else the service as an image.
Runs built(const Ctx& ctx, const Source& file, std::string_view service, std::string_view context,
           const yaml::Yaml* build) {
  Runs outside{Runs::Image{std::string(service), std::string(service)}};
  auto resolved = normalize(parent_dir(file.path), context);
  if (!resolved) return outside;
  std::string dir = *resolved;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  std::string dockerfile = "Dockerfile";
  if (nonempty_map(build)) {
    if (const yaml::Yaml::Scalar* d = scalar_of(build->get("dockerfile"))) dockerfile = d->text;
  }
  std::string path = dir.empty() ? dockerfile : dir + "/" + dockerfile;
  const UnitInfo* context_unit = ctx.lookups().at(file.repo, dir);
  if (auto at = ctx.paths().find(file.repo, path)) {
    ctx.read(*at);
    auto units = entrypoint_unit(ctx.lookups(), file.repo, ctx.sources[*at].text, dir, context_unit);
    if (units.size() == 1) return Runs{Runs::Unit{*units.begin(), Confidence::moyenne}};
    // A build from a wide context (often the repository root) with a Dockerfile that lives in a
    // unit's folder runs that unit: the Dockerfile is written for it, even when its entry line
    // names a program without a path, such as a .NET assembly.
    const UnitInfo* owner = ctx.owner(file.repo, path);
    if (owner && (!context_unit || owner->id != context_unit->id)) {
      return Runs{Runs::Unit{owner->id, Confidence::moyenne}};
    }
  }
  if (context_unit) return Runs{Runs::Unit{context_unit->id, Confidence::haute}};
  return outside;
}

void read_environment(const yaml::Yaml* env, const std::string& service, std::vector<EnvEntry>& out) {
  if (!env) return;
  if (const yaml::Yaml::Map* m = env->as_map()) {
    for (const auto& [key, value] : m->entries) {
      if (const yaml::Yaml::Scalar* s = value.as_scalar()) out.push_back({service, key, s->text, s->line, s->column});
    }
  } else if (const yaml::Yaml::Seq* seq = env->as_seq()) {
    for (const yaml::Yaml& item : seq->items) {
      const yaml::Yaml::Scalar* s = item.as_scalar();
      if (!s) continue;
      size_t eq = s->text.find('=');
      if (eq == std::string::npos) continue;
      out.push_back({service, s->text.substr(0, eq), s->text.substr(eq + 1), s->line,
                     s->column + chars_before(s->text, eq) + 1});
    }
  }
}

}  // namespace

std::set<std::string> entrypoint_unit(const Units& units, uint64_t repo, std::string_view dockerfile,
                                      std::string_view context_dir, const UnitInfo* context_unit) {
  static const Regex CMD(R"((?m)^\s*(?:CMD|ENTRYPOINT)\s+(.+)$)");
  std::set<std::string> out;
  for (const Match& m : CMD.find_all(dockerfile)) {
    std::string_view line = m.group(1);
    size_t pos = 0;
    std::string token;
    auto flush = [&] {
      std::string_view t = token;
      while (!t.empty() && (t.front() == '"' || t.front() == '\'')) t.remove_prefix(1);
      while (!t.empty() && (t.back() == '"' || t.back() == '\'')) t.remove_suffix(1);
      while (t.starts_with("./")) t.remove_prefix(2);
      if (!t.empty() && t.find('/') != std::string_view::npos && t.front() != '/' && t.front() != '-') {
        std::string path = context_dir.empty() ? std::string(t) : std::string(context_dir) + "/" + std::string(t);
        const UnitInfo* owner = units.owner(repo, path);
        if (owner && (!context_unit || owner->id != context_unit->id)) out.insert(owner->id);
      }
      token.clear();
    };
    while (pos < line.size()) {
      size_t at = pos;
      char32_t c = unicode::decode(line, pos);
      if (unicode::is_white_space(c) || c == ',' || c == '[' || c == ']') {
        flush();
      } else {
        token.append(line.substr(at, pos - at));
      }
    }
    flush();
  }
  return out;
}

void compose(Ctx& ctx, uint64_t file, const ImageIndex& index) {
  const Source& f = ctx.sources[file];
  std::map<std::string, Runs> runs;
  std::vector<EnvEntry> env;
  for (const yaml::Yaml& doc : yaml::parse(f.text)) {
    if (!doc.as_map()) continue;
    const yaml::Yaml::Map* services = nonempty_map(doc.get("services"));
    if (!services) continue;
    for (const auto& [name, body] : services->entries) {
      if (!nonempty_map(&body)) continue;
      const yaml::Yaml* build = body.get("build");
      std::optional<std::string_view> context;
      if (const yaml::Yaml::Scalar* s = scalar_of(build)) {
        context = s->text;
      } else if (nonempty_map(build)) {
        if (const yaml::Yaml::Scalar* c = scalar_of(build->get("context"))) context = c->text;
      }
      const yaml::Yaml::Scalar* image = scalar_of(body.get("image"));
      std::string lowered = ascii_lower(name);
      if (context) {
        runs.insert_or_assign(lowered, built(ctx, f, name, *context, build));
      } else if (image) {
        runs.insert_or_assign(lowered, runs_image(ctx.lookups(), index, f.repo, image->text));
      } else {
        continue;
      }
      read_environment(body.get("environment"), lowered, env);
    }
  }

  for (const EnvEntry& e : env) {
    for (const auto& [host, offset] : hosts(e.value)) {
      if (host == e.service) continue;
      auto from = runs.find(e.service);
      auto to = runs.find(host);
      if (from == runs.end() || to == runs.end()) continue;
      Place at{file, e.line, e.column + chars_before(e.value, offset)};
      connect(ctx, f.repo, from->second, to->second, RULE, e.key, host, at);
    }
  }
}

}  // namespace tiravelon::services
