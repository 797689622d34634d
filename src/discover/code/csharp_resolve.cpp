/*
 * Turns the names met in C# files into links between files. Project files are parsed first, then
 * source files are dealt out to projects by folder and Compile items. For one project at a time,
 * the declarations it can see are indexed and the names in its own members are looked up in that
 * index. The final phase gathers summaries and project files from the context, takes a remembered
 * result when the inputs are the same, and records the links as imports. Much of the data is
 * borrowed views, so inputs and summaries must outlive a resolution.
 */
#include "discover/code/csharp_resolve.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <variant>

#include "discover/code/context.hpp"
#include "discover/code/csharp_lookup.hpp"
#include "discover/memo.hpp"

namespace tiravelon::csharp {

namespace {

using Key = std::pair<uint64_t, std::string_view>;

// A path without a slash gives the empty folder, which stands for the repository root:
// "src/App/A.cs" gives "src/App", "A.cs" gives "".
std::string_view folder_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

// Joined paths must come out spelt as the scan spells them, since `resolve` matches them by exact
// text: in "src/App/App.csproj", the reference "..\Lib\Lib.csproj" becomes "src/Lib/Lib.csproj".
Project project(std::string_view path, std::string_view text) {
  Project p;
  p.dir = folder_of(path);
  for (const std::string& r : includes(text, "ProjectReference")) p.references.push_back(join(p.dir, r));
  for (const std::string& c : includes(text, "Compile")) {
    // Patterns are not expanded; the later exact path lookup could not match them to the files
    // they cover.
    if (c.find('*') == std::string::npos) p.compile.push_back(join(p.dir, c));
  }
  p.usings = includes(text, "Using");
  return p;
}

std::vector<Found> resolve(std::span<const FileEntry> files, const Projects& projects) {
  if (projects.empty()) return {};

  std::map<Key, size_t> path_table;
  for (size_t i = 0; i < files.size(); ++i) path_table.insert_or_assign({files[i].repo, files[i].path}, i);

  std::vector<std::pair<Key, const Project*>> list;
  std::map<Key, size_t> project_table;
  std::map<Key, size_t> folder_table;
  for (const auto& [key, p] : projects) {
    // The size is read before the append below, so it is the position this project is about to
    // take in `list` and, later, in `members`.
    project_table.emplace(key, list.size());
    // Of several project files in one folder, the one whose path sorts last owns it.
    folder_table.insert_or_assign({key.first, p.dir}, list.size());
    list.emplace_back(key, &p);
  }

  // Members: files under a project's folder (the deepest project wins), then its Compile items.
  std::vector<std::vector<size_t>> members(list.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // Climbs from the file's own folder upwards and stops at the first owner:
    // "src/App/Models/A.cs" tries "src/App/Models", then "src/App", then "src", then the root.
    std::string_view folder = folder_of(files[i].path);
    while (true) {
      if (auto it = folder_table.find({files[i].repo, folder}); it != folder_table.end()) {
        members[it->second].push_back(i);
        break;
      }
      // Tested after the lookup so that a project in the root can still own the file. The parent
      // of "" is "" again, so without this exit the loop would never end.
      if (folder.empty()) break;
      folder = folder_of(folder);
    }
  }
  // A Compile item adds to the folder rule, so one file may belong to several projects or be
  // listed twice in one; the pair sets below keep its links single.
  for (size_t p = 0; p < list.size(); ++p) {
    uint64_t repo = list[p].first.first;
    for (const std::string& c : list[p].second->compile) {
      if (auto it = path_table.find({repo, c}); it != path_table.end()) members[p].push_back(it->second);
    }
  }

  std::vector<Found> out;
  // These sets span the loop over projects: for a file shared by several, the first project to
  // find a pair fixes the offset of its link.
  std::set<std::pair<size_t, size_t>> named;
  std::set<std::pair<size_t, size_t>> dispatched;

  for (size_t p = 0; p < list.size(); ++p) {
    // Projects visible from p: itself and all it reaches through references, within its repository.
    std::vector<bool> visible(list.size(), false);
    visible[p] = true;
    std::vector<size_t> stack{p};
    while (!stack.empty()) {
      size_t q = stack.back();
      stack.pop_back();
      uint64_t repo = list[q].first.first;
      for (const std::string& r : list[q].second->references) {
        auto it = project_table.find({repo, r});
        // Marking a project before it is pushed lets circular references end; a reference to a
        // project that was not scanned is skipped.
        if (it == project_table.end() || visible[it->second]) continue;
        visible[it->second] = true;
        stack.push_back(it->second);
      }
    }

    // Built anew for each project, so a lookup cannot reach a declaration outside what `p` sees.
    NamespaceTree tree;
    TypeIndex types;
    ExtensionIndex extensions;
    std::map<size_t, std::vector<NamespaceTree::Id>> nodes;  // of each visible member's entries
    for (size_t q = 0; q < list.size(); ++q) {
      if (!visible[q]) continue;
      for (size_t e : members[q]) {
        const Summary& s = *files[e].summary;
        const std::vector<NamespaceTree::Id>& of = nodes.try_emplace(e, declare_namespaces(tree, s)).first->second;
        // A negative entry index means the declaration stands outside any namespace.
        auto node = [&](int32_t ns) { return ns < 0 ? NamespaceTree::GLOBAL : of[static_cast<size_t>(ns)]; };
        for (const auto& [ns, name] : s.types) types[{node(ns), name}].push_back(e);
        for (const auto& [ns, name] : s.extensions) extensions[name].emplace_back(node(ns), e);
      }
    }

    // Global usings come from `p` and its own members, not from the projects it references,
    // although their types are visible. The list must be complete before a `Lookup` borrows it.
    std::vector<UsingKind> globals;
    for (const std::string& u : list[p].second->usings) globals.push_back(UsingKind{UsingKind::Tag::namespace_, "", u});
    for (size_t e : members[p]) {
      for (const Using& u : files[e].summary->usings) {
        if (u.global) globals.push_back(u.kind);
      }
    }

    for (size_t e : members[p]) {
      const FileEntry& f = files[e];
      const Summary& s = *f.summary;
      Lookup lookup{s, nodes.at(e), tree, types, extensions, globals};

      std::vector<std::pair<size_t, uint32_t>> candidates;
      for (const Ref& r : s.refs) {
        for (size_t hit : lookup.find(r)) candidates.emplace_back(hit, r.offset);
      }
      // Static and alias usings name a type themselves, so they link to its declaring files:
      // "Shop.Box<int>" splits into "Shop" and "Box<int>", then loses its type arguments and is
      // sought as "Box". Running after the references lets a pair already found there keep its
      // real offset instead of 0.
      for (const Using& u : s.usings) {
        if (u.kind.tag == UsingKind::Tag::namespace_) continue;
        auto [ns, name] = split_last_dot(u.kind.target);
        name = name.substr(0, name.find('<'));
        if (auto it = types.find({tree.find(NamespaceTree::NONE, ns), name}); it != types.end()) {
          for (size_t hit : it->second) candidates.emplace_back(hit, 0);
        }
      }
      for (const auto& [hit, offset] : candidates) {
        size_t to = files[hit].file;
        if (to == f.file) continue;
        if (named.emplace(f.file, to).second) out.push_back(Found{f.file, to, offset, false});
      }

      // The message is looked up from the handler's position, but the link is turned round: it
      // runs from the file declaring the message to the handler.
      for (const auto& [message, offset] : s.handlers) {
        Ref r{message, "", offset, false, RefKind::plain};
        for (size_t hit : lookup.find(r)) {
          size_t from = files[hit].file;
          if (from == f.file) continue;
          if (dispatched.emplace(from, f.file).second) out.push_back(Found{from, f.file, offset, true});
        }
      }
    }
  }

  // A name link and a dispatch link can tie on all three keys; the stable sort then leaves them in
  // the order they were found.
  std::stable_sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    return std::tie(a.from, a.offset, a.to) < std::tie(b.from, b.offset, b.to);
  });
  return out;
}

}  // namespace tiravelon::csharp

namespace tiravelon::code {

void csharp_imports(Context& ctx, std::span<const size_t> files) {
  if (files.empty()) return;
  const Parsed& parsed = ctx.parsed;

  // The C# files, with the summary that heads each one's fact list.
  std::vector<csharp::FileEntry> entries;
  // Both lists ascend by file index, so one forward pass pairs them: with languages for files 2, 5
  // and 9, asking for 5 skips 2, and asking for 9 goes on from there.
  size_t e = 0;
  for (size_t file : files) {
    while (e < parsed.langs.size() && parsed.langs[e].first < file) ++e;
    if (e == parsed.langs.size() || parsed.langs[e].first != file) continue;
    const std::vector<Spec>& facts = *parsed.facts[e];
    if (facts.empty()) continue;
    const auto* fact = std::get_if<CSharpSummary>(&facts.front());
    if (!fact || !fact->summary) continue;
    const Input& in = ctx.inputs[file];
    entries.push_back(csharp::FileEntry{in.path, file, in.repo, fact->summary.get()});
  }
  if (entries.empty()) return;

  std::vector<size_t> project_files;
  for (size_t i = 0; i < ctx.inputs.size(); ++i) {
    if (ctx.inputs[i].path.ends_with(".csproj")) project_files.push_back(i);
  }

  // Name resolution reads the summaries of the C# files, which their contents give, and the
  // project files: a resolution that may reuse takes the links of the last one that read the same.
  static discover::Memo<std::vector<csharp::Found>> memo;
  std::string key;
  std::shared_ptr<const std::vector<csharp::Found>> found;
  if (ctx.reuse) {
    discover::KeyBuilder k;
    auto file = [&](size_t index) {
      const Input& in = ctx.inputs[index];
      // The index is part of the key because stored links carry file indexes; the same contents at
      // other positions would make them point to the wrong files.
      k.number(index).number(in.repo).field(in.path).field(in.hash);
      // Without a content hash, the text itself.
      k.field(in.hash.empty() ? in.text : std::string_view());
    };
    // Writing the counts marks where the C# files end and the project files begin.
    k.number(entries.size());
    for (const csharp::FileEntry& entry : entries) file(entry.file);
    k.number(project_files.size());
    for (size_t index : project_files) file(index);
    key = k.finish();
    found = memo.find(key);
  }
  // Reached with nothing found either because reuse is off or because no stored result has this
  // key.
  if (!found) {
    csharp::Projects projects;
    for (size_t index : project_files) {
      const Input& in = ctx.inputs[index];
      projects.insert_or_assign({in.repo, in.path}, csharp::project(in.path, in.text));
    }
    found = std::make_shared<const std::vector<csharp::Found>>(csharp::resolve(entries, projects));
    if (ctx.reuse) memo.keep(std::move(key), found);
  }

  for (const csharp::Found& f : *found) {
    if (f.mediatr) {
      // The offset of a dispatch link lies in the handler's file, not in `f.from`, so `f.to` is
      // passed a second time along with it.
      ctx.add_import(f.from, f.to, "csharp.mediatr-dispatch@1", f.offset, f.to);
    } else {
      ctx.add_import(f.from, f.to, "csharp.name-lookup@1", f.offset);
    }
  }
}

}  // namespace tiravelon::code
