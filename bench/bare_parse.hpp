#pragma once
// The yardstick of the parse phase: the same files, grammars, order and threads as the phase,
// each file only parsed and its tree dropped.

#include <atomic>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "discover/code/parse.hpp"
#include "discover/code/syntax.hpp"

namespace tiravelon::bench_support {

/// Parses every file of `langs` (from `code::select_languages(inputs)`) on the threads the parse
/// phase would start for `workers` workers, taking the files in the phase's order, and hands
/// each parser and text to `parse` (which parses and keeps nothing).
template <class Parse>
void bare_parse_loop(std::span<const code::Input> inputs, const std::vector<std::pair<size_t, code::Lang>>& langs,
                     unsigned workers, Parse&& parse) {
  const std::vector<size_t> order = code::parse_order(inputs, langs);
  std::atomic<size_t> next{0};
  std::vector<std::jthread> threads;
  for (size_t t = 0; t < code::parse_threads(langs.size(), workers); ++t) {
    threads.emplace_back([&] {
      std::vector<std::pair<code::Lang, code::syntax::Parser>> parsers;
      for (size_t at = next.fetch_add(1); at < order.size(); at = next.fetch_add(1)) {
        auto [index, lang] = langs[order[at]];
        code::syntax::Parser* parser = nullptr;
        for (auto& [l, p] : parsers) {
          if (l == lang) parser = &p;
        }
        if (!parser) {
          parsers.emplace_back(lang, code::syntax::Parser());
          parser = &parsers.back().second;
          parser->set_language(code::syntax::grammar(lang));
        }
        parse(*parser, inputs[index]);
      }
    });
  }
}

}  // namespace tiravelon::bench_support
