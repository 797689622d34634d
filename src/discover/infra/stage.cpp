// The infrastructure stage: one reader per file, chosen from its name and path, all feeding one
// accumulator that is flushed into the context after the last file.
#include <algorithm>
#include <map>

#include "core/ids.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/infra/infra.hpp"
#include "discover/languages.hpp"
#include "discover/services/images.hpp"

namespace tiravelon::infra {

namespace {

using services::Source;
using services::UnitInfo;
using yaml::Yaml;

// Options before the image are skipped and a stage name after it is not captured: "FROM
// --platform=linux/amd64 node:20 AS build" gives "node:20" in group 1.
const Regex& from_re() {
  static const Regex re(R"((?im)^[ \t]*FROM[ \t]+(?:--\S+[ \t]+)*(\S+))");
  return re;
}

// Group 1 is the program name without its extension: ENTRYPOINT ["dotnet", "Shop.Api.dll"] gives
// "Shop.Api", which can be compared with project names.
const Regex& dll_re() {
  static const Regex re(R"((?im)^[ \t]*(?:ENTRYPOINT|CMD)\b.*?["\x20\t/]([A-Za-z0-9_.\-]+)\.dll\b)");
  return re;
}

// The trailing class takes a carriage return too, so a CRLF line gives the image alone.
const Regex& image_line_re() {
  // Works on raw lines because a chart template need not be valid YAML until it is rendered. The
  // optional dash covers a list item that starts with its image.
  static const Regex re(R"((?m)^[ \t]*(?:-[ \t]*)?image:[ \t]*(\S.*?)[ \t\r]*$)");
  return re;
}

const Regex& template_expr_re() {
  // Group 1 leaves out the trim dashes and outer spaces: "{{- .Values.tag | quote -}}" gives
  // ".Values.tag | quote".
  static const Regex re(R"(\{\{-?\s*(.*?)\s*-?\}\})");
  return re;
}

Place place_at(uint64_t file, const LineIndex& lines, size_t offset) {
  auto [line, col] = lines.bytes(offset);
  return Place{.source = file, .line = line, .column = col};
}

Place place_of(uint64_t file, const Yaml::Scalar& s) { return Place{.source = file, .line = s.line, .column = s.column}; }

std::string_view trim_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The program started by the container is the first clue and the folder the second, so a
// Dockerfile adds at most one finding. The first needs exactly one unit with that project name;
// otherwise the folder decides.
void dockerfile(Ctx& ctx, Pending& pending, uint64_t i) {
  const Source& src = ctx.sources[i];
  std::string_view t = src.text;
  const LineIndex lines(t);
  std::string node = file_id(src.repo_name, src.path);

  std::string_view base;
  Place base_at{.source = i, .line = 1, .column = 1};
  std::vector<Match> froms = from_re().find_all(t);
  if (!froms.empty()) {
    // The last FROM counts, because in a multi-stage build it begins the final image.
    base = froms.back().group(1);
    base_at = place_at(i, lines, froms.back().span(1).first);
  }

  if (auto dll = dll_re().find(t)) {
    std::string_view program = dll->group(1);
    auto units = ctx.lookups().with_project(src.repo, program);
    if (units.size() == 1) {
      pending.add(node, units.front()->id, "docker.dockerfile@1", Confidence::haute, place_at(i, lines, dll->span(1).first),
                  "docker", "build", std::string(program) + ".dll");
      return;
    }
  }

  const UnitInfo* owner = ctx.owner(src.repo, src.path);
  // The owner must sit in the Dockerfile's own folder: one in "services/api/docker" is not linked
  // to a unit at "services/api".
  if (!owner || parent_dir(src.path) != owner->dir) return;
  pending.add(node, owner->id, "docker.dockerfile@1", Confidence::haute, base_at, "docker", "build", base);
}

// The scalar at the end of `path` (dot-separated keys) in the first document that has one.
std::optional<std::string_view> values_lookup(const std::vector<Yaml>& docs, std::string_view path) {
  std::vector<std::string_view> keys = split(path, '.');
  for (const Yaml& doc : docs) {
    const Yaml* at = &doc;
    for (std::string_view k : keys) {
      at = at->get(k);
      if (!at) break;
    }
    // A path that ends on a map or a list does not count, and the search goes on in the next
    // document.
    if (at && at->as_scalar()) return std::string_view(at->as_scalar()->text);
  }
  return std::nullopt;
}

// The value of one template expression, or nothing when it cannot be worked out.
std::optional<std::string> expression_value(const std::vector<Yaml>& values, std::string_view expr) {
  std::vector<std::string_view> pieces = split(expr, '|');
  std::string_view head = unicode::trim(pieces.front());
  std::optional<std::string> value;
  for (std::string_view prefix : {"$.Values.", ".Values."}) {
    if (head.starts_with(prefix)) {
      if (auto v = values_lookup(values, head.substr(prefix.size()))) value = std::string(*v);
      break;
    }
  }
  // Chart fields are not looked up; they count as known but empty, so "api:{{ .Chart.AppVersion
  // }}" becomes "api:" instead of unresolved.
  if (head.starts_with(".Chart.") || head.starts_with("$.Chart.")) value = std::string();
  // A non-empty value wins over any default. An empty or missing one goes on to the filters, where
  // only "default" is looked at and others, such as "quote", are passed over.
  if (value && !value->empty()) return value;
  for (size_t p = 1; p < pieces.size(); ++p) {
    std::string_view piece = unicode::trim(pieces[p]);
    if (!piece.starts_with("default ")) continue;
    std::string_view arg = trim_char(unicode::trim(piece.substr(8)), '"');
    if (arg.empty()) return std::string();
    // A default that is itself a reference is not followed; a later "default" filter may still
    // supply a literal.
    if (arg.front() == '.' || arg.front() == '$') continue;
    return std::string(arg);
  }
  return value;
}

// The parsed values of each chart root already met in this run.
using ValuesCache = std::map<std::pair<uint64_t, std::string>, std::vector<Yaml>>;

// Finds the chart, loads its values once, then fills in each image line and asks which unit runs
// the result. A template outside any chart adds nothing.
void helm_template(Ctx& ctx, Pending& pending, uint64_t i, const ImageIndex& index, const PathIndex& paths,
                   ValuesCache& cache) {
  const Source& src = ctx.sources[i];
  std::string_view t = src.text;

  // The nearest Chart.yaml at or above the template's folder is the chart's root.
  std::optional<std::string> root;
  std::string dir(parent_dir(src.path));
  while (true) {
    std::string chart = dir.empty() ? std::string("Chart.yaml") : dir + "/Chart.yaml";
    if (paths.find(src.repo, chart)) {
      root = dir;
      break;
    }
    // Checked after the lookup, so that a Chart.yaml in the repository's root folder is still
    // tried before the walk ends.
    if (dir.empty()) break;
    dir = std::string(parent_dir(dir));
  }
  if (!root) return;

  auto cached = cache.find({src.repo, *root});
  if (cached == cache.end()) {
    std::vector<Yaml> docs;
    std::string values = root->empty() ? std::string("values.yaml") : *root + "/values.yaml";
    if (auto v = paths.find(src.repo, values)) {
      ctx.read(*v);
      docs = yaml::parse(ctx.sources[*v].text);
    }
    // A chart without values.yaml is stored too, with an empty list, so its other templates do not
    // search again. The key includes the repository because two repositories can have charts at
    // the same path.
    cached = cache.emplace(std::pair{src.repo, *root}, std::move(docs)).first;
  }
  const std::vector<Yaml>& values = cached->second;

  std::string node = file_id(src.repo_name, src.path);
  const LineIndex lines(t);
  for (const Match& m : image_line_re().find_all(t)) {
    std::string_view raw = m.group(1);
    Place at = place_at(i, lines, m.span(1).first);

    std::string rendered;
    bool given_up = false;
    // Marks how much of `raw` has been used, so the literal text between expressions is kept. With
    // repository "shop/api" and no tag, {{ .Values.repository }}:{{ .Values.tag | default "1.0" }}
    // renders as shop/api:1.0.
    size_t copied = 0;
    for (const Match& e : template_expr_re().find_all(raw)) {
      rendered += raw.substr(copied, e.start() - copied);
      copied = e.end();
      auto v = expression_value(values, e.group(1));
      if (!v) {
        given_up = true;
        break;
      }
      rendered += *v;
    }
    if (given_up) {
      // Only this image is reported as unresolved; the other image lines of the template are still
      // read.
      ctx.unresolved.push_back(services::UnresolvedRecord{.kind = "helm-image", .detail = std::string(raw), .evidence = at});
      continue;
    }
    rendered += raw.substr(copied);

    // Quotes are stripped after filling in, since they can come from the template line as well as
    // from a value.
    std::string_view image = trim_char(trim_char(unicode::trim(rendered), '"'), '\'');
    if (image.empty()) continue;
    services::Runs runs = services::runs_image(ctx.lookups(), index, src.repo, image);
    if (const services::Runs::Unit* u = runs.unit()) {
      // The link carries the template text as written, not the rendered image, and takes its
      // confidence from the image match instead of a fixed one.
      pending.add(node, u->id, "helm.image@1", u->confidence, at, "helm", "deploy", raw);
    }
  }
}

void compose_builds(Ctx& ctx, Pending& pending, uint64_t i) {
  const Source& src = ctx.sources[i];
  std::string node = file_id(src.repo_name, src.path);
  for (const Yaml& doc : yaml::parse(src.text)) {
    if (!doc.as_map()) continue;
    const Yaml* services_node = doc.get("services");
    const Yaml::Map* services = services_node ? services_node->as_map() : nullptr;
    if (!services) continue;
    for (const auto& [name, service] : services->entries) {
      if (!service.as_map()) continue;
      const Yaml* build = service.get("build");
      if (!build) continue;
      // Both forms are read: "build: ./api" names the context directly, "build: {context: ./api}"
      // holds it in a map. A map without a scalar context gives no link.
      const Yaml::Scalar* context = build->as_scalar();
      if (!context && build->as_map()) {
        const Yaml* c = build->get("context");
        context = c ? c->as_scalar() : nullptr;
      }
      if (!context) continue;
      if (auto unit = context_unit(ctx, i, context->text)) {
        pending.add(node, std::move(*unit), "compose.build@1", Confidence::haute, place_of(i, *context),
                    "docker-compose", "build", context->text);
      }
    }
  }
}

void skaffold(Ctx& ctx, Pending& pending, uint64_t i) {
  const Source& src = ctx.sources[i];
  std::string node = file_id(src.repo_name, src.path);
  for (const Yaml& doc : yaml::parse(src.text)) {
    if (!doc.as_map()) continue;
    const Yaml* build = doc.get("build");
    if (!build || !build->as_map()) continue;
    const Yaml* artifacts_node = build->get("artifacts");
    const Yaml::Seq* artifacts = artifacts_node ? artifacts_node->as_seq() : nullptr;
    if (!artifacts) continue;
    for (const Yaml& artifact : artifacts->items) {
      if (!artifact.as_map()) continue;
      const Yaml* c = artifact.get("context");
      const Yaml::Scalar* context = c ? c->as_scalar() : nullptr;
      // An artifact that names no context is skipped; no default folder is assumed.
      if (!context) continue;
      if (auto unit = context_unit(ctx, i, context->text)) {
        pending.add(node, std::move(*unit), "skaffold.artifact@1", Confidence::haute, place_of(i, *context),
                    "skaffold", "build", context->text);
      }
    }
  }
}

// Folder prefixes are compared with the path as written, file names in lower case. The name tests
// hold in any folder, so "ci/Azure-Pipelines-release.yml" is a CI file too.
bool is_ci_file(std::string_view path, std::string_view lower_name) {
  for (std::string_view prefix : {".github/workflows/", ".gitlab/ci/", ".azure-pipelines/", ".azuredevops/"}) {
    if (path.starts_with(prefix)) return true;
  }
  return lower_name == ".gitlab-ci.yml" || lower_name.starts_with("azure-pipelines");
}

}  // namespace

// The order of the tests matters: the first that fits decides, and everything after the extension
// check is YAML.
Reader reader_of(const Source& src) {
  std::string lower = ascii_lower(file_name(src.path));
  if (discover::languages::language_of(src.path) == "dockerfile" || lower.ends_with(".dockerfile")) {
    return Reader::dockerfile;
  }
  if (lower.ends_with(".tf")) return Reader::terraform;
  if (!lower.ends_with(".yaml") && !lower.ends_with(".yml")) return Reader::none;
  // CI files and chart templates must be recognised before the "{{" test below, because both may
  // contain it, as in "${{ matrix.os }}", and would otherwise get no reader.
  if (is_ci_file(src.path, lower)) return Reader::pipeline;
  if (src.path.find("/templates/") != std::string_view::npos || src.path.starts_with("templates/")) return Reader::helm;
  // Some other template language: not readable as YAML.
  if (src.text.find("{{") != std::string_view::npos) return Reader::none;
  if (lower.starts_with("docker-compose") || lower.starts_with("compose.")) return Reader::compose;
  if (lower == "skaffold.yml" || lower == "skaffold.yaml") return Reader::skaffold;
  return Reader::none;
}

void extract(Ctx& ctx, const ImageIndex& index) {
  Pending pending;
  ValuesCache values;
  // The position in ctx.sources serves as the source id that readers put into evidence places,
  // hence the loop by index.
  for (uint64_t i = 0; i < ctx.sources.size(); ++i) {
    switch (reader_of(ctx.sources[i])) {
      case Reader::none: break;
      case Reader::dockerfile: dockerfile(ctx, pending, i); break;
      case Reader::terraform: terraform(ctx, pending, i, index); break;
      case Reader::pipeline: pipeline(ctx, pending, i, ctx.paths()); break;
      // The one cache is handed to each template of the run, so a chart's values are parsed for
      // its first template only.
      case Reader::helm: helm_template(ctx, pending, i, index, ctx.paths(), values); break;
      case Reader::compose: compose_builds(ctx, pending, i); break;
      case Reader::skaffold: skaffold(ctx, pending, i); break;
    }
  }
  std::move(pending).flush(ctx);
}

}  // namespace tiravelon::infra
