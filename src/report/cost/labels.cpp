// Human titles of feature groups, read from ".properties" message bundles under keys ending in
// ".label": the French bundles win over the default one, which wins over other locales.
#include <algorithm>

#include "report/cost/cost.hpp"
#include "report/cost/lines.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::cost {

namespace {

/// 0 for a French bundle, 1 for the default bundle, 2 for any other locale.
int bundle_rank(std::string_view path) {
  std::string_view name = file_name(path);
  if (name.ends_with("_fr.properties")) return 0;
  return name.find('_') == std::string_view::npos ? 1 : 2;
}

/// The value of a bundle entry with its escapes read: "\n" a space, "\uXXXX" a character,
/// "\x" the character x.
std::string unescape(std::string_view raw) {
  std::string out;
  size_t pos = 0;
  while (pos < raw.size()) {
    char32_t c = unicode::decode(raw, pos);
    if (c != U'\\') {
      unicode::append_utf8(out, c);
      continue;
    }
    if (pos >= raw.size()) break;
    char32_t e = unicode::decode(raw, pos);
    if (e == U'n') {
      out.push_back(' ');
    } else if (e == U'u') {
      // Up to four characters read as one hexadecimal number; lost when they are not one.
      std::string digits;
      for (int k = 0; k < 4 && pos < raw.size(); ++k) unicode::append_utf8(digits, unicode::decode(raw, pos));
      std::string_view d = digits;
      if (d.starts_with('+')) d.remove_prefix(1);
      bool ok = !d.empty();
      uint32_t value = 0;
      for (char h : d) {
        int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
        if (v < 0) {
          ok = false;
          break;
        }
        value = value * 16 + static_cast<uint32_t>(v);
      }
      if (ok && !(value >= 0xD800 && value <= 0xDFFF)) unicode::append_utf8(out, value);
    } else {
      unicode::append_utf8(out, e);
    }
  }
  return out;
}

/// Whether an unescaped value can be a title: not empty, no markup or placeholder, and not
/// starting with a lower-case letter.
bool usable(std::string_view value) {
  if (value.empty() || value.find('<') != std::string_view::npos || value.find('{') != std::string_view::npos) {
    return false;
  }
  size_t pos = 0;
  char32_t first = unicode::decode(value, pos);
  return !((first >= U'a' && first <= U'z') || unicode::is_lowercase(first));
}

}  // namespace

Labels Labels::read(std::span<const front::SourceFile> resources) {
  std::vector<const front::SourceFile*> bundles;
  for (const front::SourceFile& r : resources) {
    if (r.first.ends_with(".properties")) bundles.push_back(&r);
  }
  std::stable_sort(bundles.begin(), bundles.end(), [](const front::SourceFile* a, const front::SourceFile* b) {
    int ra = bundle_rank(a->first), rb = bundle_rank(b->first);
    if (ra != rb) return ra < rb;
    return a->first < b->first;
  });

  struct Entry {
    Label label;
    bool prefixed = false;
  };
  std::map<std::string, Entry> found;
  for (const front::SourceFile* bundle : bundles) {
    uint64_t number = 0;
    for_each_line(bundle->second, [&](std::string_view line) {
      ++number;
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) return;
      std::string_view key = unicode::trim(line.substr(0, eq));
      if (key.size() < 6 || !key.ends_with(".label")) return;
      std::string_view name = key.substr(0, key.size() - 6);
      bool prefixed = false;
      if (name.size() >= 6 && name.starts_with("react.")) {
        name.remove_prefix(6);
        prefixed = true;
      }
      if (name.find('.') != std::string_view::npos) return;
      std::string value = unescape(unicode::trim(line.substr(eq + 1)));
      if (!usable(value)) return;
      Entry entry{Label{std::move(value), bundle->first + ":" + std::to_string(number)}, prefixed};
      auto [it, inserted] = found.try_emplace(std::string(name), entry);
      if (!inserted && prefixed && !it->second.prefixed && it->second.label.place.starts_with(bundle->first)) {
        it->second = std::move(entry);
      }
    });
  }
  Labels labels;
  for (auto& [name, entry] : found) labels.entries.emplace(name, std::move(entry.label));
  return labels;
}

const Label* Labels::find(std::string_view name) const {
  auto it = entries.find(std::string(name));
  return it == entries.end() ? nullptr : &it->second;
}

}  // namespace tiravelon::cost
