/*
 * Creates the shared state and carries out the operations that threads perform on it: waiting for
 * a change, logging, publishing previews, looking up answers and making the reading guide. `emit`
 * and `push_preview` advance a watched counter under the lock and then notify, which is what lets
 * `wait_for_change` see a difference. The guide has its own mutex, so that making it does not hold
 * up the state. `Slot` works on atomic counters alone and needs neither lock.
 */
#include "surface/serve/state.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/map_file.hpp"

namespace tiravelon::serve {

// The values are matched to the members of `Watched` by position, and all have the same type, so a
// swapped pair would still compile.
Watched watched(const State& state) {
  return {state.graph_version, state.log_seq, state.session_version, state.progress_version,
          state.latest_preview};
}

void poisoned() {
  std::fputs("tiravelon: verrou empoisonné : une erreur a interrompu une mise à jour de l'état du serveur\n",
             stderr);
  std::abort();
}

bool Shared::Guard::wait_for_change(const Watched& noted, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The predicate is tested before sleeping and again at the deadline, so a change made before the
  // call returns true at once.
  return shared_->changed_.wait_until(lock_, deadline, [&] { return watched(shared_->state_) != noted; });
}

Handle make_state() {
  auto shared = std::make_shared<Shared>();
  auto guard = shared->lock();
  auto empty = std::make_shared<const Graph>(Graph::make(""));
  // The JSON is made first because the move into `map` below leaves `empty` null.
  guard->graph_json = text(empty->to_compact_json());
  guard->analysis = Analysis::made(text("null"));
  guard->map = std::move(empty);
  guard.unlock();
  return shared;
}

std::shared_ptr<Analysis> Analysis::made(Text json) {
  auto analysis = std::make_shared<Analysis>(nullptr);
  analysis->result_ = std::move(json);
  return analysis;
}

const Result<Text>& Analysis::get() {
  std::lock_guard lock(mutex_);
  if (!result_) {
    // The mutex stays held while the guide is made, which is what makes other callers wait. A
    // returned error is stored like a success, so it is not tried again.
    result_ = make_();
    make_ = nullptr;  // what it read (the map) is no longer held for it
  }
  return *result_;
}

void make_analysis_soon(const State& state) {
  std::weak_ptr<Analysis> soon = state.analysis;
  try {
    std::thread([soon] {
      if (auto analysis = soon.lock()) analysis->get();
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the first page that asks makes it.
  }
}

Slot::Slot(std::atomic<size_t>& counter, size_t limit) {
  size_t now = counter.load();
  while (now < limit) {
    // A failed exchange reloads `now`, so the limit is tested again. With a limit of 2 and a count
    // of 1, two racing callers end with one holding the slot and the other reading 2 and leaving
    // empty-handed.
    if (counter.compare_exchange_weak(now, now + 1)) {
      counter_ = &counter;
      return;
    }
  }
}

Slot::~Slot() {
  if (counter_ != nullptr) counter_->fetch_sub(1);
}

void emit(const Handle& state, std::string_view kind, std::string_view message) {
  auto guard = state->lock();
  // Numbered under the same lock as the append, so the log stays in sequence order.
  uint64_t seq = ++guard->log_seq;
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  nlohmann::json entry = {{"at", ms < 0 ? uint64_t{0} : static_cast<uint64_t>(ms)},
                          {"kind", std::string(kind)},
                          {"message", std::string(message)},
                          {"seq", seq}};
  guard->log.emplace_back(seq, json_text(entry, JsonLayout::compact));
  while (guard->log.size() > LOG_LIMIT) guard->log.pop_front();
  guard.notify_all();
}

void push_preview(const Shared::Guard& guard, uint64_t step, Text json) {
  // The first frame gets number 1. After 13 pushes, frames 2 to 13 remain.
  uint64_t number = ++guard->latest_preview;
  guard->previews.push_back({number, step, std::move(json)});
  while (guard->previews.size() > PREVIEW_LIMIT) guard->previews.pop_front();
  guard.notify_all();
}

Text cached_answer(const State& state, const std::string& key) {
  auto it = state.answers.find(key);
  if (it == state.answers.end()) return nullptr;
  const CachedAnswer& a = it->second;
  // Maps are compared by address. The entry keeps its own map alive, so a newer map cannot reuse
  // that address and pass for it.
  if (a.graph_version != state.graph_version || a.map != state.map) return nullptr;
  return a.text;
}

std::string error_text(const Error& error) { return error.display(); }

}  // namespace tiravelon::serve
