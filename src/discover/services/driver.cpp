// The service extraction: one context, the stages in a fixed order by groups, and the finish that
// keeps only the resource nodes some link reaches. A rescan that keeps its shares gives each group
// back what it made last time when every input it reads is the same.
#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "core/text.hpp"
#include "discover/devproxy/devproxy.hpp"
#include "discover/infra/infra.hpp"
#include "discover/memo.hpp"
#include "discover/services/images.hpp"
#include "discover/services/stages.hpp"

namespace tiravelon::services {

bool is_compose_file(const Source& s) {
  std::string name = ascii_lower(file_name(s.path));
  if (!name.ends_with(".yaml") && !name.ends_with(".yml")) return false;
  if (s.text.find("{{") != std::string_view::npos) return false;
  return name.starts_with("docker-compose") || name.starts_with("compose.");
}

namespace {

using discover::KeyBuilder;
using discover::Memo;

// The groups, in the order they run. Each reads the sources its filter picks; a group that
// changes the resource nodes reads them too, as the groups before it left them.
enum Group : size_t { COMPOSE, KUBERNETES, SPRING, DOTNET, WRANGLER, DEV_PROXY, EVENTS, INFRA };
static_assert(INFRA + 1 == GROUPS);

constexpr std::string_view APP_HOST = "DistributedApplication.CreateBuilder";

bool is_app_host(const Source& s) {
  return ascii_lower(file_name(s.path)).ends_with(".cs") && s.text.find(APP_HOST) != std::string_view::npos;
}

bool compose_named(std::string_view name) { return name.starts_with("docker-compose") || name.starts_with("compose."); }

// What decides, of one file, which groups read it, and the ports a back end listens on there:
// its path and text alone.
struct Facts {
  uint32_t groups = 0;   // bit g: group g reads the file
  bool indexed = false;  // the image index reads it
  std::vector<std::pair<uint16_t, size_t>> ports;
};

Facts facts_of(const Source& s) {
  Facts f;
  auto pick = [&](Group g, bool reads) {
    if (reads) f.groups |= uint32_t{1} << g;
  };
  std::string_view name = file_name(s.path);
  f.indexed = compose_named(name) || name == "skaffold.yaml" || name == "skaffold.yml";
  pick(COMPOSE, compose_named(ascii_lower(name)) || is_app_host(s));
  pick(KUBERNETES, kubernetes_reads(s));
  pick(SPRING, spring_reads(s));
  pick(DOTNET, dotnet_config_reads(s));
  pick(WRANGLER, wrangler_reads(s));
  // The proxy rules come from development-server configurations; the ports a back end listens
  // on from any file, read here for the key and handed to the stage.
  f.ports = devproxy::listeners(s.path, s.text);
  pick(DEV_PROXY, devproxy::is_dev_config(s.path) || !f.ports.empty());
  pick(EVENTS, events_read(s));
  pick(INFRA, infra::reader_of(s) != infra::Reader::none);
  return f;
}

// The facts of one file, with the path and content digest they were read from.
struct FileFacts {
  std::string path;
  std::string hash;
  Facts facts;
};

// The facts of every source of an extraction that kept its shares, in source order, with the
// digest of every source's repository and path, in order: what a look-up by path finds.
struct FactsList {
  std::vector<std::shared_ptr<const FileFacts>> files;
  std::vector<uint64_t> repos;
  std::string paths;
};

std::string paths_digest(std::span<const Source> sources) {
  KeyBuilder k;
  k.number(sources.size());
  for (const Source& s : sources) k.number(s.repo).field(s.path);
  return k.finish();
}

// The facts of every source, those of a file unchanged since the last extraction that kept its
// shares (by path and hash) reused; only this extraction's files are kept. A rescan mostly sees
// the same files in the same order, so each is first looked for at its own place, and the others
// by path only when some file moved; when none moved, the paths digest is the last one too.
std::shared_ptr<const FactsList> all_facts(std::span<const Source> sources) {
  static Memo<FactsList> LAST;
  static const std::string KEY = "facts";
  const std::shared_ptr<const FactsList> last = LAST.find(KEY);
  std::unordered_map<std::string_view, size_t> by_path;  // made at the first file that moved
  bool moved = !last || last->files.size() != sources.size();
  auto reused = [&](size_t i, const Source& s) -> std::shared_ptr<const FileFacts> {
    if (!last) return nullptr;
    const auto& files = last->files;
    if (i < files.size() && files[i]->path == s.path) {
      moved = moved || last->repos[i] != s.repo;
      return files[i]->hash == s.hash ? files[i] : nullptr;
    }
    moved = true;
    if (by_path.empty()) {
      for (size_t k = 0; k < files.size(); ++k) by_path.emplace(files[k]->path, k);
    }
    auto it = by_path.find(s.path);
    if (it == by_path.end() || files[it->second]->hash != s.hash) return nullptr;
    return files[it->second];
  };
  auto out = std::make_shared<FactsList>();
  out->files.reserve(sources.size());
  out->repos.reserve(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    std::shared_ptr<const FileFacts> f = reused(i, s);
    if (!f) f = std::make_shared<const FileFacts>(FileFacts{std::string(s.path), std::string(s.hash), facts_of(s)});
    out->files.push_back(std::move(f));
    out->repos.push_back(s.repo);
  }
  out->paths = moved ? paths_digest(sources) : last->paths;
  LAST.keep(KEY, out);
  return out;
}

// What a kept group made, with the sources it found by path and read (their digest is checked
// again before the share is given back) and, for a group that changes them, the resource nodes
// as it left them.
struct Kept {
  std::shared_ptr<const Share> share;
  std::optional<std::map<std::string, Node>> resources;
  std::vector<uint64_t> reads;
  std::string reads_key;
};

void put_file(KeyBuilder& k, uint64_t i, const Source& s) {
  k.number(i).number(s.repo).field(s.repo_name).field(s.path).field(s.hash);
}

void put_attrs(KeyBuilder& k, const Attrs& attrs) {
  k.number(attrs.size());
  for (const auto& [name, value] : attrs) k.field(name).field(value.dump());
}

// The inputs of every group's key, each digested once per extraction.
class Inputs {
 public:
  Inputs(std::span<const Source> sources, std::span<const UnitInfo> units) : sources_(sources) {
    KeyBuilder u;
    u.number(units.size());
    for (const UnitInfo& unit : units) {
      u.field(unit.dir).field(unit.id).number(unit.repo).number(unit.dockerfile).number(unit.config_server);
      u.number(unit.projects.size());
      for (const std::string& p : unit.projects) u.field(p);
    }
    units_ = u.finish();
  }

  const std::string& units() const { return units_; }

  // The digest of every source's repository and path (see `FactsList`), set with the facts.
  const std::string& paths() const { return paths_; }
  void set_paths(std::string paths) { paths_ = std::move(paths); }

  std::string files(const std::vector<uint64_t>& picked) const {
    KeyBuilder k;
    k.number(picked.size());
    for (uint64_t i : picked) {
      if (i >= sources_.size()) return {};
      put_file(k, i, sources_[i]);
    }
    return k.finish();
  }

 private:
  std::span<const Source> sources_;
  std::string units_;
  std::string paths_;
};

std::string index_digest(const ImageIndex& index) {
  KeyBuilder k;
  k.number(index.size());
  for (const auto& [key, unit] : index) k.number(key.first).field(key.second).field(unit);
  return k.finish();
}

std::string resources_digest(const std::map<std::string, Node>& resources) {
  KeyBuilder k;
  k.number(resources.size());
  for (const auto& [id, node] : resources) {
    k.field(id).number(static_cast<uint64_t>(node.type)).field(node.name).field(node.parent.value_or("\x01"));
    put_attrs(k, node.attrs);
  }
  return k.finish();
}

std::string nodes_digest(const std::vector<Node>& nodes) {
  KeyBuilder k;
  k.number(nodes.size());
  for (const Node& n : nodes) k.field(n.id);
  return k.finish();
}

// Runs the groups one after another on one context, each from its memo when its key and the
// texts it read by path are those of the last run.
class Runner {
 public:
  // `inputs` is null when nothing is kept.
  Runner(Ctx& ctx, Inputs* inputs, const Convert& convert)
      : ctx_(ctx), inputs_(inputs), keep_(inputs != nullptr), convert_(convert) {}

  template <class Body>
  void group(Group g, const std::string& key, bool resources, Body&& body) {
    static std::array<Memo<Kept>, GROUPS> MEMOS;
    Memo<Kept>& memo = MEMOS[g];
    if (keep_) {
      if (auto kept = memo.find(key); kept && inputs_->files(kept->reads) == kept->reads_key) {
        if (kept->resources) ctx_.resources = *kept->resources;
        ctx_.nodes.insert(ctx_.nodes.end(), kept->share->nodes.begin(), kept->share->nodes.end());
        parts_.push_back(Part{.key = part_key(key, kept->reads_key), .share = kept->share, .own = nullptr});
        return;
      }
    }
    size_t nodes = ctx_.nodes.size();
    std::vector<uint64_t> reads;
    ctx_.reads = keep_ ? &reads : nullptr;
    body();
    ctx_.reads = nullptr;
    auto share = std::make_shared<Share>();
    share->links = std::exchange(ctx_.links, {});
    share->nodes.assign(ctx_.nodes.begin() + static_cast<std::ptrdiff_t>(nodes), ctx_.nodes.end());
    share->unresolved = std::exchange(ctx_.unresolved, {});
    share->routes = std::exchange(ctx_.routes, {});
    share->service_names = std::exchange(ctx_.service_names, {});
    for (const Link& l : share->links) {
      if (l.to.starts_with("resource:")) share->targets.push_back(l.to);
    }
    if (convert_) share->made = convert_(std::exchange(share->links, {}), std::exchange(share->unresolved, {}));
    if (!keep_) {
      parts_.push_back(Part{.key = {}, .share = share, .own = share});
      return;
    }
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    auto kept = std::make_shared<Kept>();
    kept->share = share;
    if (resources) kept->resources = ctx_.resources;
    kept->reads_key = inputs_->files(reads);
    kept->reads = std::move(reads);
    parts_.push_back(Part{.key = part_key(key, kept->reads_key), .share = share, .own = nullptr});
    memo.keep(key, std::move(kept));
  }

  std::vector<Part> take() { return std::move(parts_); }

 private:
  static std::string part_key(const std::string& key, const std::string& reads) {
    return KeyBuilder().field(key).field(reads).finish();
  }

  Ctx& ctx_;
  Inputs* inputs_;
  bool keep_;
  const Convert& convert_;
  std::vector<Part> parts_;
};

}  // namespace

Parts extract_parts(std::span<const Source> sources, std::span<const UnitInfo> units, bool keep,
                    std::string_view context, const Convert& convert) {
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  keep = keep && std::all_of(sources.begin(), sources.end(), [](const Source& s) { return !s.hash.empty(); });

  // The sources each group reads, picked once; only a scan that keeps its shares needs them.
  std::optional<Inputs> inputs;
  std::array<std::vector<uint64_t>, GROUPS> picked;
  std::vector<uint64_t> indexed;
  std::vector<std::vector<std::pair<uint16_t, size_t>>> ports;
  if (keep) {
    inputs.emplace(sources, units);
    ports.resize(sources.size());
    const std::shared_ptr<const FactsList> facts = all_facts(sources);
    inputs->set_paths(facts->paths);
    for (uint64_t i = 0; i < sources.size(); ++i) {
      const Facts& f = facts->files[i]->facts;
      if (f.indexed) indexed.push_back(i);
      for (size_t g = 0; g < GROUPS; ++g) {
        if (f.groups & (uint32_t{1} << g)) picked[g].push_back(i);
      }
      ports[i] = f.ports;
    }
  }
  auto key = [&](Group g, std::initializer_list<std::string_view> more) {
    KeyBuilder k;
    k.number(g).field(context).field(inputs->units()).field(inputs->files(picked[g]));
    for (std::string_view m : more) k.field(m);
    return k.finish();
  };

  // Images built from scanned folders must be known before any workload is read.
  auto index = std::make_shared<ImageIndex>();
  if (!sources.empty()) {
    static Memo<ImageIndex> INDEX;
    std::string index_key;
    if (keep) index_key = KeyBuilder().field(inputs->units()).field(inputs->files(indexed)).finish();
    if (auto kept = keep ? INDEX.find(index_key) : nullptr) {
      *index = *kept;
    } else {
      fill_image_index(*index, sources, ctx.lookups());
      if (keep) INDEX.keep(index_key, index);
    }
  }
  const std::string indexed_images = keep ? index_digest(*index) : std::string();
  auto resources = [&] { return keep ? resources_digest(ctx.resources) : std::string(); };

  Runner run(ctx, inputs ? &*inputs : nullptr, convert);
  auto keyed = [&](Group g, std::initializer_list<std::string_view> more) { return keep ? key(g, more) : std::string(); };

  // Compose files, in source order. .NET application hosts (".cs" files creating a distributed
  // application) are read in this same pass, between them.
  run.group(COMPOSE, keyed(COMPOSE, {indexed_images, resources(), keep ? inputs->paths() : ""}), true, [&] {
    for (uint64_t i = 0; i < sources.size(); ++i) {
      const Source& s = sources[i];
      if (is_compose_file(s)) {
        compose(ctx, i, *index);
      } else if (ascii_lower(file_name(s.path)).ends_with(".cs") && s.text.find(APP_HOST) != std::string_view::npos) {
        aspire(ctx, i);
      }
    }
  });
  run.group(KUBERNETES, keyed(KUBERNETES, {indexed_images, resources()}), true, [&] { kubernetes(ctx, *index); });
  run.group(SPRING, keyed(SPRING, {indexed_images}), false, [&] { spring(ctx, *index); });
  run.group(DOTNET, keyed(DOTNET, {resources(), keep ? inputs->paths() : ""}), true, [&] { dotnet_config(ctx); });
  run.group(WRANGLER, keyed(WRANGLER, {resources()}), true, [&] { wrangler(ctx); });
  run.group(DEV_PROXY, keyed(DEV_PROXY, {keep ? inputs->paths() : ""}), false, [&] {
    if (keep) ctx.ports = &ports;
    dev_proxy(ctx);
    ctx.ports = nullptr;
  });
  run.group(EVENTS, keyed(EVENTS, {}), false, [&] { events(ctx); });
  // Infrastructure last: container files, charts, compose builds, skaffold, CI pipelines, Terraform.
  run.group(INFRA, keyed(INFRA, {indexed_images, keep ? inputs->paths() : "", keep ? nodes_digest(ctx.nodes) : ""}),
            false, [&] { infra::extract(ctx, *index); });

  Parts out{.parts = run.take(), .resources = {}};
  // Finish: a resource node stays only when some link reaches it.
  std::set<std::string_view> targets;
  for (const Part& p : out.parts) targets.insert(p.share->targets.begin(), p.share->targets.end());
  for (auto& [id, node] : ctx.resources) {
    if (targets.contains(id)) out.resources.push_back(std::move(node));
  }
  return out;
}

Extracted extract(std::span<const Source> sources, std::span<const UnitInfo> units) {
  Parts parts = extract_parts(sources, units, false);
  Extracted out;
  for (const Part& p : parts.parts) {
    const Share& share = *p.share;
    out.links.insert(out.links.end(), share.links.begin(), share.links.end());
    out.nodes.insert(out.nodes.end(), share.nodes.begin(), share.nodes.end());
    out.unresolved.insert(out.unresolved.end(), share.unresolved.begin(), share.unresolved.end());
    out.routes.insert(out.routes.end(), share.routes.begin(), share.routes.end());
    out.service_names.insert(share.service_names.begin(), share.service_names.end());
  }
  out.nodes.insert(out.nodes.end(), std::make_move_iterator(parts.resources.begin()),
                   std::make_move_iterator(parts.resources.end()));
  return out;
}

}  // namespace tiravelon::services
