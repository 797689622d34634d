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

/// What `make` gave of a few files read alone, with the path, content digest and whether the
/// text was loaded of each file read, in order.
template <class Record>
struct FilesRead {
  std::vector<std::string> paths;
  std::vector<std::string> hashes;
  std::vector<char> loaded;
  std::vector<Record> made;

  bool same_files(std::span<const FileRecord> files, const std::vector<size_t>& read) const {
    if (read.size() != paths.size()) return false;
    for (size_t k = 0; k < read.size(); ++k) {
      const FileRecord& f = files[read[k]];
      if (f.path != paths[k] || f.hash != hashes[k] || f.text.has_value() != static_cast<bool>(loaded[k])) return false;
    }
    return true;
  }
};

/// What `make` gives of the inputs that `reads` names, given alone: its records, each citing by
/// `file` its place among them, come back citing their place among `inputs` (one per record of
/// `files`). With `keep`, the result is kept in `memo` with the files read (path, content,
/// whether the text was loaded) and given back whole while they stay the same, whatever the
/// other files become.
template <class Record, class Reads, class Make>
std::vector<Record> made_of_files_read(std::span<const FileRecord> files, std::span<const endpoints::Input> inputs,
                                       bool keep, Memo<FilesRead<Record>>& memo, Reads reads, Make make) {
  std::vector<size_t> read;  // the place among `inputs` of each input read
  std::vector<endpoints::Input> subset;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!reads(inputs[i].path)) continue;
    read.push_back(i);
    subset.push_back(inputs[i]);
  }
  const std::span<const endpoints::Input> given(subset);
  std::shared_ptr<const FilesRead<Record>> kept;
  if (keep) {
    // One result is kept at a time: the files it was made of are compared as they are, which
    // costs less than a digest of them.
    static const std::string KEY = "files read";
    kept = memo.find(KEY);
    if (!kept || !kept->same_files(files, read)) {
      auto made = std::make_shared<FilesRead<Record>>();
      for (size_t i : read) {
        made->paths.push_back(files[i].path);
        made->hashes.push_back(files[i].hash);
        made->loaded.push_back(files[i].text.has_value());
      }
      made->made = make(given);
      kept = made;
      memo.keep(KEY, kept);
    }
  }
  std::vector<Record> out = kept ? kept->made : make(given);
  for (Record& r : out) r.file = read[r.file];
  return out;
}

}  // namespace tiravelon::discover
