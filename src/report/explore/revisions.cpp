#include <unistd.h>

#include <charconv>
#include <chrono>
#include <deque>

#include "report/explore/explore.hpp"
#include "report/explore/folders.hpp"
#include "report/explore/git.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/scan.hpp"
#include "platform/atomic_write.hpp"
#include "platform/system.hpp"
#include "platform/temp_folder.hpp"

namespace tiravelon::explore {

namespace {

constexpr std::string_view DATE_PREFIX = "depuis:";
constexpr int64_t SECONDS_PER_DAY = 86'400;
constexpr std::string_view CANCELLED = "comparaison annulée";

Error cancelled() { return Error(std::string(CANCELLED), ErrorKind::cancelled); }

/// A piece of a date: decimal digits, optionally after "+", that fit 64 bits.
std::optional<int64_t> date_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return n;
}

/// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (days past the end
/// of a month count on into the next).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

/// Whether a tree path step may be written: not empty, not a step up or in place, and not a Git
/// folder, which would make the copy a different repository.
bool writable_step(std::string_view step) {
  return !step.empty() && step != "." && step != ".." && !ascii_iequal(step, ".git");
}

/// Longest path (with its final NUL) and path step the file system takes: a longer one could not be written, and a
/// crafted tree nested without end would otherwise cost memory as the square of its depth.
constexpr size_t MAX_PATH_BYTES = 4095;
constexpr size_t MAX_STEP_BYTES = 255;

bool writable_path(std::string_view path) {
  return std::ranges::all_of(split(path, '/'), [](std::string_view step) {
    return writable_step(step) && step.size() <= MAX_STEP_BYTES;
  });
}

Error io_error(const std::error_code& ec, const std::filesystem::path& path) {
  return Error(ec.message()).context("écriture impossible : " + platform::to_utf8(path));
}

Result<void> make_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(io_error(ec, path));
  return {};
}

/// One regular file of a tree to write.
struct TreeFile {
  std::string path;
  git_oid blob;
};

/// The working tree's figures below which no budget goes.
constexpr uint64_t MIN_BUDGET_FILES = 10'000;
constexpr uint64_t MIN_BUDGET_BYTES = uint64_t{256} << 20;
constexpr uint64_t BUDGET_FACTOR = 4;

uint64_t times_factor(uint64_t n) {
  return n > UINT64_MAX / BUDGET_FACTOR ? UINT64_MAX : n * BUDGET_FACTOR;
}

Error too_many_files(const ExtractionBudget& budget) {
  return Error(trf("révision trop grande pour être comparée : plus de {} fichiers à écrire (l'arbre de travail en "
                   "compte {})",
                   budget.files, budget.working_files));
}

Error too_many_folders(const ExtractionBudget& budget) {
  return Error(trf("révision trop grande pour être comparée : plus de {} dossiers à parcourir (l'arbre de travail "
                   "compte {} fichiers)",
                   budget.files, budget.working_files));
}

Error too_many_bytes(const ExtractionBudget& budget) {
  return Error(trf("révision trop grande pour être comparée : plus de {} octets à écrire (l'arbre de travail en "
                   "fait {})",
                   budget.bytes, budget.working_bytes));
}

bool stopped(const ExtractionBudget& budget) { return budget.cancel && budget.cancel(); }

/// The tree of `commit` at `folder` ('/'-separated, empty for the root), or null when the
/// revision has no folder there.
Result<git::Tree> folder_tree(git_repository* repo, const git_commit* commit, const std::string& folder) {
  git_tree* raw = nullptr;
  if (int code = git_commit_tree(&raw, commit); code < 0) {
    return std::unexpected(git::last_error(code).context(tr_text("arbre de la révision")));
  }
  git::Tree root(raw);
  if (folder.empty()) return root;
  git_tree_entry* found = nullptr;
  if (int code = git_tree_entry_bypath(&found, root.get(), folder.c_str()); code < 0) {
    if (code == GIT_ENOTFOUND) return git::Tree();
    return std::unexpected(git::last_error(code).context(tr_text("parcours de l'arbre")));
  }
  const git::TreeEntry entry(found);
  // A file, a link or a submodule there holds no files of the folder.
  if (git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) return git::Tree();
  git_tree* sub = nullptr;
  if (int code = git_tree_lookup(&sub, repo, git_tree_entry_id(entry.get())); code < 0) {
    return std::unexpected(git::last_error(code).context(tr_text("parcours de l'arbre")));
  }
  return git::Tree(sub);
}

/// Every regular file of `commit`'s tree below `folder` with a writable path (relative to that
/// folder) of at most `max_path` bytes, breadth first. The files and folders met count against
/// `budget` as they are met, so that a tree whose folders all name one subtree is refused before
/// its list outgrows the budget.
Result<std::vector<TreeFile>> tree_files(git_repository* repo, const git_commit* commit, const std::string& folder,
                                         size_t max_path, ExtractionBudget& budget) {
  auto top = folder_tree(repo, commit, folder);
  if (!top) return std::unexpected(std::move(top.error()));
  std::vector<TreeFile> files;
  if (!*top) return files;
  std::deque<std::pair<std::string, git::Tree>> pending;
  pending.emplace_back(std::string(), std::move(*top));
  while (!pending.empty()) {
    if (stopped(budget)) return std::unexpected(cancelled());
    auto [prefix, tree] = std::move(pending.front());
    pending.pop_front();
    for (size_t i = 0, n = git_tree_entrycount(tree.get()); i < n; ++i) {
      const git_tree_entry* e = git_tree_entry_byindex(tree.get(), i);
      // A crafted entry name may hold a '/' of its own: every step of the joined path counts.
      std::string name = unicode::lossy(git_tree_entry_name(e));
      if (!writable_path(name)) continue;
      if (prefix.size() + name.size() > max_path) continue;
      std::string path = prefix + name;
      const auto mode = static_cast<uint32_t>(git_tree_entry_filemode_raw(e));
      if (git_tree_entry_type(e) == GIT_OBJECT_TREE) {
        if (++budget.folders_used > budget.files) return std::unexpected(too_many_folders(budget));
        git_tree* sub = nullptr;
        if (int code = git_tree_lookup(&sub, repo, git_tree_entry_id(e)); code < 0) {
          return std::unexpected(git::last_error(code).context(tr_text("parcours de l'arbre")));
        }
        pending.emplace_back(path + "/", git::Tree(sub));
      } else if ((mode & 0170000u) == 0100000u) {
        // Plain and executable files alike; links and submodules are not written.
        if (++budget.files_used > budget.files) return std::unexpected(too_many_files(budget));
        files.push_back({std::move(path), *git_tree_entry_id(e)});
      }
    }
  }
  return files;
}

/// Counts the bytes of `files` against `budget`, each file on its own, from the objects' headers
/// alone: a tree that names a giant blob many times is refused before anything is inflated or
/// written.
Result<void> count_bytes(git_repository* repo, std::span<const TreeFile> files, ExtractionBudget& budget) {
  git_odb* raw = nullptr;
  if (int code = git_repository_odb(&raw, repo); code < 0) {
    return std::unexpected(git::last_error(code).context(tr_text("objet git")));
  }
  const git::Odb odb(raw);
  for (const TreeFile& f : files) {
    if (stopped(budget)) return std::unexpected(cancelled());
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    if (int code = git_odb_read_header(&size, &type, odb.get(), &f.blob); code < 0) {
      return std::unexpected(git::last_error(code).context(tr_text("objet git")));
    }
    if (size > budget.bytes - budget.bytes_used) return std::unexpected(too_many_bytes(budget));
    budget.bytes_used += size;
  }
  return {};
}

/// Writes the regular files of `commit` below its `folder` into `dest`, each created new and
/// never through a link. Of two entries with one path (a crafted tree) the first is kept.
Result<void> write_tree(git_repository* repo, const git_commit* commit, const std::string& folder,
                        const std::filesystem::path& dest, ExtractionBudget& budget) {
  // The whole path, the folder's part included, must stay within what the system takes.
  const size_t used = dest.native().size() + 1;
  auto files = tree_files(repo, commit, folder, used < MAX_PATH_BYTES ? MAX_PATH_BYTES - used : 0, budget);
  if (!files) return std::unexpected(std::move(files.error()));
  if (auto counted = count_bytes(repo, *files, budget); !counted) return counted;
  for (const TreeFile& f : *files) {
    if (stopped(budget)) return std::unexpected(cancelled());
    const std::filesystem::path file = dest / f.path;
    if (auto ok = make_folders(file.parent_path()); !ok) return ok;
    git_blob* raw = nullptr;
    if (int code = git_blob_lookup(&raw, repo, &f.blob); code < 0) {
      return std::unexpected(git::last_error(code).context(tr_text("objet git")));
    }
    git::Blob blob(raw);
    const std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                 static_cast<size_t>(git_blob_rawsize(blob.get())));
    auto made = platform::create_new_file(file, bytes);
    if (!made) return std::unexpected(std::move(made.error()).context("écriture impossible : " + platform::to_utf8(file)));
  }
  return {};
}

/// The newest first-parent ancestor of HEAD committed before `cutoff`, its `folder` written out.
Result<Extraction> extract_before(git_repository* repo, int64_t cutoff, const std::string& folder,
                                  const std::filesystem::path& dest, ExtractionBudget& budget) {
  auto head = git::head_commit(repo);
  if (!head) return Extraction::missing;
  git::Commit c = git::find_commit(repo, *head);
  if (!c) return Extraction::missing;
  while (true) {
    if (git::commit_time(c.get()) < cutoff) {
      if (auto ok = write_tree(repo, c.get(), folder, dest, budget); !ok) return std::unexpected(std::move(ok.error()));
      return Extraction::written;
    }
    if (git_commit_parentcount(c.get()) == 0) {
      return git_repository_is_shallow(repo) == 1 ? Extraction::incomplete : Extraction::empty;
    }
    const git_oid* parent = git_commit_parent_id(c.get(), 0);
    git::Commit next = parent != nullptr ? git::find_commit(repo, *parent) : nullptr;
    // The first parent is not there: the history was cut, as in a shallow clone.
    if (!next) return Extraction::incomplete;
    c = std::move(next);
  }
}

/// The commit that a revision text names as one object, or null.
git::Commit resolve_commit(git_repository* repo, std::string_view rev) {
  // The reader takes a C string: a text with a NUL in it would be read as its first part only.
  if (rev.find('\0') != std::string_view::npos) return nullptr;
  const std::string text(rev);
  git_revspec parsed{};
  if (git_revparse(&parsed, repo, text.c_str()) < 0) return nullptr;
  git::Object from(parsed.from);
  git::Object to(parsed.to);
  // A range names two objects, not one state.
  if (parsed.flags != GIT_REVSPEC_SINGLE || !from) return nullptr;
  git_object* peeled = nullptr;
  if (git_object_peel(&peeled, from.get(), GIT_OBJECT_COMMIT) < 0) return nullptr;
  return git::Commit(reinterpret_cast<git_commit*>(peeled));
}

bool has_white_space(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (unicode::is_white_space(unicode::decode(text, pos))) return true;
  }
  return false;
}

/// The id's repository: the text between its first and second ':'.
std::optional<std::string_view> repo_of(std::string_view id) {
  const size_t first = id.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = id.substr(first + 1);
  return rest.substr(0, rest.find(':'));
}

/// The name of the comparison folder, before the random characters of its creation.
std::string comparison_prefix() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return fmt::format("tiravelon-diff-{}-{}-", static_cast<uint32_t>(::getpid()), ns < 0 ? 0 : ns);
}

}  // namespace

std::optional<int64_t> day_start(std::string_view date) {
  const std::vector<std::string_view> pieces = split(date, '-');
  if (pieces.size() != 3) return std::nullopt;
  auto y = date_piece(pieces[0]);
  auto m = date_piece(pieces[1]);
  auto d = date_piece(pieces[2]);
  if (!y || !m || !d) return std::nullopt;
  // Years are held to four digits: far beyond them the day count would overflow.
  if (*y < 1 || *y > 9999 || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  return days_from_civil(*y, *m, *d) * SECONDS_PER_DAY;
}

std::string revision_label(std::string_view rev) {
  if (rev.starts_with(DATE_PREFIX)) return trf("au {}", rev.substr(DATE_PREFIX.size()));
  return fmt::format("à {}", rev);
}

ExtractionBudget extraction_budget(std::span<const Node> nodes) {
  ExtractionBudget budget;
  for (const Node& n : nodes) {
    if (n.type != NodeType::file) continue;
    ++budget.working_files;
    auto bytes = n.attrs.find("bytes");
    if (bytes != n.attrs.end() && bytes->second.is_number_unsigned()) {
      const uint64_t b = bytes->second.get<uint64_t>();
      budget.working_bytes = b > UINT64_MAX - budget.working_bytes ? UINT64_MAX : budget.working_bytes + b;
    }
  }
  budget.files = std::max(times_factor(budget.working_files), MIN_BUDGET_FILES);
  budget.bytes = std::max(times_factor(budget.working_bytes), MIN_BUDGET_BYTES);
  return budget;
}

Result<Extraction> extract(const std::filesystem::path& repo, std::string_view rev, const std::filesystem::path& dest) {
  ExtractionBudget unbounded;
  return extract(repo, rev, dest, unbounded);
}

Result<Extraction> extract(const std::filesystem::path& repo, std::string_view rev, const std::filesystem::path& dest,
                           ExtractionBudget& budget) {
  auto opened = git::open(repo);
  if (!opened) {
    return std::unexpected(std::move(opened.error()).context(trf("repo git illisible : {}", platform::to_utf8(repo))));
  }
  // A folder inside a repository has as past states that folder's part of each revision.
  git_repository* r = opened->repo.get();
  const std::string& folder = opened->folder;
  if (rev.starts_with(DATE_PREFIX)) {
    const std::string_view date = rev.substr(DATE_PREFIX.size());
    auto cutoff = day_start(date);
    if (!cutoff) return std::unexpected(Error(trf("date invalide : {}", date)));
    return extract_before(r, *cutoff, folder, dest, budget);
  }
  git::Commit commit = resolve_commit(r, rev);
  if (!commit) return Extraction::missing;
  if (auto ok = write_tree(r, commit.get(), folder, dest, budget); !ok) return std::unexpected(std::move(ok.error()));
  return Extraction::written;
}

Result<PastState> at_revision(const std::filesystem::path& target, std::span<const Node> nodes, std::string_view rev,
                              const DiffScope& scope) {
  // The text goes to the Git reader only, never to a shell; still, one that reads as an option
  // or holds blanks is no revision anybody meant.
  if (!rev.empty() && (rev.starts_with('-') || has_white_space(rev))) {
    return std::unexpected(Error(fmt::format("révision invalide : {}", rev)));
  }
  auto folder = platform::TempFolder::make(comparison_prefix());
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::string last_name = target.filename().native();
  const std::filesystem::path work = folder->path() / (last_name.empty() ? std::string("cible") : last_name);
  if (auto ok = make_folders(work); !ok) return std::unexpected(std::move(ok.error()));

  const std::string label = revision_label(rev);
  std::vector<const Node*> repos;
  for (const Node& n : nodes) {
    if (n.type == NodeType::repo) repos.push_back(&n);
  }
  const auto selected = [&](const Node& n) {
    return !scope.selection || scope.selection->contains(n.name) || scope.selection->contains(n.id);
  };
  const size_t total = static_cast<size_t>(std::ranges::count_if(repos, [&](const Node* n) { return selected(*n); }));

  ExtractionBudget budget = extraction_budget(nodes);
  budget.cancel = scope.cancel;
  PastState out;
  size_t index = 0;
  size_t extracted = 0;
  for (const Node* repo : repos) {
    if (!selected(*repo)) {
      out.skipped.emplace_back(repo->name, trf("{} : non sélectionné", repo->name));
      continue;
    }
    if (scope.cancel && scope.cancel()) return std::unexpected(cancelled());
    ++index;
    if (scope.log) scope.log(trf("Extraction de {} {} ({}/{})", repo->name, label, index, total));
    auto vcs = repo->attrs.find("vcs");
    if (vcs == repo->attrs.end() || vcs->second != "git") {
      out.skipped.emplace_back(repo->name, trf("{} : pas sous git", repo->name));
      continue;
    }
    // The map may come from elsewhere than this scan: its paths must stay inside both folders.
    const std::string rel = folders::repo_path(*repo);
    auto dest = folders::inside(work, rel);
    auto live = folders::inside(target, rel);
    if (!dest || !live) return std::unexpected(Error(trf("chemin de repo invalide : {}", rel)));
    if (auto ok = make_folders(*dest); !ok) return std::unexpected(std::move(ok.error()));
    auto got = extract(*live, rev, *dest, budget);
    if (!got) return std::unexpected(std::move(got.error()));
    switch (*got) {
      case Extraction::written:
      case Extraction::empty:
        // An empty Git folder makes the copy a repository to the scan, as the live one is.
        if (auto ok = make_folders(*dest / ".git"); !ok) return std::unexpected(std::move(ok.error()));
        ++extracted;
        break;
      case Extraction::missing:
        out.skipped.emplace_back(repo->name, trf("{} : révision {} absente", repo->name, label));
        break;
      case Extraction::incomplete:
        out.skipped.emplace_back(repo->name, trf("{} : historique incomplet (clone partiel) avant le {}", repo->name,
                                                 rev.substr(DATE_PREFIX.size())));
        break;
    }
  }
  if (extracted == 0) {
    std::string messages;
    for (const auto& [name, message] : out.skipped) {
      if (!messages.empty()) messages += " ; ";
      messages += message;
    }
    return std::unexpected(Error(trf("{} : aucun repo de la cible n'a cette révision ({})", label, messages)));
  }
  if (scope.cancel && scope.cancel()) return std::unexpected(cancelled());
  if (scope.log) scope.log(trf("Analyse de l'état {} ({} repo{})…", label, extracted, extracted >= 2 ? "s" : ""));

  discover::Observer observer;
  observer.progress = [](const discover::Progress&) {};
  observer.cancelled = scope.cancel ? scope.cancel : std::function<bool()>([] { return false; });
  observer.exclude = scope.excluded;
  // The server compares a past state with the map it serves: scanning that state must not take
  // the place of what the server keeps for the next rescan of its folder.
  auto scanned = discover::discover_observed(work, observer, discover::Keep::apart);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  out.graph = std::move(scanned->graph);
  return out;
}

void without_repos(Graph& graph, const std::set<std::string>& repos) {
  if (repos.empty()) return;
  const auto gone = [&](std::string_view id) {
    auto repo = repo_of(id);
    return repo && repos.contains(std::string(*repo));
  };
  std::erase_if(graph.nodes, [&](const Node& n) { return gone(n.id); });
  std::erase_if(graph.edges, [&](const Edge& e) { return gone(e.source) || gone(e.target); });
  std::erase_if(graph.findings, [&](const Finding& f) { return gone(f.subject); });
}

}  // namespace tiravelon::explore
