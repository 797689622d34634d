/*
 * Runs a folder scan on its own detached thread and publishes its progress, partial maps and
 * outcome into the shared state. `start_scan` validates the folder, takes a scan slot and either
 * reopens a cached map or records a pending scan with a fresh cancel flag. That flag is also the
 * scan's identity: `scan_thread` and `publish` compare it under the lock before writing, so a
 * superseded scan changes nothing. A finished map goes in through `install_map`, and its preview
 * frames are dropped a minute later unless a newer scan or frame has appeared.
 */
#include "surface/serve/driven.hpp"

#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "surface/app/cache.hpp"
#include "surface/app/data.hpp"
#include "surface/app/folders.hpp"
#include "surface/serve/cached.hpp"
#include "surface/serve/watch.hpp"
#include "core/i18n.hpp"
#include "core/map_file.hpp"
#include "platform/system.hpp"

namespace tiravelon::serve {

namespace {

using Cancel = std::shared_ptr<std::atomic<bool>>;

/// How long the frames of a finished scan stay readable.
constexpr auto PREVIEW_LIFETIME = std::chrono::seconds(60);

/// Whether the thread holding `cancel` runs the state's current scan (by identity of the flag).
bool current(const State& state, const Cancel& cancel) {
  // Compares the pointers, not the flag's value, so two scans of the same folder stay distinct and
  // a cancelled scan remains current until it is replaced.
  return state.scanning && state.scanning->cancel == cancel;
}

// Partial maps and progress reports are separate here: a frame is pushed whenever `p.graph` is
// set, while the throttle limits the reports alone.
void publish(const Handle& state, const Cancel& cancel, Throttle& throttle, const discover::Progress& p) {
  if (p.graph) {
    Text frame;
    try {
      // Serialised before the lock is taken, so a large map does not hold up other users of the
      // state.
      frame = text(p.graph->to_compact_json());
    } catch (const std::exception&) {
      // A partial map that cannot be written gives no frame; the scan goes on.
    }
    if (frame) {
      auto guard = state->lock();
      // The frame is filed under the step before the reported one: step 3 gives 2, and 0 stays 0
      // instead of wrapping.
      if (current(*guard, cancel)) push_preview(guard, p.step == 0 ? 0 : p.step - 1, std::move(frame));
    }
  }
  if (!throttle.pass(p.step, platform::monotonic_clock().now_ms())) return;
  Text report = text(progress_text(p));
  auto guard = state->lock();
  if (!current(*guard, cancel)) return;
  guard->progress = std::move(report);
  ++guard->progress_version;
  guard.notify_all();
}

void expire_previews(const Handle& state, uint64_t latest) {
  std::this_thread::sleep_for(PREVIEW_LIFETIME);
  auto guard = state->lock();
  // Both tests are needed: a scan may be running, or a later one may have come and gone during the
  // minute, with frames that have their own expiry.
  if (!guard->scanning && guard->latest_preview == latest) guard->previews.clear();
}

void scan_thread(Handle state, std::filesystem::path folder, std::string name, Cancel cancel,
                 std::vector<std::string> exclusions, Slot /* held until the scan ends */) {
  Throttle throttle;
  discover::Observer observer;
  observer.progress = [&](const discover::Progress& p) { publish(state, cancel, throttle, p); };
  observer.cancelled = [&cancel] { return cancel->load(); };
  observer.exclude = exclusions;
  observer.live = true;
  auto result = rescan_observed(folder, observer);

  // The lock lasts for this statement alone, so the watcher is set up without holding it.
  uint64_t g = state->lock()->generation;
  std::shared_ptr<void> watcher;
  std::optional<Error> watch_failure;
  if (result) {
    // Watched even when a cancel came after the pipeline had finished: the map is installed,
    // and an installed map always follows its folder.
    auto watched = watch(folder, exclusions, state, g + 1);
    if (watched) {
      watcher = std::move(*watched);
    } else {
      watch_failure = std::move(watched.error());
    }
  }

  auto guard = state->lock();
  // Tested under the same lock that covers the installation, so no other scan can take over in
  // between.
  if (!current(*guard, cancel)) return;  // superseded: nothing published, the watcher dropped
  guard->scanning.reset();
  guard->progress = nullptr;
  ++guard->session_version;
  const uint64_t latest = guard->latest_preview;
  try {
    std::thread(expire_previews, state, latest).detach();
  } catch (const std::system_error&) {
    // The frames then stay until the next scan clears them.
  }
  if (!result) {
    // A cancel is reported as information and leaves `last_error` unset, unlike the failure below.
    if (result.error().is_cancelled()) {
      guard.notify_all();
      guard.unlock();
      emit(state, "info", trf("Analyse de {} annulée", name));
      return;
    }
    const std::string chain = error_text(result.error());
    guard->last_error = chain;
    guard.notify_all();
    guard.unlock();
    emit(state, "error", "Analyse de " + name + " impossible : " + chain);
    return;
  }
  // Copied out first, because `loaded` is moved into the state below while the cache and the final
  // event still need these two.
  Text graph_json = result->loaded.graph_json;
  const std::string summary = result->loaded.summary;
  install_map(*guard, folder, std::move(result->loaded), g + 1, std::move(watcher));
  guard.notify_all();
  // Released before the recent list and the cache are written, so that work does not keep the
  // state locked.
  guard.unlock();
  app::remember(folder, result->stats.files, result->stats.repos);
  if (APP_MODE.load()) app::store_analysis(folder, exclusions, graph_json);
  emit(state, "done", trf("{} : {}", name, summary));
  if (watch_failure) report_watch_failure(state, *watch_failure);
}

std::optional<uint64_t> expected_files(const std::filesystem::path& folder) {
  for (const app::Recent& r : app::recents()) {
    // The plain comparison comes first; the recent path is made canonical only if that fails,
    // which catches an entry reached through a symbolic link.
    bool same = app::same_path(r.path, folder);
    if (!same) {
      std::error_code ec;
      auto c = std::filesystem::canonical(r.path, ec);
      same = !ec && app::same_path(c, folder);
    }
    // The first match decides. A recorded count of 0 is treated as unknown.
    if (same) return r.files == 0 ? std::nullopt : std::optional(r.files);
  }
  return std::nullopt;
}

}  // namespace

bool Throttle::pass(uint64_t step, uint64_t now_ms) {
  std::lock_guard lock(mutex_);
  // A clock reading earlier than the last one counts as no time elapsed instead of wrapping.
  const uint64_t since = now_ms >= at_ ? now_ms - at_ : 0;
  // After a report for step 2 at 1000 ms, step 2 at 1030 is dropped and at 1040 passes, while step
  // 3 passes at once. A dropped report leaves the reference time alone, so frequent calls cannot
  // postpone the next one forever.
  if (step == step_ && since < 40) return false;
  step_ = step;
  at_ = now_ms;
  return true;
}

std::string progress_text(const discover::Progress& p) {
  // The ordered type writes keys in the order they are set here; the plain one would sort them.
  nlohmann::ordered_json out;
  out["step"] = p.step;
  out["files"] = p.files;
  out["bytes"] = p.bytes;
  out["repos"] = p.repos;
  out["units"] = p.units;
  out["links"] = p.links;
  out["done"] = p.done;
  out["total"] = p.total;
  out["nodes"] = nlohmann::ordered_json::array();
  for (const auto& n : p.nodes) {
    nlohmann::ordered_json node;
    node["name"] = n.name;
    node["weight"] = n.weight;
    node["group"] = n.group;
    out["nodes"].push_back(std::move(node));
  }
  out["pairs"] = nlohmann::ordered_json::array();
  for (const auto& [a, b, c] : p.pairs) out["pairs"].push_back({a, b, c});
  // Names that are not valid UTF-8 get replacement characters instead of making the dump throw
  // inside a scan.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The caller holds the state's lock and notifies waiters afterwards. Assigning `watcher` lets go
// of the previous one.
void install_map(State& state, const std::filesystem::path& folder, LoadedMap loaded, uint64_t generation,
                 std::shared_ptr<void> watcher) {
  state.target = folder;
  install(state, std::move(loaded));
  state.ready = true;
  state.generation = generation;
  state.watcher = std::move(watcher);
}

void restart_previews(State& state) {
  state.previews.clear();
  // Frame numbers keep rising across scans: if the last was 12, the new scan starts at 13. That is
  // what lets `expire_previews` recognise newer frames by number.
  state.first_preview = state.latest_preview + 1;
}

std::expected<void, NotStarted> start_scan(const Handle& state, std::string_view folder_text,
                                           const std::optional<std::vector<std::string>>& exclusions) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(std::string(folder_text)), ec);
  // The empty text is refused explicitly, whatever `canonical` made of it.
  if (ec || folder_text.empty()) {
    return std::unexpected(NotStarted{trf("Ce dossier n'existe pas ou n'est plus accessible : {}", folder_text)});
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    return std::unexpected(NotStarted{trf("ce n'est pas un dossier : {}", platform::to_utf8(folder))});
  }
  // Taken before anything changes; the scan's thread gives it back when it ends, so that
  // superseded scans still stopping count too.
  Slot scans(SCANS, SCAN_LIMIT);
  if (!scans.held()) {
    return std::unexpected(NotStarted{tr_text("analyse précédente encore en cours d'arrêt, réessayez dans un instant"), true});
  }
  // One list, normalised once, serves the scan, the watcher, the cache key and the stored scope.
  std::vector<std::string> excluded;
  if (exclusions) {
    excluded = app::normalise_scope(*exclusions);
    // A list given by the caller is stored as the folder's scope, so a later start without one
    // picks it up again.
    app::set_scope(folder, excluded);
  } else {
    excluded = app::scope(folder);
  }
  // A cache hit ends here, and the slot is given back on return.
  if (APP_MODE.load() && open_cached(state, folder, excluded)) return {};

  Pending pending{expected_files(folder), folder, std::make_shared<std::atomic<bool>>(false)};
  // Kept aside because `pending` is moved into the state, and the thread needs the very same flag.
  Cancel cancel = pending.cancel;
  {
    auto guard = state->lock();
    // Asks the previous scan to stop without waiting for it; replacing `scanning` on the next line
    // is what makes it no longer current.
    if (guard->scanning) guard->scanning->cancel->store(true);
    guard->scanning = std::move(pending);
    guard->progress = nullptr;
    restart_previews(*guard);
    guard->last_error.reset();
    ++guard->session_version;
    guard.notify_all();
  }
  const std::string name = app::display_name(folder);
  emit(state, "busy", trf("Analyse de {}…", name));
  try {
    // The slot moves into the thread's arguments, so it stays taken until the scan ends, not until
    // this function returns.
    std::thread(scan_thread, state, folder, name, cancel, std::move(excluded), std::move(scans)).detach();
  } catch (const std::system_error& e) {
    auto guard = state->lock();
    // Another start may have replaced this scan since the lock was released; its state is then
    // left alone.
    if (current(*guard, cancel)) {
      guard->scanning.reset();
      guard->last_error = e.what();
      ++guard->session_version;
      guard.notify_all();
    }
    return std::unexpected(NotStarted{e.what()});
  }
  return {};
}

}  // namespace tiravelon::serve
