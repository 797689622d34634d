#include "surface/serve/triage.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/json_read.hpp"
#include "core/map_file.hpp"
#include "platform/atomic_write.hpp"
#include "platform/filesystem.hpp"
#include "platform/system.hpp"

namespace tiravelon::serve {

namespace {

constexpr std::string_view FOLDER = ".tiravelon";
/// Largest decisions file read back; a planted giant reads as no decision rather than filling
/// the memory.
constexpr uint64_t MAX_TRIAGE_FILE = uint64_t{64} << 20;

using Decisions = std::map<std::string, std::string>;

/// A JSON object whose values are all strings, or nothing.
std::optional<Decisions> decisions_of(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  Decisions out;
  for (const auto& [key, value] : v.items()) {
    if (!value.is_string()) return std::nullopt;
    out[key] = value.get<std::string>();
  }
  return out;
}

/// The lock of one target's decisions file, shared by every save of that target.
std::shared_ptr<std::mutex> target_lock(const std::filesystem::path& target) {
  static std::mutex registry_lock;
  static std::map<std::string, std::shared_ptr<std::mutex>> registry;
  std::lock_guard guard(registry_lock);
  auto& slot = registry[target.lexically_normal().native()];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

std::string render(const Decisions& decisions) {
  nlohmann::json v = nlohmann::json::object();
  for (const auto& [key, value] : decisions) v[key] = value;
  return json_text(v, JsonLayout::pretty) + "\n";
}

}  // namespace

std::filesystem::path triage_file(const std::filesystem::path& target) {
  return target / FOLDER / "triage.json";
}

std::string read_triage(const std::filesystem::path& target) {
  auto text = platform::real_file_system().read(triage_file(target), false, MAX_TRIAGE_FILE);
  return text ? std::move(*text) : std::string("{}");
}

Result<void> save_triage(const std::filesystem::path& target, std::string_view body) {
  // The reader refuses duplicate keys nowhere: of a repeated key, the last value counts.
  auto parsed = read_json(body);
  if (!parsed) return fail("lot de décisions illisible : JSON invalide");
  auto batch = decisions_of(*parsed);
  if (!batch) return fail("lot de décisions illisible : un objet de textes est attendu");
  for (const auto& [key, value] : *batch) {
    if (value != "a-corriger" && value != "accepte" && value != "faux-positif" && !value.empty()) {
      return fail("décision inconnue");
    }
  }

  const std::filesystem::path folder = target / FOLDER;
  // The target may be an untrusted checkout: a planted ".tiravelon" link would send the
  // decisions anywhere it points.
  if (auto ok = platform::refuse_link(folder); !ok) return ok;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(Error(ec.message()).context("impossible de créer " + platform::to_utf8(folder)));
  (void)platform::create_new_file(folder / ".gitignore", TRIAGE_IGNORE);

  auto lock = target_lock(target);
  std::lock_guard guard(*lock);
  Decisions stored;
  auto old = platform::real_file_system().read(triage_file(target), false, MAX_TRIAGE_FILE);
  if (old) {
    if (auto parsed = read_json(*old)) {
      if (auto d = decisions_of(*parsed)) stored = std::move(*d);
    }
  }
  for (const auto& [key, value] : *batch) {
    if (value.empty()) {
      stored.erase(key);
    } else {
      stored[key] = value;
    }
  }
  return platform::replace_file(triage_file(target), render(stored), platform::SpecialTarget::refuse);
}

}  // namespace tiravelon::serve
