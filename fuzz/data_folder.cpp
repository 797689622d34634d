// The stores of the window mode's data folder as a disk, an older build or another program may
// leave them. The first byte picks the store: bit 0 clear, the recent folders
// ("recents.json"); set, the exclusion scopes ("perimetres.json"); the rest is the file. What
// reads must survive a rewrite by the store's own writer: reading, then an update that touches
// no entry of the file, then reading again gives the same entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "surface/app/data.hpp"
#include "surface/app/folders.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  if (size == 0) return 0;
  static const std::filesystem::path DIR = [] {
    ::setenv("XDG_DATA_HOME", (fuzz::scratch_dir() / "data").c_str(), 1);
    const std::filesystem::path dir = *app::data_dir();
    std::filesystem::create_directories(dir);
    return dir;
  }();
  // A folder that the stores seldom name: forgetting it or clearing its scope changes no other
  // entry. The fuzzer can learn its name from the comparisons and write it into a store, and
  // then its own entry goes, as it should.
  static const std::filesystem::path GONE = fuzz::scratch_dir() / "gone";
  const bool scopes = (data[0] & 1) != 0;
  {
    std::ofstream out(DIR / (scopes ? "perimetres.json" : "recents.json"), std::ios::binary | std::ios::trunc);
    out << fuzz::text_of(data + 1, size - 1);
    fuzz::check(static_cast<bool>(out.flush()), "the store was not written");
  }
  if (scopes) {
    const auto before = app::scopes();
    for (const auto& [key, entries] : before) (void)app::scope(std::filesystem::path(key));
    app::set_scope(GONE, {});
    auto kept = before;
    kept.erase(app::scope_key(GONE));
    fuzz::check(app::scopes() == kept, "the scopes changed when another folder's was cleared");
    return 0;
  }
  const auto before = app::recents();
  for (size_t i = 1; i < before.size(); ++i) {
    fuzz::check(before[i - 1].at >= before[i].at, "the recent folders are not newest first");
  }
  app::forget(GONE);
  auto kept = before;
  std::erase_if(kept, [](const app::Recent& r) { return app::same_path(app::plain(r.path), app::plain(GONE)); });
  fuzz::check(app::recents() == kept, "the recent folders changed when another one was forgotten");
  return 0;
}
