// Files of the window mode's analysis cache, as a disk, another build or a planted file may leave
// them: a header line, then a map. The first byte picks the header: bit 0 clear, the rest of the
// input is the whole file; set, the store's own header for the folder comes first, so that the
// rest reaches the map reader and the reading guide built at once from a reopened map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "core/map_file.hpp"
#include "surface/app/cache.hpp"
#include "surface/app/data.hpp"
#include "surface/serve/scan.hpp"
#include "surface/serve/session.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  if (size == 0) return 0;
  // The data folder inside the scratch folder, for the whole run.
  static const std::filesystem::path FOLDER = [] {
    ::setenv("XDG_DATA_HOME", (fuzz::scratch_dir() / "data").c_str(), 1);
    const std::filesystem::path folder = fuzz::scratch_dir() / "checkout";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(*app::cache_dir());
    return folder;
  }();
  const bool own_header = (data[0] & 1) != 0;
  const std::string_view rest = fuzz::text_of(data + 1, size - 1);
  std::string file;
  if (own_header) {
    file = app::header_line(app::CacheHeader{std::string(serve::build_revision()), app::scope_key(FOLDER), {}, 1});
    file += '\n';
  }
  file += rest;
  {
    std::ofstream out(*app::cache_file(FOLDER, {}), std::ios::binary | std::ios::trunc);
    out << file;
    fuzz::check(static_cast<bool>(out.flush()), "the cache file was not written");
  }
  (void)app::read_header(std::string_view(file).substr(0, file.find('\n')));

  // What the server does when it reopens a folder: the entry, its map, the guide and the folders.
  auto entry = app::cached_analysis(FOLDER, {});
  if (own_header) {
    fuzz::check(entry.has_value(), "the store's own header was refused");
    fuzz::check(entry->second == rest, "the cached map is not the bytes after the header");
  }
  if (!entry) return 0;
  auto map = read_graph(entry->second);
  if (!map) return 0;
  (void)serve::scan_of(FOLDER, std::move(*map), serve::text(std::move(entry->second)), "");
  return 0;
}
