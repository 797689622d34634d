#pragma once
// The lines of a text as the cost model reads them: split at each line feed, a carriage return
// just before it dropped, a last line without a line feed counted, nothing after a final one.

#include <string_view>

namespace tiravelon::cost {

/// Calls `each(line)` for every line of `text`, in order.
template <class Each>
void for_each_line(std::string_view text, Each each) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    each(line);
  }
}

}  // namespace tiravelon::cost
