#include "discover/code/context.hpp"

#include <algorithm>
#include <tuple>

namespace tiravelon::code {

PathIndex::PathIndex(std::span<const Input> inputs) {
  std::vector<std::tuple<uint64_t, std::string_view, size_t>> triples;
  triples.reserve(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) triples.emplace_back(inputs[i].repo, inputs[i].path, i);
  std::stable_sort(triples.begin(), triples.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  for (const auto& [repo, path, index] : triples) map_.insert_or_assign({repo, path}, index);
}

std::optional<size_t> PathIndex::find(uint64_t repo, std::string_view path) const {
  auto it = map_.find({repo, path});
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

std::set<std::pair<uint64_t, std::string_view>> python_roots(std::span<const Input> inputs) {
  static constexpr std::string_view MARKERS[] = {"setup.py", "setup.cfg", "manage.py",
                                                 "pyproject.toml"};
  std::set<std::pair<uint64_t, std::string_view>> roots;
  for (const Input& in : inputs) {
    size_t slash = in.path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? in.path : in.path.substr(slash + 1);
    bool marker = std::find(std::begin(MARKERS), std::end(MARKERS), name) != std::end(MARKERS) ||
                  (name.size() >= 12 && name.starts_with("requirements") && name.ends_with(".txt"));
    if (!marker) continue;
    roots.emplace(in.repo, slash == std::string_view::npos ? std::string_view() : in.path.substr(0, slash));
  }
  return roots;
}

Context::Context(std::span<const Input> inputs_, std::span<const Workspace> workspaces_,
                 const Parsed& parsed_, Output& out_)
    : inputs(inputs_),
      workspaces(workspaces_),
      parsed(parsed_),
      paths(inputs_),
      python_roots(code::python_roots(inputs_)),
      out(out_) {}

void Context::add_import(size_t from, size_t to, std::optional<std::string_view> rule,
                         size_t offset, std::optional<size_t> evidence_file) {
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
