/*
 * Builds the index of names in one search over the texts and answers lookups from it. The names
 * are sorted and made unique first, and a pattern's position in that order ties each hit to its
 * list of text ids.
 */
#include "discover/code/mentions.hpp"

#include "discover/literals.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tiravelon::code {

namespace {

// Two distinct ids are enough for `by_other_than`: whichever id is asked about, at least one of
// the two differs from it.
void record(std::vector<uint64_t>& list, uint64_t id) {
  if (list.empty() || (list.size() == 1 && list.front() != id)) list.push_back(id);
}

}  // namespace

Mentions Mentions::find(std::span<const std::string_view> names,
                        std::span<const std::pair<uint64_t, std::string_view>> texts) {
  std::vector<std::string_view> patterns;
  for (std::string_view n : names) {
    if (!n.empty()) patterns.push_back(n);
  }
  std::sort(patterns.begin(), patterns.end());
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  Mentions out;
  if (patterns.empty() || texts.empty()) return out;

  std::vector<std::vector<uint64_t>> lists(patterns.size());
  const discover::Literals words(std::vector<std::string>(patterns.begin(), patterns.end()));
  for (const auto& [id, text] : texts) {
    words.each(text, [&](size_t p, size_t start) {
      // For `foo` in `foobar foo`, the hit at 0 is refused because `b` follows it, and the hit at
      // 7 counts.
      if (delimited(text, start, start + patterns[p].size())) record(lists[p], id);
      return true;
    });
  }
  for (size_t p = 0; p < patterns.size(); ++p) {
    // The patterns are in sorted order, so each new key belongs at the end of the map, as the hint
    // says.
    if (!lists[p].empty()) out.by_name.emplace_hint(out.by_name.end(), patterns[p], std::move(lists[p]));
  }
  return out;
}

std::span<const uint64_t> Mentions::of(std::string_view name) const {
  auto it = by_name.find(name);
  if (it == by_name.end()) return {};
  return it->second;
}

bool Mentions::by_other_than(std::string_view name, uint64_t id) const {
  for (uint64_t other : of(name)) {
    if (other != id) return true;
  }
  return false;
}

}  // namespace tiravelon::code
