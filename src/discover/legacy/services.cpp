// Passes 2 and 3 of the legacy interfaces: the SOAP operations of WCF services (behind ".svc"
// files or hosted in code) and of ASMX web services, and the WebForms pages, reached through
// their file, their friendly URL or a page route.
#include <set>
#include <string>

#include "core/text.hpp"
#include "discover/legacy/exposed.hpp"
#include "discover/legacy/patterns.hpp"

namespace tiravelon::legacy {

namespace {

constexpr std::string_view WCF = "wcf.service-contract@1";
constexpr std::string_view ASMX = "asmx.web-method@1";
constexpr std::string_view PAGE = "webforms.page@1";

// One operation of a contract, or one web method of a class.
struct Operation {
  size_t file = 0;
  size_t offset = 0;  // of its name
  std::string_view name;
};

// The operations of service classes and the web methods of classes, each body read once however
// many files and hosts name it.
class Lookups {
 public:
  explicit Lookups(const Prepared& p) : p_(p) {}

  /// The operations of the contracts that service class `service` implements, in base order.
  const std::vector<Operation>& operations(std::string_view service) {
    auto [it, fresh] = operations_.try_emplace(service);
    if (!fresh) return it->second;
    const TypeDecl* cls = nullptr;
    for (size_t k : named(service)) {
      if (!p_.decls[k].bases.empty()) {
        cls = &p_.decls[k];
        break;
      }
    }
    if (!cls) return it->second;
    for (std::string_view base : cls->bases) {
      for (size_t k : named(base)) {
        if (p_.decls[k].head.find("ServiceContract") == std::string_view::npos) continue;
        const auto& ops = contract(k);
        it->second.insert(it->second.end(), ops.begin(), ops.end());
      }
    }
    return it->second;
  }

  /// The web methods of declaration `k`.
  const std::vector<Operation>& web_methods(size_t k) {
    auto [it, fresh] = web_methods_.try_emplace(k);
    if (fresh) it->second = matches(k, Pat::WEB_METHOD);
    return it->second;
  }

  /// The positions in the declaration list of the declarations named `name`.
  std::span<const size_t> named(std::string_view name) const {
    auto it = p_.by_name.find(name);
    return it == p_.by_name.end() ? std::span<const size_t>() : std::span<const size_t>(it->second);
  }

 private:
  // Every match of `pat` in the body of declaration `k`: group 1 named at its offset.
  std::vector<Operation> matches(size_t k, Pat pat) {
    const TypeDecl& d = p_.decls[k];
    const std::string_view body = p_.sources.body(d);
    std::vector<Operation> out;
    if (!p_.budget.take(body.size())) return out;
    for (const Match& m : pattern(pat).find_all(body)) out.push_back({d.file, d.start + m.span(1).first, m.group(1)});
    return out;
  }

  // The operations of contract `k`, without the task-based twins of synchronous ones.
  const std::vector<Operation>& contract(size_t k) {
    auto [it, fresh] = contracts_.try_emplace(k);
    if (!fresh) return it->second;
    std::vector<Operation> all = matches(k, Pat::OPERATION);
    std::set<std::string_view> names;
    for (const Operation& op : all) names.insert(op.name);
    for (const Operation& op : all) {
      const bool twin = op.name.size() > 4 && op.name.ends_with("Async") &&
                        names.contains(op.name.substr(0, op.name.size() - 5));
      if (!twin) it->second.push_back(op);
    }
    return it->second;
  }

  const Prepared& p_;
  std::map<std::string_view, std::vector<Operation>> operations_;
  std::map<size_t, std::vector<Operation>> contracts_;
  std::map<size_t, std::vector<Operation>> web_methods_;
};

std::string soap_label(std::string_view service, std::string_view operation) {
  return std::string(service) + "/" + std::string(operation);
}

// The operations of `service`, each cited where it is declared when that lies in the project of
// `file`, and otherwise in `file` at `at`.
void operation_records(const Prepared& p, Lookups& lookups, std::string_view service, std::string_view label,
                       size_t file, size_t at, std::vector<endpoints::Found>& out) {
  for (const Operation& op : lookups.operations(service)) {
    const bool near = p.projects.same_project(op.file, file);
    out.push_back(endpoints::Found{soap_label(label, op.name), "soap", near ? op.file : file, near ? op.offset : at, WCF});
  }
}

}  // namespace

void services_and_pages(const Prepared& p, std::vector<endpoints::Found>& out) {
  Lookups lookups(p);
  std::set<std::string_view> friendly;  // projects whose code enables friendly URLs
  for (const Source& s : p.sources.list()) {
    if (s.text.find("EnableFriendlyUrls") != std::string_view::npos) friendly.insert(*p.projects.project_of[s.file]);
  }

  for (size_t i = 0; i < p.inputs.size(); ++i) {
    const endpoints::Input& in = p.inputs[i];
    const std::string lower = ascii_lower(in.path);
    const std::string_view name = file_name(in.path);
    if (lower.ends_with(".svc")) {
      auto m = pattern(Pat::SVC_SERVICE).find(in.text);
      if (m) operation_records(p, lookups, short_(m->group(1)), name, i, m->span(1).first, out);
    } else if (lower.ends_with(".asmx")) {
      auto m = pattern(Pat::ASMX_CLASS).find(in.text);
      if (!m) continue;
      for (size_t k : lookups.named(short_(m->group(1)))) {
        const size_t declared = p.decls[k].file;
        const bool near = p.projects.same_project(declared, i);
        for (const Operation& op : lookups.web_methods(k)) {
          out.push_back(endpoints::Found{soap_label(name, op.name), "soap", near ? declared : i,
                                         near ? op.offset : m->span(1).first, ASMX});
        }
      }
    } else if (lower.ends_with(".aspx") && p.projects.in_legacy(i)) {
      const std::string_view project = *p.projects.project_of[i];
      std::string_view page = in.path;
      if (page.starts_with(project)) page.remove_prefix(project.size());
      page = strip_prefixes(page, "/");
      out.push_back(endpoints::Found{"* /" + std::string(page), "http", i, 0, PAGE});
      if (friendly.contains(project) && page.size() >= 5) {
        out.push_back(endpoints::Found{"* " + endpoints::join_route("", page.substr(0, page.size() - 5)), "http", i, 0, PAGE});
      }
    }
  }

  for (const Source& s : p.sources.list()) {
    for (const Match& m : pattern(Pat::SERVICE_HOST).find_all(s.text)) {
      const std::string_view service = short_(m.group(1));
      operation_records(p, lookups, service, service, s.file, m.span(1).first, out);
    }
    for (const Match& m : pattern(Pat::MAP_PAGE_ROUTE).find_all(s.text)) {
      out.push_back(endpoints::Found{"* " + endpoints::join_route("", m.group(1)), "http", s.file, m.span(1).first, PAGE});
    }
  }
}

}  // namespace tiravelon::legacy
