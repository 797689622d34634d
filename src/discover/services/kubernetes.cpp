// Kubernetes manifests: a container whose environment names a Service talks to the workloads
// that Service selects.
#include <algorithm>
#include <map>
#include <tuple>

#include "core/text.hpp"
#include "discover/services/hosts.hpp"
#include "discover/services/images.hpp"
#include "discover/services/stages.hpp"

namespace tiravelon::services {

namespace {

// Two passes: every accepted source is read first, giving a workload list and a map of Service
// selectors, and only then are hosts in environment values looked up. A Service may thus stand in
// a later file than the container that names it. Every lookup carries the repository index, so
// nothing matches across repositories. Matches wait in a pending list and become links at the end.
constexpr std::string_view RULE = "k8s.env-host@1";

// The position is that of the value, not of the name, since the host is found inside the value.
struct EnvEntry {
  std::string name;
  std::string value;
  uint32_t line = 1;
  uint32_t column = 1;
};

// One container, not one manifest: a pod template with two containers gives two of these, each
// with the same labels.
struct Workload {
  uint64_t repo = 0;
  uint64_t file = 0;
  std::map<std::string, std::string> labels;
  Runs runs;
  std::vector<EnvEntry> env;
};

struct Pending {
  uint64_t repo = 0;
  Runs from;
  Runs to;
  std::string via;
  std::string host;
  Place at;
};

using Selectors = std::map<std::pair<uint64_t, std::string>, std::map<std::string, std::string>>;

// The pod template of a workload kind: the keys leading to it from the document.
std::optional<std::vector<std::string_view>> template_path(std::string_view kind) {
  if (kind == "Deployment" || kind == "StatefulSet" || kind == "DaemonSet" || kind == "ReplicaSet" ||
      kind == "Job") {
    return std::vector<std::string_view>{"spec", "template"};
  }
  if (kind == "CronJob") return std::vector<std::string_view>{"spec", "jobTemplate", "spec", "template"};
  // An empty path means the document is itself the template, unlike nullopt, which means the kind
  // runs no containers known here.
  if (kind == "Pod") return std::vector<std::string_view>{};
  return std::nullopt;
}

// Labels come from the template's own metadata, not from the enclosing workload's, because a
// Service selects pods.
void read_template(const yaml::Yaml& t, uint64_t repo, uint64_t file, const Units& units,
                   const ImageIndex& index, std::vector<Workload>& out) {
  std::map<std::string, std::string> labels;
  if (const yaml::Yaml* meta = step(&t, "metadata"); nonempty_map(meta)) {
    if (const yaml::Yaml* l = meta->get("labels")) labels = string_map(l);
  }
  if (!t.as_map()) return;
  const yaml::Yaml::Seq* containers = nonempty_seq(step(t.get("spec"), "containers"));
  if (!containers) return;
  for (const yaml::Yaml& c : containers->items) {
    if (!nonempty_map(&c)) continue;
    const yaml::Yaml::Scalar* image = scalar_of(c.get("image"));
    if (!image) continue;
    std::vector<EnvEntry> env;
    if (const yaml::Yaml* e = c.get("env"); e && e->as_seq()) {
      for (const yaml::Yaml& item : e->as_seq()->items) {
        if (!item.as_map()) continue;
        // An entry without a literal value, such as one using valueFrom, has no text to search for
        // a host and is dropped.
        const yaml::Yaml::Scalar* value = scalar_of(item.get("value"));
        const yaml::Yaml::Scalar* name = scalar_of(item.get("name"));
        if (value && name) env.push_back({name->text, value->text, value->line, value->column});
      }
    }
    // A container without environment entries is kept too: it calls nobody but can still be the
    // target of a Service.
    out.push_back(Workload{repo, file, labels, runs_image(units, index, repo, image->text), std::move(env)});
  }
}

void read_manifest(const Ctx& ctx, uint64_t file, const ImageIndex& index, std::vector<Workload>& workloads,
                   Selectors& services) {
  const Source& f = ctx.sources[file];
  std::vector<yaml::Yaml> docs = yaml::parse(f.text);
  // Last in, first out: the last document is examined first, and a list's items after the list.
  std::vector<const yaml::Yaml*> work;
  for (const yaml::Yaml& d : docs) work.push_back(&d);
  while (!work.empty()) {
    const yaml::Yaml* node = work.back();
    work.pop_back();
    if (!node->as_map()) continue;
    // The items are queued and the node itself still goes on to the kind checks; nested lists
    // unfold the same way.
    if (const yaml::Yaml* items = node->get("items"); items && items->as_seq()) {
      for (const yaml::Yaml& item : items->as_seq()->items) work.push_back(&item);
    }
    const yaml::Yaml::Scalar* k = scalar_of(node->get("kind"));
    std::string_view kind = k ? std::string_view(k->text) : std::string_view{};
    if (kind == "Service") {
      std::string name;
      if (const yaml::Yaml::Scalar* n = scalar_of(step(node->get("metadata"), "name"))) name = n->text;
      const yaml::Yaml* spec = node->get("spec");
      if (!nonempty_map(spec)) continue;
      auto selector = string_map(spec->get("selector"));
      // An empty selector must not get in: selects() would accept every workload with it, and
      // kubernetes() would be left with a null list to search.
      if (selector.empty()) continue;
      // The first Service examined under a name stays. As documents are taken last first, the
      // third document of a file beats the first, while an earlier file beats a later one.
      services.try_emplace({f.repo, ascii_lower(name)}, std::move(selector));
      continue;
    }
    auto path = template_path(kind);
    if (!path) continue;
    const yaml::Yaml* t = node;
    for (std::string_view key : *path) {
      t = step(t, key);
      if (!t) break;
    }
    if (t) read_template(*t, f.repo, file, ctx.lookups(), index, workloads);
  }
}

// Extra labels do no harm: app=api selects a workload labelled app=api, tier=web, but app=api,
// tier=db does not.
bool selects(const std::map<std::string, std::string>& selector, const std::map<std::string, std::string>& labels) {
  for (const auto& [key, value] : selector) {
    auto it = labels.find(key);
    if (it == labels.end() || it->second != value) return false;
  }
  return true;
}

}  // namespace

// Gives an empty map for null or for a node that is not a map, and leaves out entries whose value
// is not a scalar.
std::map<std::string, std::string> string_map(const yaml::Yaml* node) {
  std::map<std::string, std::string> out;
  if (!node || !node->as_map()) return out;
  for (const auto& [key, value] : node->as_map()->entries) {
    if (const yaml::Yaml::Scalar* s = value.as_scalar()) out.insert_or_assign(key, s->text);
  }
  return out;
}

bool kubernetes_reads(const Source& f) {
  std::string name = ascii_lower(file_name(f.path));
  if (name.empty() || !(name.ends_with(".yaml") || name.ends_with(".yml"))) return false;
  // Text holding "{{" is taken for an unrendered template, and text without "kind:" can declare
  // nothing read here, so neither is parsed.
  if (f.text.find("{{") != std::string_view::npos || f.text.find("kind:") == std::string_view::npos) return false;
  return !name.starts_with("docker-compose") && !name.starts_with("compose.");
}

void kubernetes(Ctx& ctx, const ImageIndex& index) {
  std::vector<Workload> workloads;
  Selectors services;
  for (uint64_t i = 0; i < ctx.sources.size(); ++i) {
    if (kubernetes_reads(ctx.sources[i])) read_manifest(ctx, i, index, workloads, services);
  }

  // The workloads bearing each label of each repository, in order: a selector's workloads are
  // among those bearing any one of its labels, so the shortest such list is searched.
  std::map<std::tuple<uint64_t, std::string_view, std::string_view>, std::vector<const Workload*>> labelled;
  for (const Workload& w : workloads) {
    // The keys view the labels and the lists point into the workloads vector, so it must not grow
    // or change from here on.
    for (const auto& [key, value] : w.labels) labelled[{w.repo, key, value}].push_back(&w);
  }
  // Static so that a pointer to it outlives the loop. A selector pair no workload bears yields
  // this empty list, which ends the search at once.
  static const std::vector<const Workload*> NONE;
  std::vector<Pending> pending;
  for (const Workload& w : workloads) {
    for (const EnvEntry& e : w.env) {
      for (const auto& [host, offset] : hosts(e.value)) {
        auto service = services.find({w.repo, host});
        if (service == services.end()) continue;
        // Never null: a Service is kept only with a selector.
        const std::vector<const Workload*>* shortest = nullptr;
        for (const auto& [key, value] : service->second) {
          auto it = labelled.find({w.repo, key, value});
          const std::vector<const Workload*>& list = it == labelled.end() ? NONE : it->second;
          // With app=api on 2 workloads and tier=web on 40, only the 2 are searched.
          if (!shortest || list.size() < shortest->size()) shortest = &list;
        }
        std::vector<const Runs*> served;
        for (const Workload* candidate : *shortest) {
          const Workload& x = *candidate;
          // Containers that run the same thing as the caller give no link to themselves.
          if (x.runs == w.runs) continue;
          // Several selected workloads running the same thing give one link per host found, not
          // one each.
          if (std::any_of(served.begin(), served.end(), [&](const Runs* r) { return *r == x.runs; })) continue;
          // The list vouches for one label only; the selector's other pairs are still to be
          // checked.
          if (!selects(service->second, x.labels)) continue;
          served.push_back(&x.runs);
          pending.push_back(Pending{w.repo, w.runs, x.runs, e.name, host,
                                    Place{w.file, e.line, e.column + chars_before(e.value, offset)}});
        }
      }
    }
  }
  for (Pending& p : pending) {
    // Each pending record owns its copies, so moving from them leaves the workloads intact.
    connect(ctx, p.repo, std::move(p.from), std::move(p.to), RULE, p.via, p.host, p.at);
  }
}

}  // namespace tiravelon::services
