#include "surface/cli/explore_commands.hpp"

#include "report/explore/explore.hpp"
#include "report/insight/insights.hpp"
#include "discover/scan.hpp"
#include "platform/atomic_write.hpp"
#include "platform/interrupt.hpp"
#include "platform/system.hpp"

namespace tiravelon::cli {

namespace {

/// Prints a record as indented JSON and a line break, or as the Markdown of `markdown`.
template <class Record, class Markdown>
Result<void> show(const Record& record, bool json, Markdown markdown, const Streams& streams) {
  if (json) return print(streams.out, explore::to_json(record, JsonLayout::pretty) + "\n");
  return print(streams.out, markdown(record));
}

}  // namespace

Result<void> path(const Path& command, const Streams& streams) {
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const Graph& graph = scanned->graph;
  auto found = command.possible || command.code ? explore::paths(graph, command.from, command.to, command.code)
                                                : explore::flows(graph, command.from, command.to);
  if (!found) return std::unexpected(std::move(found.error()));
  return show(*found, command.json, explore::paths_markdown, streams);
}

Result<void> impact(const Impact& command, const Streams& streams) {
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  auto found = explore::impact_of(scanned->graph, command.target);
  if (!found) return std::unexpected(std::move(found.error()));
  return show(*found, command.json, explore::impact_markdown, streams);
}

Result<void> report(const Report& command, const Streams& streams) {
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const std::string text = explore::report(scanned->graph, insight::today());
  if (!command.output) return print(streams.out, text);
  // "-" is a file name like any other here: the report goes to standard output only unnamed.
  if (auto ok = platform::replace_file(*command.output, text); !ok) {
    return std::unexpected(under("impossible d'écrire " + platform::to_utf8(*command.output), ok.error()));
  }
  return {};
}

Result<void> diff(const Diff& command, const Streams& streams) {
  std::optional<std::string_view> head;
  if (command.head) head = *command.head;
  // The comparison polls for the signals of the interrupt scope, so that it stops and removes its folder.
  auto compared = explore::diff_refs(command.path, command.base, head, platform::interrupted);
  if (!compared) return std::unexpected(std::move(compared.error()));
  return show(*compared, command.json, explore::diff_markdown, streams);
}

}  // namespace tiravelon::cli
