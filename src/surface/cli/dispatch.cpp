#include "surface/cli/dispatch.hpp"

#include <csignal>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "surface/cli/agent_commands.hpp"
#include "surface/cli/bench_command.hpp"
#include "surface/cli/explore_commands.hpp"
#include "surface/cli/front_command.hpp"
#include "surface/cli/insights_command.hpp"
#include "surface/mcp/mcp.hpp"
#include "surface/cli/scan_command.hpp"
#include "surface/serve/serve.hpp"
#include "core/i18n.hpp"
#include "platform/interrupt.hpp"
#include "platform/temp_folder.hpp"

namespace tiravelon::cli {

namespace {

/// `message` with each line after the first indented by `indent` blanks.
std::string indent_lines(std::string_view message, size_t indent) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t nl = message.find('\n', start);
    out.append(message.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl + 1 - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
    out.append(indent, ' ');
  }
  return out;
}

}  // namespace

std::string chained(const Error& error) {
  const auto& chain = error.chain();
  if (chain.empty()) return {};
  std::string out = chain.front();
  if (chain.size() == 1) return out;
  out += "\n\nCaused by:";
  if (chain.size() == 2) {
    out += "\n    " + indent_lines(chain[1], 4);
    return out;
  }
  for (size_t i = 1; i < chain.size(); ++i) {
    out += fmt::format("\n{:>5}: {}", i - 1, indent_lines(chain[i], 7));
  }
  return out;
}

Result<void> dispatch(const Cli& cli, const Streams& streams) {
  return std::visit(
      [&](const auto& command) -> Result<void> {
        using T = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<T, Scan>) {
          return scan(command, streams);
        } else if constexpr (std::is_same_v<T, Insights>) {
          return insights(command, streams);
        } else if constexpr (std::is_same_v<T, Path>) {
          return path(command, streams);
        } else if constexpr (std::is_same_v<T, Impact>) {
          return impact(command, streams);
        } else if constexpr (std::is_same_v<T, Report>) {
          return report(command, streams);
        } else if constexpr (std::is_same_v<T, Mcp>) {
          return mcp::serve(command.path);
        } else if constexpr (std::is_same_v<T, Serve>) {
          return serve::serve(command.path, command.port, !command.no_open);
        } else if constexpr (std::is_same_v<T, Diff>) {
          return diff(command, streams);
        } else if constexpr (std::is_same_v<T, Front>) {
          return front(command, streams);
        } else if constexpr (std::is_same_v<T, Explain>) {
          return explain(command, streams);
        } else if constexpr (std::is_same_v<T, Brief>) {
          return brief(command, streams);
        } else if constexpr (std::is_same_v<T, Verify>) {
          return verify(command, streams);
        } else {
          static_assert(std::is_same_v<T, Bench>, "every subcommand has its command");
          return bench(command, streams);
        }
      },
      cli.subcommand);
}

void start_up() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  if (auto l = from_env()) set_lang(*l);
}

int run(std::span<const std::string> args, const Streams& streams) {
  // The reader of the output went away (`… | head`): it has all it wanted, so that alone ends
  // the command without a word, with the status it would have had otherwise. Any other failure
  // is told on `err` and gives `failure`.
  const auto failed = [&](const Error& error, int quiet, int failure) {
    if (error.kind() == ErrorKind::output_closed) return quiet;
    if (error.chain().empty()) return failure;  // the subcommand has said all it had to
    (void)print(streams.err, "Error: " + chained(error) + "\n");
    return failure;
  };
  Parsed parsed = parse(args);
  if (auto* exit = std::get_if<Exit>(&parsed)) {
    // Help or version text that was not written is a failure like any other.
    if (!exit->out.empty()) {
      if (auto printed = print(streams.out, exit->out); !printed) return failed(printed.error(), exit->code, 1);
    }
    if (!exit->err.empty()) (void)print(streams.err, exit->err);
    return exit->code;
  }
  const Cli& cli = std::get<Cli>(parsed);
  // Only the comparison leaves things behind when killed (its temporary folder), on its own or
  // asked for by the server's page: those two catch the signals that would end them (Ctrl C,
  // SIGTERM, a hang-up, Ctrl \), stop the comparison and clean up; the other commands die as
  // usual.
  std::optional<platform::InterruptScope> interrupts;
  if (std::holds_alternative<Diff>(cli.subcommand) || std::holds_alternative<Serve>(cli.subcommand)) {
    interrupts.emplace();
  }
  // A comparison stuck where it never polls (a read that never returns) still ends soon after
  // the signal, its temporary folder removed under it. The server bounds its own stop.
  std::optional<platform::StopDeadline> deadline;
  if (std::holds_alternative<Diff>(cli.subcommand)) {
    deadline.emplace(platform::STOP_GRACE, [] { platform::TempFolder::end_all(platform::STOP_GRACE); });
  }
  auto outcome = dispatch(cli, streams);
  // A command stopped by a signal ends with the shells' status for it, whatever it returned.
  const int caught = interrupts ? interrupts->signal() : 0;
  const int failure = caught != 0 ? platform::stopped_status(caught) : 1;
  const int success = caught != 0 ? failure : 0;
  if (outcome) return success;
  return failed(outcome.error(), success, failure);
}

int run(int argc, char** argv) {
  start_up();
  std::vector<std::string> args(argv, argv + argc);
  return run(args);
}

}  // namespace tiravelon::cli
