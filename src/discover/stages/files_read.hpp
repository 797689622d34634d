#pragma once
// A step that reads a few kinds of files alone: made from those files only, and kept for the
// rescans under their digest. Private to the stages.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "discover/endpoints/endpoints.hpp"
#include "discover/memo.hpp"
#include "discover/walk.hpp"

namespace tiravelon::discover {

/// What `make` gives of the inputs that `reads` names, given alone: its records, each citing by
/// `file` its place among them, come back citing their place among `inputs` (one per record of
/// `files`). With `keep`, the result is kept in `memo` under the digest of the files read (path,
/// content, whether the text was loaded) and given back whole while they stay the same, whatever
/// the other files become.
template <class Record, class Reads, class Make>
std::vector<Record> made_of_files_read(std::span<const FileRecord> files, std::span<const endpoints::Input> inputs,
                                       bool keep, Memo<std::vector<Record>>& memo, Reads reads, Make make) {
  std::vector<size_t> read;  // the place among `inputs` of each input read
  std::vector<endpoints::Input> subset;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!reads(inputs[i].path)) continue;
    read.push_back(i);
    subset.push_back(inputs[i]);
  }
  const std::span<const endpoints::Input> given(subset);
  std::shared_ptr<const std::vector<Record>> made;
  if (keep) {
    KeyBuilder key;
    for (size_t i : read) key.field(files[i].path).field(files[i].hash).number(files[i].text.has_value());
    const std::string k = key.finish();
    made = memo.find(k);
    if (!made) {
      made = std::make_shared<const std::vector<Record>>(make(given));
      memo.keep(k, made);
    }
  }
  std::vector<Record> out = made ? *made : make(given);
  for (Record& r : out) r.file = read[r.file];
  return out;
}

}  // namespace tiravelon::discover
