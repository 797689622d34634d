#include <algorithm>
#include <charconv>
#include <queue>
#include <unordered_set>

#include "report/explore/explore.hpp"
#include "report/explore/folders.hpp"
#include "report/explore/git.hpp"
#include "core/i18n.hpp"
#include "core/unicode.hpp"
#include "platform/system.hpp"

namespace tiravelon::explore {

namespace {

/// At most this many names in the answer of `common_refs`.
constexpr size_t MAX_COMMON_REFS = 200;
/// Bounds and default of a requested history length.
constexpr uint64_t MIN_LIMIT = 1;
constexpr uint64_t MAX_LIMIT = 5000;
constexpr uint64_t DEFAULT_LIMIT = 300;

struct RefKind {
  std::string_view prefix;
  std::string_view kind;
};

constexpr RefKind REF_KINDS[] = {
    {"refs/heads/", "branch"},
    {"refs/remotes/", "remote"},
    {"refs/tags/", "tag"},
};

/// The kind and short name of a taken reference; nothing for other prefixes (stash, notes) and
/// for pointers such as origin/HEAD.
std::optional<RefLabel> label_of(std::string_view full_name) {
  for (const RefKind& k : REF_KINDS) {
    if (!full_name.starts_with(k.prefix)) continue;
    std::string name = unicode::lossy(full_name.substr(k.prefix.size()));
    if (name.ends_with("/HEAD")) return std::nullopt;
    return RefLabel{std::string(k.kind), std::move(name)};
  }
  return std::nullopt;
}

/// Calls `each(reference, label)` for every readable taken reference, by full name.
template <class Each>
Result<void> for_each_ref(git_repository* repo, Each each) {
  git_reference_iterator* raw = nullptr;
  if (int code = git_reference_iterator_new(&raw, repo); code < 0) return std::unexpected(git::last_error(code));
  git::ReferenceIterator it(raw);
  // The reader lists loose refs before packed ones: sorted here, so that labels come in name
  // order whatever was packed.
  std::vector<std::pair<std::string, git::Reference>> refs;
  git_reference* ref = nullptr;
  // The reader skips refs it cannot read by itself; any other error ends the listing.
  while (git_reference_next(&ref, it.get()) == 0) {
    git::Reference owned(ref);
    refs.emplace_back(git_reference_name(owned.get()), std::move(owned));
  }
  std::ranges::sort(refs, {}, &std::pair<std::string, git::Reference>::first);
  for (auto& [name, owned] : refs) {
    if (auto label = label_of(name)) each(owned.get(), std::move(*label));
  }
  return {};
}

/// The first line of a commit message, trimmed.
std::string summary_of(const char* raw) {
  std::string text = unicode::lossy(raw == nullptr ? std::string_view() : std::string_view(raw));
  std::string_view line = text;
  if (size_t nl = line.find('\n'); nl != std::string_view::npos) line = line.substr(0, nl);
  return std::string(unicode::trim(line));
}

HistoryCommit commit_record(const git_commit* c) {
  HistoryCommit out;
  out.id = git::hex(*git_commit_id(c));
  for (unsigned i = 0, n = git_commit_parentcount(c); i < n; ++i) {
    if (const git_oid* p = git_commit_parent_id(c, i)) out.parents.push_back(git::hex(*p));
  }
  out.summary = summary_of(git_commit_message_raw(c));
  if (const git_signature* a = git_commit_author(c); a != nullptr && a->name != nullptr) {
    out.author = std::string(unicode::trim(unicode::lossy(a->name)));
  }
  out.time = git::commit_time(c);
  return out;
}

/// A commit waiting in the walk: the newest committer time first, then the first discovered.
struct Pending {
  int64_t time;
  uint64_t order;
  git::Commit commit;
};
struct Older {
  bool operator()(const Pending& a, const Pending& b) const {
    return a.time != b.time ? a.time < b.time : a.order > b.order;
  }
};

}  // namespace

std::optional<std::set<std::string>> git_refs(const std::filesystem::path& repo) {
  auto opened = git::open(repo);
  if (!opened) return std::nullopt;
  std::set<std::string> names;
  auto listed = for_each_ref(opened->repo.get(), [&](git_reference*, RefLabel label) { names.insert(std::move(label.second)); });
  if (!listed) return std::nullopt;
  return names;
}

Result<History> history(const std::filesystem::path& repo, uint64_t limit) {
  auto opened = git::open(repo);
  if (!opened) {
    return std::unexpected(std::move(opened.error()).context(trf("repo git illisible : {}", platform::to_utf8(repo))));
  }
  git_repository* r = opened->repo.get();
  History out;

  std::map<std::string, std::vector<RefLabel>> labels;
  std::vector<git_oid> starts;
  auto listed = for_each_ref(r, [&](git_reference* ref, RefLabel label) {
    git_object* raw = nullptr;
    if (git_reference_peel(&raw, ref, GIT_OBJECT_COMMIT) < 0) return;
    git::Object commit(raw);
    const git_oid id = *git_object_id(commit.get());
    labels[git::hex(id)].push_back(std::move(label));
    starts.push_back(id);
  });
  if (!listed) return std::unexpected(std::move(listed.error()));

  if (auto head = git::head_commit(r)) {
    out.head = git::hex(*head);
    starts.push_back(*head);
  }
  git_reference* raw_head = nullptr;
  if (git_reference_lookup(&raw_head, r, "HEAD") == 0) {
    git::Reference head(raw_head);
    if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC) {
      out.branch = git::shorthand(unicode::lossy(git_reference_symbolic_target(head.get())));
    }
  }

  std::ranges::sort(starts, [](const git_oid& a, const git_oid& b) { return git_oid_cmp(&a, &b) < 0; });
  starts.erase(std::unique(starts.begin(), starts.end(), [](const git_oid& a, const git_oid& b) {
                 return git_oid_equal(&a, &b);
               }), starts.end());

  // The walk is our own: the reader's stops with an error at the boundary of a shallow clone,
  // where a parent is simply not there. A parent that is absent ends its line of history.
  std::priority_queue<Pending, std::vector<Pending>, Older> queue;
  std::unordered_set<std::string> seen;
  uint64_t order = 0;
  auto discover = [&](const git_oid& id, bool required) -> Result<void> {
    if (!seen.insert(git::hex(id)).second) return {};
    git::Commit c = git::find_commit(r, id);
    if (!c) {
      if (!required) return {};
      return fail("commit introuvable : {}", git::hex(id));
    }
    const int64_t time = git::commit_time(c.get());
    queue.push(Pending{time, order++, std::move(c)});
    return {};
  };
  for (const git_oid& id : starts) {
    if (auto ok = discover(id, true); !ok) return std::unexpected(std::move(ok.error()));
  }
  while (!queue.empty()) {
    if (out.commits.size() >= limit) {
      out.more = true;
      break;
    }
    // The queue hands out const elements; the commit handle is moved out just before the pop.
    git::Commit c = std::move(const_cast<Pending&>(queue.top()).commit);
    queue.pop();
    HistoryCommit record = commit_record(c.get());
    if (auto it = labels.find(record.id); it != labels.end()) {
      record.refs = std::move(it->second);
      labels.erase(it);
    }
    for (unsigned i = 0, n = git_commit_parentcount(c.get()); i < n; ++i) {
      if (const git_oid* p = git_commit_parent_id(c.get(), i)) (void)discover(*p, false);
    }
    out.commits.push_back(std::move(record));
  }
  out.shallow = git_repository_is_shallow(r) == 1;
  return out;
}

std::vector<std::string> common_refs(std::span<const std::filesystem::path> repos) {
  std::optional<std::set<std::string>> common;
  for (const std::filesystem::path& repo : repos) {
    auto names = git_refs(repo);
    if (!names) continue;
    if (!common) {
      common = std::move(names);
      continue;
    }
    std::erase_if(*common, [&](const std::string& n) { return !names->contains(n); });
  }
  std::vector<std::string> out;
  if (!common) return out;
  for (const std::string& n : *common) {
    if (out.size() == MAX_COMMON_REFS) break;
    out.push_back(n);
  }
  return out;
}

uint64_t history_limit(std::optional<std::string_view> query) {
  if (!query) return DEFAULT_LIMIT;
  std::string_view digits = *query;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return DEFAULT_LIMIT;
  }
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return DEFAULT_LIMIT;
  return std::clamp(n, MIN_LIMIT, MAX_LIMIT);
}

Result<std::filesystem::path> repo_folder(const Graph& graph, const std::filesystem::path& target,
                                          std::string_view name) {
  for (const Node& n : graph.nodes) {
    if (n.type != NodeType::repo || n.name != name) continue;
    auto path = n.attrs.find("path");
    if (path == n.attrs.end() || !path->second.is_string()) continue;
    const std::string& rel = path->second.get_ref<const std::string&>();
    auto folder = folders::inside(target, rel);
    if (!folder) return std::unexpected(Error(trf("chemin de repo invalide : {}", rel)));
    return std::move(*folder);
  }
  return std::unexpected(Error(trf("repo inconnu : {}", name)));
}

}  // namespace tiravelon::explore
