// The names through which one file can send HTTP requests, and what each stands for: fetch
// functions, client objects, its own wrappers and the wrappers it imports under local names.
#include <algorithm>

#include "discover/front/calls.hpp"

namespace tiravelon::front {

// Keys sort by file index first and then by name, and the empty string sorts before every other
// name, so for file 3 the range runs from the first key at or after (3, "") up to, but not
// including, the first at or after (4, ""). A file without wrappers gives two equal iterators.
// Both point into `wrappers`, which must outlive them.
FileWrappers wrappers_in(const Wrappers& wrappers, size_t file) {
  return {wrappers.lower_bound({file, std::string()}), wrappers.lower_bound({file + 1, std::string()})};
}

CalleeList callees_of(size_t file, const FileInfo& info, const std::set<std::string>& client_names,
                      const Wrappers& wrappers, const Infos& infos, const Resolve& resolve) {
  return callees_through(file, info, client_names, [&](size_t f) { return wrappers_in(wrappers, f); }, infos, resolve);
}

CalleeList callees_through(size_t file, const FileInfo& info, const std::set<std::string>& client_names,
                           const std::function<FileWrappers(size_t)>& of_file, const Infos& infos,
                           const Resolve& resolve) {
  CalleeList out;
  out.emplace_back("fetch", Callee{Callee::Fetch{}});
  out.emplace_back("$fetch", Callee{Callee::Fetch{}});
  for (const std::string& name : client_names) out.emplace_back(name, Callee{Callee::Client{}});

  // The part of a name after its first '.'.
  auto after_dot = [](const std::string& n) { return n.substr(n.find('.') + 1); };

  for (auto [it, end] = of_file(file); it != end; ++it) {
    const std::string& name = it->first.second;
    // An own wrapper "api.get" is also listed as "this.get". A name with two dots such as "a.b.c"
    // gets no such twin, and one already starting with "this." would only repeat itself.
    out.emplace_back(name, Callee{it->second});
    // An object's or class's own code calls its members through `this`.
    if (name.find('.') != std::string::npos && !name.starts_with("this.") &&
        after_dot(name).find('.') == std::string::npos) {
      out.emplace_back("this." + after_dot(name), Callee{it->second});
    }
  }

  for (const auto& [local, binding] : info.imports) {
    const auto& [line, imported] = binding;
    auto target = resolve ? resolve(file, line) : std::nullopt;
    // An import adds nothing when there is no resolver, the line resolves to no file, or the
    // target has no facts; the checks must precede the dereference below.
    if (!target || *target >= infos.size() || !infos[*target]) continue;
    const Exports& exported = infos[*target]->exports;
    for (auto [it, end] = of_file(*target); it != end; ++it) {
      const std::string& name = it->first.second;
      for (const auto& [export_name, local_name] : exported) {
        // The character after the prefix must be '.': a local "api" covers "api" and "api.get",
        // but not "apiBase.get".
        bool names_it = local_name == name ||
                        (name.size() > local_name.size() && name.starts_with(local_name) && name[local_name.size()] == '.');
        if (!names_it) continue;
        if (imported == "*") {
          out.emplace_back(local + "." + (export_name == "default" ? name : export_name), Callee{it->second});
        } else if (imported == export_name) {
          // With "api" imported as "client", a wrapper "api" is listed as "client" and "api.get"
          // as "client.get".
          if (name.find('.') == std::string::npos || name == imported) {
            out.emplace_back(local, Callee{it->second});
          } else {
            out.emplace_back(local + "." + after_dot(name), Callee{it->second});
          }
        }
      }
    }
  }

  // Longest first puts "api.get" ahead of "api". Being stable, the sort keeps names of equal
  // length in the order added, so own wrappers stay before imported ones.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return out;
}

}  // namespace tiravelon::front
