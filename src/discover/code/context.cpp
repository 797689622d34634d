/*
 * Builds the lookup tables that import resolution reads and collects what its phases find.
 * `Indexes` fills its path table first, because reading the workspaces' manifests looks files up
 * in it; a `Context` then borrows such tables or makes its own. Phases report through the `add_`
 * methods, and `add_import` turns a byte offset into a line and column with one `Positions` per
 * evidence file. Where `Context::each` uses several threads, views write to separate outputs that
 * `join` merges in item order.
 */
#include "discover/code/context.hpp"

#include <algorithm>
#include <cstring>

#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "discover/code/relpath.hpp"
#include "discover/code/tsconfig.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::code {

PathIndex::PathIndex(std::span<const Input> inputs) {
  map_.reserve(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) map_.insert_or_assign({inputs[i].repo, inputs[i].path}, i);
}

std::optional<size_t> PathIndex::find(uint64_t repo, std::string_view path) const {
  auto it = map_.find({repo, path});
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

std::pair<uint32_t, uint32_t> Positions::chars(size_t offset) {
  offset = std::min(offset, text_.size());
  while (scanned_ < offset) {
    const void* lf = std::memchr(text_.data() + scanned_, '\n', offset - scanned_);
    if (lf == nullptr) {
      scanned_ = offset;
      break;
    }
    scanned_ = static_cast<size_t>(static_cast<const char*>(lf) - text_.data()) + 1;
    starts_.push_back(scanned_);
  }
  // An earlier call may have scanned past `offset`, so the last start is not always the right one.
  // `starts_` begins with 0, so `after` is never the first element and `line` is at least 1.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const size_t line = static_cast<size_t>(after - starts_.begin());
  const size_t start = starts_[line - 1];
  // The running count only moves forward: another line, or an offset before the cursor, restarts
  // it at the line's start.
  if (cursor_line_ != start || cursor_pos_ > offset) {
    cursor_line_ = start;
    cursor_pos_ = start;
    cursor_count_ = 0;
  }
  // A line start is a character start (no sequence, valid or not, takes in the line feed before
  // it), so decoding from it finds the characters that decoding from the text's start would.
  while (cursor_pos_ < offset) {
    ++cursor_count_;
    unicode::decode(text_, cursor_pos_);
  }
  return {static_cast<uint32_t>(line), static_cast<uint32_t>(cursor_count_ + 1)};
}

std::set<std::pair<uint64_t, std::string_view>> python_roots(std::span<const Input> inputs) {
  static constexpr std::string_view MARKERS[] = {"setup.py", "setup.cfg", "manage.py",
                                                 "pyproject.toml"};
  std::set<std::pair<uint64_t, std::string_view>> roots;
  for (const Input& in : inputs) {
    size_t slash = in.path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? in.path : in.path.substr(slash + 1);
    // The last test also takes names such as "requirements-dev.txt".
    bool marker = std::find(std::begin(MARKERS), std::end(MARKERS), name) != std::end(MARKERS) ||
                  (name.size() >= 12 && name.starts_with("requirements") && name.ends_with(".txt"));
    if (!marker) continue;
    // A marker at the top of the repository gives the empty folder, "a/b/setup.py" gives "a/b".
    // The folder is a view into the input's path, so the inputs must outlive the set.
    roots.emplace(in.repo, slash == std::string_view::npos ? std::string_view() : in.path.substr(0, slash));
  }
  return roots;
}

Indexes::Indexes(std::span<const Input> inputs) : paths(inputs), python_roots(code::python_roots(inputs)) {}

Indexes::Indexes(std::span<const Input> inputs, std::span<const Workspace> workspaces) : Indexes(inputs) {
  read_workspaces(inputs, workspaces);
}

void Indexes::read_workspaces(std::span<const Input> inputs, std::span<const Workspace> workspaces) {
  std::vector<size_t> files;
  for (const Workspace& ws : workspaces) {
    auto file = paths.find(ws.repo, join(ws.dir, "package.json"));
    // A manifest already held is not read again, so a repeated call adds only new files.
    if (file && !manifests.contains(*file)) files.push_back(*file);
  }
  std::sort(files.begin(), files.end());
  // Two workspaces may name one folder; with duplicates gone, each file has one slot in `read`,
  // which its worker fills without a lock. The map itself is touched only after the threads are
  // done.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  // A tree of many services has hundreds of workspaces, each read by the JSON parser.
  std::vector<std::optional<PackageJson>> read(files.size());
  parallel_chunks(files.size(), 8, [&](size_t k) {
    if (auto got = read_package_json(inputs[files[k]].text)) read[k] = std::move(*got);
  }, platform::default_parallelism());
  // A file that did not read still gets an entry, an empty one, which `package_json` reports as
  // null. The ascending order makes the end hint right when the map starts empty.
  for (size_t k = 0; k < files.size(); ++k) manifests.emplace_hint(manifests.end(), files[k], std::move(read[k]));
}

// `owned_` and `indexes_` are declared before the other members and so are set first; `paths` and
// `python_roots` refer into them. `threads` is raised to 1 because `threads_for` clamps between 1
// and it.
Context::Context(std::span<const Input> inputs_, std::span<const Workspace> workspaces_,
                 const Parsed& parsed_, Output& out_, unsigned threads_, const Indexes* indexes)
    : owned_(indexes ? nullptr : std::make_unique<const Indexes>(inputs_, workspaces_)),
      indexes_(indexes ? *indexes : *owned_),
      inputs(inputs_),
      workspaces(workspaces_),
      parsed(parsed_),
      paths(indexes_.paths),
      python_roots(indexes_.python_roots),
      out(out_),
      threads(std::max(threads_, 1u)) {}

// `threads` stays 1 and `lines_` starts empty, so a view starts no threads of its own and shares
// no position cache with other workers. The memo is not taken from `base`: `each` sets one per
// worker.
Context::Context(const Context& base, Output& out_)
    : indexes_(base.indexes_),
      inputs(base.inputs),
      workspaces(base.workspaces),
      parsed(base.parsed),
      paths(base.paths),
      python_roots(base.python_roots),
      out(out_),
      reuse(base.reuse) {}

const PackageJson* Context::package_json(size_t file) const {
  auto it = indexes_.manifests.find(file);
  return it == indexes_.manifests.end() || !it->second ? nullptr : &*it->second;
}

std::shared_ptr<TsConfigs> Context::fresh_memo() { return std::make_shared<TsConfigs>(); }

// Names found for one file by several parts are united, while for smells, flows and languages the
// later part replaces the earlier. The parts are left partly emptied.
void join(Output& into, std::span<Output> parts) {
  size_t imports = into.imports.size();
  for (const Output& part : parts) imports += part.imports.size();
  into.imports.reserve(imports);
  // The parts come in file order, so most keys land at the end of the maps: hinted there.
  for (Output& part : parts) {
    into.imports.insert(into.imports.end(), part.imports.begin(), part.imports.end());
    for (auto& [file, names] : part.externals) {
      into.externals.try_emplace(into.externals.end(), file)->second.merge(names);
    }
    into.imported_names.merge(part.imported_names);
    for (auto& [file, list] : part.smells) into.smells.insert_or_assign(into.smells.end(), file, std::move(list));
    for (auto& [file, found] : part.flows) into.flows.insert_or_assign(into.flows.end(), file, std::move(found));
    for (auto& [file, lang] : part.langs) into.langs.insert_or_assign(into.langs.end(), file, lang);
    into.over_budget.insert(into.over_budget.end(), part.over_budget.begin(), part.over_budget.end());
  }
}

void Context::add_import(size_t from, size_t to, std::optional<std::string_view> rule,
                         size_t offset, std::optional<size_t> evidence_file) {
  // This comes before the position is worked out, so a dropped self-import costs no scan of the
  // text.
  if (from == to) return;
  size_t file = evidence_file.value_or(from);
  auto lines = lines_.find(file);
  if (lines == lines_.end()) {
    lines = lines_.try_emplace(file, file < inputs.size() ? inputs[file].text : std::string_view()).first;
  }
  auto [line, column] = lines->second.chars(offset);
  out.imports.push_back(Import{evidence_file, from, to, rule, line, column});
}

void Context::add_external(size_t file, std::string name) {
  out.externals[file].insert(std::move(name));
}

void Context::add_imported_name(uint64_t repo, std::string name) {
  out.imported_names.emplace(repo, std::move(name));
}

}  // namespace tiravelon::code
