#pragma once
// The one record that every thread of the local server shares, under one lock with one
// condition variable, and the process-wide counters that bound its connections and its costly
// work. Writers of a watched member (graph version, log sequence, session version, progress
// version, latest preview number) change it under the lock and wake every waiter, so that an
// event stream can sleep until something it reports has moved.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::serve {

/// A text built once and shared read-only between threads.
using Text = std::shared_ptr<const std::string>;

/// Makes a shared text.
inline Text text(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

/// The background scan that runs now.
struct Pending {
  std::optional<uint64_t> expected_files;  ///< files the last analysis of this folder read
  std::filesystem::path folder;            ///< canonical folder being scanned
  std::shared_ptr<std::atomic<bool>> cancel;  ///< compared by identity to tell scans apart
};

/// One partial map shown while a scan runs.
struct PreviewFrame {
  uint64_t number = 0;
  uint64_t step = 0;
  Text json;
};

/// The reading guide of one map, made once: by the first page that asks for it, or by the
/// thread that makes it in the background once the map is served, whichever comes first. A map
/// is served without waiting for its guide, which on a map of many units costs as much as the
/// scan, and a rescan that finds the same map never makes one.
class Analysis {
 public:
  /// Makes the guide's compact JSON, or says why it cannot.
  using Make = std::function<Result<Text>()>;
  /// A guide that `make` will make when first asked for.
  explicit Analysis(Make make) : make_(std::move(make)) {}
  /// A guide already made.
  static std::shared_ptr<Analysis> made(Text json);

  /// The guide; the first caller makes it while the others wait for it. Never called with the
  /// state's lock held.
  const Result<Text>& get();

 private:
  std::mutex mutex_;
  Make make_;
  std::optional<Result<Text>> result_;
};

/// A computed answer kept for reuse while the map it was made from is current.
struct CachedAnswer {
  uint64_t graph_version = 0;
  std::shared_ptr<const Graph> map;  ///< the map it was computed from
  Text text;
};

/// Most log entries kept.
inline constexpr size_t LOG_LIMIT = 200;
/// Most preview frames kept.
inline constexpr size_t PREVIEW_LIMIT = 12;

/// Everything the server's threads share. Read and written only with the lock held.
struct State {
  std::optional<Pending> scanning;
  std::shared_ptr<void> watcher;  ///< lives as long as the map it watches
  std::filesystem::path target;   ///< the folder whose map is loaded
  std::deque<std::pair<uint64_t, std::string>> log;  ///< oldest first
  std::deque<PreviewFrame> previews;                 ///< oldest first
  std::optional<std::string> last_error;
  Text graph_json;     ///< the loaded map as GET /api/graph sends it
  std::shared_ptr<Analysis> analysis;  ///< its reading guide, "null" before any map
  std::shared_ptr<const Graph> map;
  uint64_t graph_version = 1;
  std::map<std::string, std::filesystem::path> repos;  ///< repository node id to folder
  uint64_t log_seq = 0;
  uint64_t generation = 0;
  uint64_t session_version = 0;
  Text progress;  ///< last progress report of the running scan, as JSON; null when none
  uint64_t progress_version = 0;
  uint64_t latest_preview = 0;
  uint64_t first_preview = 1;
  std::map<std::string, CachedAnswer> answers;
  bool ready = false;
};

/// The five members an event stream watches.
struct Watched {
  uint64_t graph_version = 0;
  uint64_t log_seq = 0;
  uint64_t session_version = 0;
  uint64_t progress_version = 0;
  uint64_t latest_preview = 0;
  friend bool operator==(const Watched&, const Watched&) = default;
};

/// The watched members of `state` now.
Watched watched(const State& state);

/// Ends the process: a failure escaped while the state's lock was held, so the state may be
/// half changed and no later request could trust it. The message begins with "verrou".
[[noreturn]] void poisoned();

/// The state with its lock and condition variable; reached through a `Handle`.
class Shared {
 public:
  /// The state locked for as long as the guard lives. A failure thrown through a guard ends
  /// the process (`poisoned`) rather than leaving a half-changed state to the next request.
  class Guard {
   public:
    explicit Guard(Shared& shared) : shared_(&shared), lock_(shared.mutex_), uncaught_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_) poisoned();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    State& operator*() const { return shared_->state_; }
    State* operator->() const { return &shared_->state_; }
    /// Wakes every thread waiting on the state.
    void notify_all() const { shared_->changed_.notify_all(); }
    /// Waits, lock released meanwhile, until a watched member differs from `noted` or `limit`
    /// has passed in all (spurious wake-ups go on waiting). True when something moved.
    bool wait_for_change(const Watched& noted, std::chrono::milliseconds limit);
    /// Releases the lock before the guard ends; nothing may be read through it afterwards.
    void unlock() { lock_.unlock(); }

   private:
    Shared* shared_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_;
  };

  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  /// Takes the lock.
  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_;
};

/// The shared handle that every thread holds a clone of.
using Handle = std::shared_ptr<Shared>;

/// A state with its initial values: no map loaded, the empty map's compact JSON as the graph
/// JSON, "null" as the reading guide.
Handle make_state();

// Process-wide counters and flags, shared by every server of the process.

/// Connection threads alive.
inline std::atomic<size_t> CONNECTIONS{0};
/// Heavy computations running.
inline std::atomic<size_t> HEAVY{0};
/// 1 while the folder picker is open.
inline std::atomic<size_t> PICKING{0};
/// 1 while a comparison of two revisions runs.
inline std::atomic<size_t> DIFFS{0};
/// Folder surveys running.
inline std::atomic<size_t> SURVEYS{0};
/// Scans started by the page running, a superseded one still winding down included.
inline std::atomic<size_t> SCANS{0};
/// Event streams open.
inline std::atomic<size_t> STREAMS{0};
/// Whether the server runs behind the desktop window.
inline std::atomic<bool> APP_MODE{false};

/// Most connection threads alive at once.
inline constexpr size_t CONNECTION_LIMIT = 64;
/// Most heavy computations at once.
inline constexpr size_t HEAVY_LIMIT = 2;
/// Most folder surveys at once: each lists folders on every processor.
inline constexpr size_t SURVEY_LIMIT = 2;
/// Most scans started by the page at once: the current one, and the one it superseded while
/// that one stops.
inline constexpr size_t SCAN_LIMIT = 2;

/// One unit of a bounded counter, taken by a compare-and-swap that refuses at the limit and
/// given back when the slot ends, on every path.
class Slot {
 public:
  /// Tries to take one unit of `counter` below `limit`; `held()` tells whether it did.
  Slot(std::atomic<size_t>& counter, size_t limit);
  ~Slot();
  /// Hands the unit over, to work that outlives the request which took it.
  Slot(Slot&& other) noexcept : counter_(other.counter_) { other.counter_ = nullptr; }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  Slot& operator=(Slot&&) = delete;
  /// Whether the unit was taken.
  bool held() const { return counter_ != nullptr; }

 private:
  std::atomic<size_t>* counter_ = nullptr;
};

/// Appends one log entry (`kind`, `message`, the wall-clock time and the next sequence number),
/// keeps the 200 newest and wakes every waiter. The caller must not hold the lock.
void emit(const Handle& state, std::string_view kind, std::string_view message);

/// Pushes a preview frame numbered one above the latest, keeps the 12 newest and wakes every
/// waiter; the caller holds the lock through `guard`.
void push_preview(const Shared::Guard& guard, uint64_t step, Text json);

/// Starts making the guide of the loaded map on a thread of its own, unless a page has asked for
/// it first; a guide whose map has been replaced meanwhile is never made. The caller holds the
/// lock.
void make_analysis_soon(const State& state);

/// The cached answer under `key` when it was computed from the map now loaded, at the current
/// graph version; null otherwise.
Text cached_answer(const State& state, const std::string& key);

/// The text of an error as users and the log see it: each context message, ": ", its cause.
std::string error_text(const Error& error);

}  // namespace tiravelon::serve
