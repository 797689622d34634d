// Which screens make each server call, which calls sit in shared code or are made by almost
// every screen, and the server addresses with the screens that read or write them.
#include <algorithm>
#include <tuple>

#include "report/front/front.hpp"

namespace tiravelon::front {

bool is_write(std::string_view method) {
  return method == "PUT" || method == "POST" || method == "PATCH" || method == "DELETE";
}

namespace {

bool meets(const IndexSet& users, const IndexSet& reach) {
  return std::any_of(users.begin(), users.end(), [&](size_t f) { return reach.contains(f); });
}

// Keeps the order of first appearance: adding 2, 3 to 1, 2 gives 1, 2, 3.
void append_new(std::vector<uint64_t>& list, std::span<const uint64_t> items) {
  for (uint64_t s : items) {
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
  }
}

}  // namespace

// `screens`, `screen_roots` and `reach` run in parallel, one entry per screen, and each site's
// `file` must be a valid index into `index.files`. Site numbers are appended to the screens, whose
// `sites` should therefore be empty on entry.
Attributed attribute_sites(std::span<const Site> sites, std::span<Screen> screens,
                           std::span<const std::vector<size_t>> screen_roots, std::span<const IndexSet> reach,
                           const ImportIndex& index) {
  const uint64_t n = screens.size();
  // One search per declaration, however many calls it holds.
  std::map<std::pair<size_t, std::string>, IndexSet> users_cache;
  Attributed out;
  for (const Site& s : sites) {
    auto key = std::make_pair(s.file, s.scope.value_or(""));
    auto cached = users_cache.find(key);
    if (cached == users_cache.end()) {
      std::optional<std::string_view> owner;
      if (s.scope) owner = *s.scope;
      cached = users_cache.emplace(std::move(key), users_of(index, s.file, owner, 0)).first;
    }
    const IndexSet& users = cached->second;

    SiteOut o;
    for (uint64_t k = 0; k < n; ++k) {
      const auto& roots = screen_roots[k];
      // A screen makes the call when the file is one of its roots, or when it reaches at least one
      // file using the declaration.
      if (std::find(roots.begin(), roots.end(), s.file) != roots.end() || meets(users, reach[k])) o.screens.push_back(k);
    }
    // Users that include the calling file itself rule out sharing, however many screens make the
    // call.
    o.shared = !users.contains(s.file) && o.screens.size() >= 2;
    // Four fifths in whole numbers: with 5 screens, 4 qualify (20 >= 20) and 3 do not (15 < 20).
    // Below 4 screens no call is common.
    o.common = n >= 4 && 5 * static_cast<uint64_t>(o.screens.size()) >= 4 * n;
    o.file = index.files[s.file].first;
    o.line = s.line;
    o.method = s.verb;
    o.address = s.url;
    o.owner = s.scope;
    o.via = s.callee;
    o.rule = std::string(s.rule);
    out.sites.push_back(std::move(o));
  }

  std::map<std::string, Address> by_address;
  for (uint64_t i = 0; i < out.sites.size(); ++i) {
    const SiteOut& o = out.sites[i];
    // `i` rises, so each screen's list and `unattributed` come out ascending.
    for (uint64_t k : o.screens) screens[k].sites.push_back(i);
    if (o.screens.empty()) out.unattributed.push_back(i);
    // A call without an address is still attributed to its screens, but adds no address entry.
    if (!o.address) continue;
    Address& a = by_address[*o.address];
    a.address = *o.address;
    a.sites.push_back(i);
    append_new(is_write(o.method) ? a.writes : a.reads, o.screens);
  }
  for (auto& [text, a] : by_address) out.addresses.push_back(std::move(a));
  // Equal call counts keep the alphabetical order the map gave.
  std::stable_sort(out.addresses.begin(), out.addresses.end(),
                   [](const Address& a, const Address& b) { return a.sites.size() > b.sites.size(); });
  return out;
}

}  // namespace tiravelon::front
