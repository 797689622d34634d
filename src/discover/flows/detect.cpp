// The flow detection driver: one detector per language over the file's single tree, then the
// flows in a fixed order without repeats and the declared names sorted.
#include <algorithm>

#include "discover/flows/csharp.hpp"
#include "discover/flows/flows.hpp"
#include "discover/flows/go.hpp"
#include "discover/flows/java.hpp"
#include "discover/flows/js.hpp"
#include "discover/flows/python.hpp"
#include "discover/flows/words.hpp"

namespace tiravelon::flows {

std::unique_ptr<Rider> rider(code::Lang lang, Node root, std::string_view text) {
  switch (lang) {
    case code::Lang::typescript:
    case code::Lang::tsx:
    case code::Lang::javascript:
      return std::make_unique<js::Detector>(root, text);
    case code::Lang::python:
      return std::make_unique<python::Detector>(root, text);
    case code::Lang::go:
      return std::make_unique<go::Detector>(root, text);
    case code::Lang::java:
      return std::make_unique<java::Detector>(root, text);
    default:
      return nullptr;
  }
}

Found from_tree(code::Lang lang, Node root, std::string_view text) {
  Found found;
  if (lang == code::Lang::csharp) {
    csharp::from_tree(root, text, found);
  } else if (std::unique_ptr<Rider> detector = rider(lang, root, text)) {
    feed(*detector, root);
    detector->finish(found);
  }
  order(found);
  return found;
}

void order(Found& found) {
  // Of several flows at one place and of one kind, the one a detector appended first stays.
  std::stable_sort(found.flows.begin(), found.flows.end(), [](const Flow& a, const Flow& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.col != b.col) return a.col < b.col;
    return a.kind < b.kind;
  });
  auto same_place = [](const Flow& a, const Flow& b) {
    return a.line == b.line && a.col == b.col && a.kind == b.kind;
  };
  found.flows.erase(std::unique(found.flows.begin(), found.flows.end(), same_place), found.flows.end());

  std::sort(found.declared.begin(), found.declared.end());
  found.declared.erase(std::unique(found.declared.begin(), found.declared.end()), found.declared.end());
}

std::shared_ptr<const Found> kept(Found found) {
  if (found.flows.empty() && found.declared.empty()) return nullptr;
  return std::make_shared<const Found>(std::move(found));
}

std::shared_ptr<const Found> found_of(code::Lang lang, Node root, std::string_view text) {
  return kept(from_tree(lang, root, text));
}

}  // namespace tiravelon::flows
