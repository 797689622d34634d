#pragma once
// Private to the flow detectors: the few word tests their rules make on names and texts, and the
// feeding of a detector by a walk of its own.

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "discover/flows/flows.hpp"

namespace tiravelon::flows {

/// Whether `text` holds `part`.
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/// Whether `text` holds one of `parts`.
template <size_t N>
bool contains_any(std::string_view text, const std::string_view (&parts)[N]) {
  return std::any_of(std::begin(parts), std::end(parts), [&](std::string_view p) { return contains(text, p); });
}

/// The text after its last `c` (all of it without one).
inline std::string_view after_last(std::string_view text, char c) {
  size_t at = text.rfind(c);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

/// The text after its last '.' (all of it without one).
inline std::string_view last_segment(std::string_view text) { return after_last(text, '.'); }

/// The named children of a node: by index for a node with few of them, without allocating;
// through one cursor walk for a node with many, where each lookup by index would walk the
// children before it again.
class Children {
 public:
  explicit Children(Node node) : node_(node), count_(node.named_child_count()) {
    if (count_ > 16) {
      many_ = named(node);
      count_ = static_cast<uint32_t>(many_.size());
    }
  }
  struct It {
    const Children* of;
    uint32_t i;
    Node operator*() const { return of->many_.empty() ? of->node_.named_child(i) : of->many_[i]; }
    It& operator++() {
      ++i;
      return *this;
    }
    bool operator!=(const It& other) const { return i != other.i; }
  };
  It begin() const { return {this, 0}; }
  It end() const { return {this, count_}; }

 private:
  Node node_;
  uint32_t count_;
  std::vector<Node> many_;
};

/// Feeds `detector` every named node under `root`, in the order of `walk`.
template <class Detector>
void feed(Detector& detector, Node root) {
  flows::walk(root, [&](Node node) { detector.visit(node); });
}

/// The flows of the tree under `root`, appended to `found` by a `Detector` made of the root and
/// the text and fed by a walk of its own.
template <class Detector>
void detect(Node root, std::string_view text, Found& found) {
  Detector detector(root, text);
  feed(detector, root);
  detector.finish(found);
}

/// The file context a `Detector` made of the root and the text reads in a walk of its own.
template <class Detector>
auto context_after_walk(Node root, std::string_view text) {
  Detector detector(root, text);
  feed(detector, root);
  return detector.context();
}

}  // namespace tiravelon::flows
