#include "surface/cli/scan_command.hpp"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "platform/atomic_write.hpp"
#include "platform/system.hpp"

namespace tiravelon::cli {

namespace {

constexpr std::string_view MAP_FOLDER = ".tiravelon";
constexpr std::string_view IGNORE_CONTENT = "*\n";

}  // namespace

std::filesystem::path default_map_file(const std::filesystem::path& target) {
  return target / MAP_FOLDER / "graph.json";
}

std::string summary_line(const discover::ScanStats& s, uint64_t ms, std::string_view suffix) {
  return fmt::format(
      "tiravelon: {} repo(s), {} unité(s), {} fichier(s), {} paquet(s) externe(s), {} lien(s) de "
      "dépendance, {} lien(s) d'exécution, {} interface(s) exposée(s), {} appel(s) de route en {} ms{}\n",
      s.repos, s.units, s.files, s.packages, s.dependency_links, s.runtime_links, s.interfaces, s.route_calls,
      ms, suffix);
}

Result<void> write_map(const std::filesystem::path& dest, const platform::Pieces& json,
                       platform::SpecialTarget special) {
  const std::string shown_dest = platform::to_utf8(dest);
  const std::filesystem::path folder = dest.parent_path();
  bool map_folder = false;
  if (!folder.empty()) {
    // "x/.tiravelon/." is the folder x/.tiravelon: its last component is the one before the dots.
    std::filesystem::path named = folder;
    while (named.has_relative_path() && (named.filename() == "." || named.filename().empty())) {
      named = named.parent_path();
    }
    map_folder = named.filename() == MAP_FOLDER;
    // The target may be an untrusted checkout: a planted ".tiravelon" link would send the map
    // (and the ignore file) anywhere it points.
    if (map_folder) {
      if (auto ok = platform::refuse_link(named); !ok) {
        return std::unexpected(under("impossible d'écrire " + shown_dest, ok.error()));
      }
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      return std::unexpected(Error(ec.message()).context("impossible de créer " + platform::to_utf8(folder)));
    }
    // Scans killed while writing leave their temporary maps behind, and a map can be large.
    if (map_folder) platform::remove_stale_temporaries(dest);
  }
  if (auto ok = platform::replace_file(dest, json, special); !ok) {
    return std::unexpected(under("impossible d'écrire " + shown_dest, ok.error()));
  }
  if (map_folder) {
    // Created only where no entry of that name exists; an existing one, even edited, stays as it
    // is, and a failure to write it does not stop the scan. After the map, so that a refused
    // write leaves nothing behind.
    (void)platform::create_new_file(folder / ".gitignore", IGNORE_CONTENT);
  }
  return {};
}

Result<void> write_map(const std::filesystem::path& dest, std::string_view json, platform::SpecialTarget special) {
  return write_map(dest, [json](const std::function<bool(std::string_view)>& put) { put(json); }, special);
}

Result<void> scan(const Scan& command, const Streams& streams) {
  const auto start = std::chrono::steady_clock::now();
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));

  std::string suffix;
  if (command.output && command.output->native() == "-") {
    if (auto ok = print(streams.out, scanned->graph.to_json()); !ok) return ok;
  } else {
    const std::filesystem::path dest = command.output ? *command.output : default_map_file(command.path);
    // The default place lies inside a checkout that may have been built to harm: only a regular
    // file there is replaced. A pipe or device named with -o is the user's own choice.
    const auto special = command.output ? platform::SpecialTarget::write_into : platform::SpecialTarget::refuse;
    // The text goes to the file while its later parts are still being made.
    const Graph& graph = scanned->graph;
    const platform::Pieces json = [&graph](const std::function<bool(std::string_view)>& put) { graph.write_json(put); };
    if (auto ok = write_map(dest, json, special); !ok) return ok;
    suffix = " → " + platform::to_utf8(dest);
  }

  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  (void)print(streams.err, summary_line(scanned->stats, ms, suffix));
  // The process ends after this command: the system takes the map's memory back at once, where
  // freeing every node and link one by one costs a large tree a tenth of a second.
  static_cast<void>(new discover::Scan(std::move(*scanned)));
  return {};
}

}  // namespace tiravelon::cli
