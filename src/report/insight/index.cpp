/*
 * Builds every lookup table once in the constructor, so that later questions about an id are
 * mostly single hash lookups. The build order matters: nodes by id come first, then the unit of
 * each node, then base names and their counts, and last the display names, which need all of
 * these. The tables hold views and pointers into the node list, which must stay alive and in
 * place. The evidence helpers are separate from the tables and rest on one path test.
 */
#include "report/insight/index.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "core/text.hpp"
#include "discover/code/paths.hpp"

namespace tiravelon::insight {

namespace {

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> ends) {
  for (std::string_view e : ends) {
    if (text.ends_with(e)) return true;
  }
  return false;
}

// Load-test scripts: a unit made only of them (and of test code) is test code whatever its name.
bool is_load_test_file(std::string_view low_id) {
  // Ids must arrive in lower case. The ':' form catches a script that follows the id's colon
  // directly, with no folder between.
  return ends_with_any(low_id, {"/locustfile.py", ":locustfile.py", ".jmx", ".k6.js"}) ||
         low_id.find("/gatling/") != std::string_view::npos;
}

bool is_code_file(std::string_view low_id) {
  return ends_with_any(low_id, {".py", ".js", ".ts", ".java", ".cs", ".go", ".kt", ".scala"});
}

}  // namespace

Ix::Ix(std::span<const Node> nodes) {
  for (const Node& n : nodes) by_id.insert_or_assign(n.id, &n);
  node_lookup_.reserve(by_id.size());
  // Walking `by_id` and not the raw list gives each unit once, in id order, even when its node is
  // repeated.
  for (const auto& [id, n] : by_id) {
    node_lookup_.emplace(id, n);
    if (n->type == NodeType::unit) units_.push_back(n);
  }
  for (const Node& n : nodes) {
    if (n.type != NodeType::file || !n.parent || !n.parent->starts_with("unit:")) continue;
    unit_of_file.insert_or_assign(n.id, *n.parent);
    files_of_unit[*n.parent].push_back(&n);
  }
  unit_lookup_.reserve(by_id.size());
  for (const auto& [id, n] : by_id) {
    switch (n->type) {
      case NodeType::unit:
        unit_lookup_.emplace(id, n->id);
        break;
      case NodeType::file:
        if (auto it = unit_of_file.find(id); it != unit_of_file.end()) unit_lookup_.emplace(id, it->second);
        break;
      case NodeType::endpoint:
        // `node` reads `node_lookup_`, which is already filled here. An endpoint needs a parent
        // that exists in the map, whereas a file above needs only a parent id starting with
        // "unit:".
        if (n->parent && node(*n->parent) != nullptr) unit_lookup_.emplace(id, *n->parent);
        break;
      default:
        break;
    }
  }
  // Base names are read through the lookups above; the counts are stored last.
  std::map<std::string, uint64_t, std::less<>> counts;
  for (const Node& n : nodes) {
    if (n.type == NodeType::unit) ++counts[base_name(n.id)];
  }
  base_counts = std::move(counts);

  // Units of one base name under one parent: their names take the unit's path, not the repository.
  std::vector<std::string> bases;
  bases.reserve(units_.size());
  // The keys are views into `bases`, so that vector must be complete before this map is filled and
  // stay unchanged while it is read.
  std::map<std::pair<std::optional<std::string_view>, std::string_view>, uint64_t> same_parent;
  for (const Node* u : units_) bases.push_back(base_name(u->id));
  for (size_t i = 0; i < units_.size(); ++i) {
    const auto& parent = units_[i]->parent;
    ++same_parent[{parent ? std::optional<std::string_view>(*parent) : std::nullopt, bases[i]}];
  }
  unit_names_.reserve(units_.size());
  for (size_t i = 0; i < units_.size(); ++i) {
    const Node* n = units_[i];
    std::string& base = bases[i];
    auto count = base_counts.find(base);
    std::string shown;
    // With "api" twice in repository A and once in B, the count is 3: the two in A are told apart
    // by their paths, the one in B by its repository. A base name used once stays bare.
    if (count == base_counts.end() || count->second < 2) {
      // Copied, not moved: `same_parent` still views this string, and later units are compared
      // with it.
      shown = base;
    } else if (same_parent[{n->parent ? std::optional<std::string_view>(*n->parent) : std::nullopt, base}] > 1) {
      shown = fmt::format("{} ({})", base, text_attr(n, "path").value_or("."));
    } else {
      shown = fmt::format("{} ({})", base, n->parent ? repo_name(*n->parent) : std::string_view{});
    }
    unit_names_.emplace(n->id, std::move(shown));
  }
}

const Node* Ix::node(std::string_view id) const {
  auto it = node_lookup_.find(id);
  return it == node_lookup_.end() ? nullptr : it->second;
}

std::string Ix::base_name(std::string_view id) const {
  const Node* n = node(id);
  if (n == nullptr) return std::string(after_second_colon(id));
  std::string_view name = n->name;
  switch (n->type) {
    case NodeType::unit: {
      // A name without '/' keeps what follows its last colon, so "x:api" gives "api". A name with
      // '/' is replaced by the last part of the unit's path, or kept whole when the path is
      // missing or ".".
      if (name.find('/') == std::string_view::npos) {
        const size_t colon = name.rfind(':');
        return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
      }
      const std::string_view path = text_attr(n, "path").value_or(".");
      if (path == ".") return std::string(name);
      return std::string(file_name(path));
    }
    case NodeType::endpoint: {
      const auto protocol = text_attr(n, "protocol");
      if (protocol == "grpc") return fmt::format("gRPC {}", name);
      if (protocol == "soap") return fmt::format("SOAP {}", name);
      std::string out(name);
      // Only the first "* " is replaced: "* /orders" becomes "ANY /orders".
      if (size_t star = out.find("* "); star != std::string::npos) out.replace(star, 2, "ANY ");
      return out;
    }
    default:
      return std::string(name);
  }
}

std::string Ix::name(std::string_view id) const {
  // Only units are stored here, so files, endpoints and unknown ids get their plain base name,
  // without a qualifier.
  if (auto it = unit_names_.find(id); it != unit_names_.end()) return it->second;
  return base_name(id);
}

std::optional<std::string_view> Ix::unit_of(std::string_view id) const {
  auto it = unit_lookup_.find(id);
  if (it == unit_lookup_.end()) return std::nullopt;
  return it->second;
}

bool Ix::is_test(std::string_view id) const {
  // The display name includes its qualifier, so a unit shown as "api (tests/api)" counts as test
  // code by its path.
  const std::string lname = ascii_lower(name(id));
  if (lname.find("test") != std::string::npos || lname.find("spec") != std::string::npos) return true;
  auto files = files_of_unit.find(id);
  if (files == files_of_unit.end() || files->second.empty()) return false;
  // A single code file that is neither a load script nor under a test folder settles the answer as
  // no. Otherwise at least one load script is required, so a unit holding only documents or test
  // helpers is not recognised by its files.
  bool any_load = false;
  for (const Node* f : files->second) {
    const std::string low = ascii_lower(f->id);
    const bool load = is_load_test_file(low);
    any_load = any_load || load;
    // A harness may keep its helpers beside the scripts, but only under a test folder.
    if (is_code_file(low) && !load && low.find("/test") == std::string::npos) return false;
  }
  return any_load;
}

bool Ix::in_test_code(const Evidence& evidence) {
  // The lines of one file come in a row (a map lists the links of one source together), and a
  // report asks of the same lines many times over: the verdict of the last path is kept.
  thread_local std::string last_path;
  thread_local bool last_verdict = false;
  // Tells an unused cache from a stored verdict; otherwise an evidence with an empty path would
  // match the initial `last_path` and get an answer nobody computed. All three variables are per
  // thread, so no lock is needed.
  thread_local bool known = false;
  if (known && evidence.path == last_path) return last_verdict;
  last_verdict = code::is_test_like(ascii_lower(evidence.path));
  last_path = evidence.path;
  known = true;
  return last_verdict;
}

const Evidence* Ix::cited(std::span<const Evidence> evidence) {
  for (const Evidence& e : evidence) {
    if (!in_test_code(e)) return &e;
  }
  // The pointer leads into the caller's evidence and is valid only as long as that is.
  return evidence.empty() ? nullptr : &evidence.front();
}

bool Ix::cites_better(std::span<const Evidence> candidate, std::span<const Evidence> kept) {
  auto outside = [](std::span<const Evidence> evidence) {
    return std::any_of(evidence.begin(), evidence.end(), [](const Evidence& e) { return !in_test_code(e); });
  };
  // When both or neither have a line outside test code the answer is false, so `keep` leaves the
  // link stored first in place.
  return !outside(kept) && outside(candidate);
}

}  // namespace tiravelon::insight
