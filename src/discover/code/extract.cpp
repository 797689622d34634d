#include "discover/code/extract.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <variant>

#include "core/parallel.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::code {

namespace {

unsigned long long millis_since(std::chrono::steady_clock::time_point t) {
  auto elapsed = std::chrono::steady_clock::now() - t;
  if (elapsed.count() < 0) return 0;
  return static_cast<unsigned long long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool timing() { return std::getenv("TIRAVELON_TIMING") != nullptr; }

}  // namespace

Output extract_with(std::span<const Input> inputs, std::span<const Workspace> workspaces,
                    const Hooks& hooks) {
  return extract_with(inputs, workspaces, hooks, Options{});
}

Output extract_with(std::span<const Input> inputs, std::span<const Workspace> workspaces,
                    const Hooks& hooks, const Options& options) {
  // 1. The single parse of every source file.
  Parsed parsed = parse_phase(inputs, hooks,
                              ParseOptions{options.processors, options.cache, options.analysers});
  return resolve_parsed(inputs, workspaces, std::move(parsed), options);
}

namespace {

// The facts of entry `e` of the language list that the driver reads itself: module specifiers and
// Python imports to their resolvers, smells and flows into the output.
void file_facts(Context& ctx, const Resolvers& resolve, size_t e) {
  const auto& [index, lang] = ctx.parsed.langs[e];
  for (const Spec& fact : *ctx.parsed.facts[e]) {
    std::visit(
        [&](const auto& f) {
          using T = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<T, Module>) {
            if (lang != Lang::go && resolve.module) resolve.module(ctx, index, f);
          } else if constexpr (std::is_same_v<T, PyImport>) {
            if (resolve.python) resolve.python(ctx, index, f);
          } else if constexpr (std::is_same_v<T, CSharpSummary>) {
            if (!f.smells.empty()) ctx.out.smells.insert_or_assign(index, f.smells);
          } else if constexpr (std::is_same_v<T, Smells>) {
            if (!f.list.empty()) ctx.out.smells.insert_or_assign(index, f.list);
          } else if constexpr (std::is_same_v<T, Flows>) {
            if (f.found) ctx.out.flows.insert_or_assign(index, f.found);
          }
          // Java and Go package facts are read by their own phases.
        },
        fact);
  }
}

}  // namespace

Output resolve_parsed(std::span<const Input> inputs, std::span<const Workspace> workspaces, Parsed parsed,
                      const Options& options) {
  const Resolvers& resolve = options.resolvers ? *options.resolvers : default_resolvers();

  // 2. The path index, the Python roots and the languages.
  auto t1 = std::chrono::steady_clock::now();
  Output out;
  unsigned processors = options.processors ? options.processors : platform::processor_count();
  Context ctx(inputs, workspaces, parsed, out, worker_count(processors), options.indexes);
  ctx.reuse = options.reuse;
  for (const auto& [index, lang] : parsed.langs) out.langs.emplace_hint(out.langs.end(), index, lang);
  out.over_budget = parsed.over_budget;
  if (timing()) std::fprintf(stderr, "    index des chemins : %llu ms\n", millis_since(t1));

  // 3. Each file's facts, in file order.
  std::vector<size_t> csharp_files;
  for (size_t e = 0; e < parsed.langs.size(); ++e) {
    const std::vector<Spec>& facts = *parsed.facts[e];
    if (!facts.empty() && std::holds_alternative<CSharpSummary>(facts.front())) {
      csharp_files.push_back(parsed.langs[e].first);
    }
  }
  ctx.each(parsed.langs.size(), [&](Context& view, size_t e) { file_facts(view, resolve, e); });

  // 4 to 6. The phases that need the whole scan: C#, Java, Go.
  if (!csharp_files.empty() && resolve.csharp) resolve.csharp(ctx, csharp_files);
  if (resolve.java) resolve.java(ctx);
  if (resolve.go) resolve.go(ctx);

  if (timing()) {
    std::fprintf(stderr, "    résolution : %llu ms (%llu imports)\n", millis_since(t1),
                 static_cast<unsigned long long>(out.imports.size()));
  }
  // The parse's facts are read no more: freed on every processor, since a large tree's take long
  // to free (those the cache shares only lose a reference).
  parallel_chunks(parsed.facts.size(), 256, [&](size_t e) { parsed.facts[e].reset(); },
                  platform::default_parallelism());
  return out;
}

}  // namespace tiravelon::code
