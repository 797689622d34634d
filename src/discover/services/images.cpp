// Which unit an image runs: the builds of the scan first, then the folders that hold a Dockerfile,
// then a folder name alone.
#include "discover/services/images.hpp"

#include <vector>

#include "core/text.hpp"

namespace tiravelon::services {

namespace {

// Both fields take the bare name, so `connect` derives kind and engine from text without registry
// or tag.
Runs image_answer(const std::string& base) { return Runs{Runs::Image{base, base}}; }

}  // namespace

// The order of the cuts matters, since digest, registry port and tag all use ':'.
// "localhost:5000/shop/API:1.2@sha256:ab" loses the digest, then the folders, then the tag, and
// ends as "api"; cutting at the colon first would leave "localhost".
std::string image_base(std::string_view image) {
  std::string_view s = image.substr(0, image.find('@'));
  s = file_name(s);
  s = s.substr(0, s.find(':'));
  return ascii_lower(s);
}

void image_index(ImageIndex& index, const Units& units, const Source& file, std::string_view image,
                 std::string_view context) {
  auto resolved = normalize(parent_dir(file.path), context);
  if (!resolved) return;
  // A unit sitting exactly at the context folder wins over one that merely owns the path.
  const UnitInfo* unit = units.at(file.repo, *resolved);
  if (!unit) unit = units.owner(file.repo, *resolved + "/");
  if (!unit) return;
  // The repository is part of the key, so equal image names in two repositories do not replace
  // each other.
  index[{file.repo, image_base(image)}] = unit->id;
}

void fill_image_index(ImageIndex& index, std::span<const Source> sources, const Units& units) {
  for (const Source& s : sources) {
    std::string_view name = file_name(s.path);
    if (name == "skaffold.yaml" || name == "skaffold.yml") {
      for (const yaml::Yaml& doc : yaml::parse(s.text)) {
        if (!doc.as_map()) continue;
        const yaml::Yaml* build = doc.get("build");
        const yaml::Yaml::Seq* artifacts = nonempty_seq(step(build, "artifacts"));
        if (!artifacts) continue;
        for (const yaml::Yaml& item : artifacts->items) {
          if (!nonempty_map(&item)) continue;
          const yaml::Yaml::Scalar* image = scalar_of(item.get("image"));
          const yaml::Yaml::Scalar* context = scalar_of(item.get("context"));
          // An artifact lacking either value is skipped; no default context is assumed.
          if (image && context) image_index(index, units, s, image->text, context->text);
        }
      }
    } else if (name.starts_with("docker-compose") || name.starts_with("compose.")) {
      for (const yaml::Yaml& doc : yaml::parse(s.text)) {
        if (!doc.as_map()) continue;
        const yaml::Yaml::Map* services = nonempty_map(doc.get("services"));
        if (!services) continue;
        for (const auto& [service, body] : services->entries) {
          if (!nonempty_map(&body)) continue;
          const yaml::Yaml* build = body.get("build");
          std::optional<std::string_view> context;
          // A build is either the context itself or a map holding it. A service without a build
          // only pulls its image and adds nothing to the index.
          if (const yaml::Yaml::Scalar* sc = scalar_of(build)) {
            context = sc->text;
          } else if (nonempty_map(build)) {
            const yaml::Yaml::Scalar* c = scalar_of(build->get("context"));
            if (!c) continue;
            context = c->text;
          } else {
            continue;
          }
          const yaml::Yaml::Scalar* image = scalar_of(body.get("image"));
          // Without an image name the service key takes its place: service "api" built from
          // "./src/api" is indexed as "api".
          image_index(index, units, s, image ? std::string_view(image->text) : std::string_view(service), *context);
        }
      }
    }
  }
}

// Three sources of decreasing certainty are tried in turn: an indexed build gives haute, a
// Dockerfile match moyenne, a folder name basse.
Runs runs_image(const Units& units, const ImageIndex& index, uint64_t repo, std::string_view image) {
  std::string base = image_base(image);
  if (auto it = index.find({repo, base}); it != index.end()) {
    return Runs{Runs::Unit{it->second, Confidence::haute}};
  }
  // One repository's units, then every repository's: exactly one match settles it, several
  // leave the image as it is.
  std::span<const UnitInfo* const> matches = units.dockerfile_matches(base);
  // The second pass runs only if the repository has no match at all. One match at home wins over
  // several elsewhere, while two at home end the search without looking further.
  for (bool same_repo : {true, false}) {
    const UnitInfo* found = nullptr;
    size_t count = 0;
    for (const UnitInfo* u : matches) {
      if (same_repo && u->repo != repo) continue;
      if (++count == 1) found = u;
    }
    if (count == 1) return Runs{Runs::Unit{found->id, Confidence::moyenne}};
    if (count > 1) return image_answer(base);
  }
  // Reached only when no Dockerfile matched anywhere; here too, several candidates leave the image
  // unresolved.
  std::span<const UnitInfo* const> named = units.in_folder_named(base);
  if (named.size() == 1) return Runs{Runs::Unit{named.front()->id, Confidence::basse}};
  return image_answer(base);
}

}  // namespace tiravelon::services
