/*
 * Answers the requests that work on folders and files: reading an excerpt, opening a file in the
 * editor, and surveying, picking, locating, opening or forgetting a folder. Requests for a file go
 * through resolve_file, which turns a repository id and a relative path into a canonical path or
 * nothing, and the handlers read or open that result. The repositories and the session are shared
 * through the state handle, whose lock is held in short scopes and released before disk access or
 * a dialog. Surveys and the folder picker first take a slot and answer busy when they get none.
 */
#include "surface/serve/workspace.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "surface/app/data.hpp"
#include "surface/app/folders.hpp"
#include "surface/app/window.hpp"
#include "surface/serve/answers.hpp"
#include "surface/serve/driven.hpp"
#include "surface/serve/editor.hpp"
#include "surface/serve/http.hpp"
#include "surface/serve/session.hpp"
#include "core/i18n.hpp"
#include "core/json_read.hpp"
#include "core/map_file.hpp"
#include "core/unicode.hpp"
#include "discover/survey.hpp"
#include "discover/walk.hpp"
#include "platform/filesystem.hpp"
#include "platform/system.hpp"

namespace tiravelon::serve {

namespace {

using json = nlohmann::json;

// The text is built while the guard is alive, so it shows one consistent state. The lock is taken
// here, and the handlers below call this holding none.
std::string session_now(const Handle& state) {
  auto guard = state->lock();
  return session_json(*guard);
}

/// Whether `path` lies in `folder`, component by component.
bool lies_in(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Comparing names rather than characters keeps /a/bc out of /a/b, which a text prefix would let
  // in. A folder counts as lying in itself. `folder` must not end with a separator, since that
  // adds an empty last component; resolve_file passes canonical paths.
  auto p = path.begin();
  for (const auto& part : folder) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> file_in_repo(const std::filesystem::path& root, std::string_view rel) {
  // A leading slash would make the path absolute, and a NUL would cut the name short in system
  // calls that take C strings.
  if (rel.empty() || rel.starts_with('/') || rel.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path joined = root;
  size_t i = 0;
  // The bound is inclusive: after a trailing slash `i` equals the size and one empty part is read,
  // which substr allows. The last part then sets `i` to size + 1 and ends the loop.
  while (i <= rel.size()) {
    size_t end = rel.find('/', i);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view part = rel.substr(i, end - i);
    if (part == "." || part == "..") return std::nullopt;
    // "src//a.cpp" has an empty part between its slashes. It is skipped, as appending it would
    // only add a separator, and the result is src/a.cpp below the root.
    if (!part.empty()) joined /= std::string(part);
    i = end + 1;
  }
  if (joined == root) return std::nullopt;
  return joined;
}

std::optional<std::filesystem::path> resolve_file(const Handle& state, std::string_view repo, std::string_view path) {
  std::optional<std::filesystem::path> root;
  {
    // The root is copied so that the lock can go before the canonical calls, which may wait on the
    // disk.
    auto guard = state->lock();
    auto it = guard->repos.find(std::string(repo));
    if (it != guard->repos.end()) root = it->second;
  }
  if (!root) return std::nullopt;
  auto joined = file_in_repo(*root, path);
  if (!joined) return std::nullopt;
  // A link inside the repository may point anywhere: what counts is where the file really is.
  std::error_code ec;
  // Both sides are resolved, because a root that is itself reached through a link would not match
  // the real path of its own files. canonical also fails on a path that does not exist, so a
  // missing file gives nothing.
  std::filesystem::path real_root = std::filesystem::canonical(*root, ec);
  if (ec) return std::nullopt;
  std::filesystem::path real = std::filesystem::canonical(*joined, ec);
  if (ec || !lies_in(real, real_root)) return std::nullopt;
  return real;
}

std::string excerpt_json(std::string_view bytes, uint64_t line, uint64_t context, std::string_view hash) {
  // The cap comes before the arithmetic: it limits the excerpt to 41 lines and keeps 2 * context +
  // 1 from overflowing on a huge value.
  context = std::min<uint64_t>(context, 20);
  const uint64_t start = line > context ? line - context : 1;
  const uint64_t most = 2 * context + 1;
  const std::string text = unicode::lossy(bytes);
  json lines = json::array();
  uint64_t number = 1;
  // A start beyond the end gives an empty list, and a final newline opens no extra line: "a\nb\n"
  // has two lines.
  for (size_t i = 0; i < text.size() && lines.size() < most; ++number) {
    size_t end = text.find('\n', i);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (number >= start) {
      std::string_view l = std::string_view(text).substr(i, stop - i);
      // The carriage return is dropped as part of a CRLF ending; on a last line without a newline
      // it stays as text.
      if (l.ends_with('\r') && end != std::string::npos) l.remove_suffix(1);
      lines.push_back(std::string(l));
    }
    if (end == std::string::npos) break;
    i = end + 1;
  }
  // The hash of the file as it is now: an excerpt of a file changed since the scan says so.
  const bool stale = !hash.empty() && hash != discover::hash(bytes);
  json doc = {{"lines", std::move(lines)}, {"stale", stale}, {"start", start}};
  return json_text(doc, JsonLayout::compact);
}

std::optional<std::string> survey_json(const std::filesystem::path& folder, std::string* failure,
                                       const std::function<bool()>& stop) {
  auto areas = discover::survey(folder, platform::real_file_system(), stop);
  // `failure` is written on this path alone and is not checked for null, so callers must pass a
  // string.
  if (!areas) {
    *failure = error_text(areas.error());
    return std::nullopt;
  }
  nlohmann::ordered_json doc;
  doc["areas"] = nlohmann::ordered_json::array();
  for (const auto& a : *areas) {
    nlohmann::ordered_json area;
    area["rel"] = a.rel;
    area["repo"] = a.repo;
    area["repos"] = a.repos;
    doc["areas"].push_back(std::move(area));
  }
  doc["exclude"] = app::scope(folder);
  std::error_code ec;
  // symlink_status does not follow links, so a .git that is a folder, a file or even a dangling
  // link counts. With `ec`, an entry that cannot be examined gives false instead of an exception.
  doc["git"] = std::filesystem::exists(std::filesystem::symlink_status(folder / ".git", ec));
  doc["name"] = app::display_name(folder);
  doc["path"] = app::plain(folder);
  // Names on disk may hold bytes that are not UTF-8: the replace handler substitutes them, where
  // the default one would throw.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> parse_exclusions(std::string_view text) {
  auto value = read_json(text, RepeatedKeys::refused);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json& e : *value) {
    // One entry that is not a text refuses the whole list: ["bin", 3] gives nothing, while []
    // gives an empty list, which callers can tell apart.
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Routes.

Result<void> get_source(Call& c) {
  auto file = resolve_file(c.state, c.request.param("repo"), c.request.param("path"));
  std::optional<std::string> bytes;
  if (file) {
    auto read = platform::real_file_system().read(*file, true, MAX_EXCERPT_FILE);
    if (read) bytes = std::move(*read);
  }
  // An unknown repository, a refused path and a failed read all get this same answer.
  if (!bytes) return respond(c.connection, "404 Not Found", JSON_TYPE, "null");
  const uint64_t line = parse_unsigned(c.request.param("line")).value_or(1);
  const uint64_t context = parse_unsigned(c.request.param("context")).value_or(3);
  return answer_json(c.connection, excerpt_json(*bytes, line, context, c.request.param("hash")));
}

Result<void> get_survey(Call& c) {
  // Taken before any disk access and kept as a local, so it lasts until the answer has been
  // written.
  Slot surveys(SURVEYS, SURVEY_LIMIT);
  if (!surveys.held()) return answer_busy(c.connection, tr("relevé de dossier déjà en cours, réessayez dans un instant"));
  const std::string given(c.request.param("path"));
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(given, ec);
  // canonical fails on a missing folder; falling back to the given text lets the message below
  // name it.
  if (ec) folder = given;
  if (!std::filesystem::is_directory(folder, ec)) {
    return answer_error(c.connection,
                        trf("Ce dossier n'existe pas ou n'est plus accessible : {}", platform::to_utf8(folder)));
  }
  std::string failure;
  // A client that left no longer waits for the survey: it stops.
  const platform::Connection& connection = c.connection;
  // The callback refers to the connection of this call, so it must not be kept after the survey
  // returns.
  auto doc = survey_json(folder, &failure, [&connection] { return connection.peer_closed(); });
  return doc ? answer_json(c.connection, *doc) : answer_error(c.connection, failure);
}

Result<void> post_open(Call& c) {
  auto file = resolve_file(c.state, c.request.param("repo"), c.request.param("path"));
  // Numbers only: nothing of the request reaches the editor's command line but the position
  // and the resolved file.
  const uint64_t line = parse_unsigned(c.request.param("line")).value_or(1);
  const uint64_t column = parse_unsigned(c.request.param("column")).value_or(1);
  // The order matters: `file` is dereferenced only once it is known to be set. An editor that does
  // not open gives the same 404 as an unknown file.
  if (!file || !open_in_editor(*file, line, column)) return answer_empty(c.connection, "404 Not Found");
  return answer_empty(c.connection, "204 No Content");
}

/// Where the picker opens: beside the loaded folder, else beside the newest recent folder.
std::optional<std::filesystem::path> picker_start(const Handle& state) {
  {
    auto guard = state->lock();
    if (guard->ready) return guard->target.parent_path();
  }
  // The guard's scope has ended, so the recent folders are fetched without holding the state.
  auto recent = app::recents();
  if (recent.empty()) return std::nullopt;
  return recent.front().path.parent_path();
}

Result<void> post_pick(Call& c) {
  Slot picking(PICKING, 1);
  if (!picking.held()) return answer_busy(c.connection, tr("le sélecteur de dossier est déjà ouvert"));
  app::Picked picked = app::pick_folder(picker_start(c.state));
  nlohmann::ordered_json answer;
  // There is no default case: an outcome added without its own case would leave `answer` unset and
  // send JSON null.
  switch (picked.outcome) {
    case app::Picked::Outcome::chosen:
      answer["path"] = app::plain(picked.folder);
      break;
    case app::Picked::Outcome::cancelled:
      answer["cancelled"] = true;
      break;
    case app::Picked::Outcome::unavailable:
      // A picker that cannot be shown is not a user's cancel: the page offers another way.
      answer["error"] = picked.message;
      answer["unavailable"] = true;
      break;
  }
  return answer_json(c.connection, answer.dump(-1, ' ', false, json::error_handler_t::replace));
}

Result<void> post_locate(Call& c) {
  std::vector<std::filesystem::path> found;
  // A body that cannot be read leaves `found` empty and ends as an empty candidate list, not as an
  // error. One match is answered as a path, several as candidates.
  if (auto dropped = app::read_dropped(c.request.body)) found = app::locate(*dropped);
  json answer;
  if (found.size() == 1) {
    answer = {{"path", app::plain(found.front())}};
  } else {
    json list = json::array();
    for (const auto& f : found) list.push_back(app::plain(f));
    answer = {{"candidates", std::move(list)}};
  }
  return answer_json(c.connection, json_text(answer, JsonLayout::compact));
}

Result<void> post_open_folder(Call& c) {
  std::optional<std::vector<std::string>> exclusions;
  // A missing parameter and one that does not parse both leave `exclusions` unset, whereas []
  // passes a list that is set but empty.
  if (auto it = c.request.query.find("exclude"); it != c.request.query.end()) exclusions = parse_exclusions(it->second);
  auto started = start_scan(c.state, c.request.param("path"), exclusions);
  if (!started && started.error().busy) return answer_busy(c.connection, started.error().message);
  if (!started) return answer_error(c.connection, started.error().message);
  return answer_json(c.connection, session_now(c.state));
}

Result<void> post_forget(Call& c) {
  app::forget(std::string(c.request.param("path")));
  return answer_json(c.connection, session_now(c.state));
}

}  // namespace tiravelon::serve
