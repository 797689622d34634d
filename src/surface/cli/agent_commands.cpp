#include "surface/cli/agent_commands.hpp"

#include "report/brief/brief.hpp"
#include "report/explain/explain.hpp"
#include "report/insight/insights.hpp"
#include "report/verify/verify.hpp"
#include "core/unicode.hpp"
#include "discover/scan.hpp"
#include "platform/filesystem.hpp"
#include "platform/system.hpp"

namespace tiravelon::cli {

namespace {

/// The whole content of `path`, or the system's message (a missing file, a folder, a pipe or
/// device, a file too large) or the refusal of a content that is not UTF-8.
Result<std::string> read_text(const std::filesystem::path& path) {
  auto text = platform::read_user_file(path);
  if (!text) return text;
  if (!unicode::is_valid_utf8(*text)) return std::unexpected(Error("le contenu n'est pas de l'UTF-8 valide"));
  return text;
}

}  // namespace

Result<void> brief(const Brief& command, const Streams& streams) {
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const insight::Insights guide = insight::insights(scanned->graph, insight::today());
  return print(streams.out, brief::to_json(brief::brief(scanned->graph, guide), JsonLayout::pretty) + "\n");
}

Result<void> explain(const Explain& command, const Streams& streams) {
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  auto text = explain::explain(scanned->graph, command.unit);
  if (!text) return std::unexpected(std::move(text.error()));
  return print(streams.out, *text);
}

Result<void> verify(const Verify& command, const Streams& streams) {
  auto text = read_text(command.guide);
  if (!text) return std::unexpected(under("impossible de lire " + platform::to_utf8(command.guide), text.error()));
  auto guide = verify::read_guide(*text);
  if (!guide) return std::unexpected(under("affirmations illisibles (tiravelon/guide@1)", guide.error()));
  if (guide->schema && *guide->schema != verify::GUIDE_SCHEMA) {
    return fail("schéma {} non pris en charge (attendu {})", *guide->schema, verify::GUIDE_SCHEMA);
  }
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const insight::Insights reading = insight::insights(scanned->graph, insight::today());
  const brief::Brief pack = brief::brief(scanned->graph, reading);
  const verify::Report report = verify::verify(scanned->graph, pack, *guide);
  // The report is written and flushed whole before the exit code says it cannot be shown; a
  // reader that stopped early changes nothing of that verdict.
  if (auto printed = unless_closed(print(streams.out, verify::to_json(report) + "\n")); !printed) return printed;
  if (!report.displayable) return std::unexpected(silent_failure());
  return {};
}

}  // namespace tiravelon::cli
