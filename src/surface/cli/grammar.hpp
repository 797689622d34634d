#pragma once
// What the program accepts on its command line: the root command, its thirteen subcommands and
// their arguments, declared to CLI11. Parsing yields either a `Cli` or the way the process ends
// (help, version or a usage error) with the texts to print; it never ends the process itself.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tiravelon::cli {

/// The program's version, shown after the root name by `--version`.
inline constexpr std::string_view VERSION = "0.1.0";
/// The root command's name, as the version line shows it.
inline constexpr std::string_view ROOT_NAME = "tiravelon-cli";

/// `scan`: the target folder and the optional map destination ("-" for standard output).
struct Scan {
  std::filesystem::path path;
  std::optional<std::filesystem::path> output;
  friend bool operator==(const Scan&, const Scan&) = default;
};
/// `explain`: the target folder and an optional unit.
struct Explain {
  std::filesystem::path path;
  std::optional<std::string> unit;
  friend bool operator==(const Explain&, const Explain&) = default;
};
/// `insights`: the target folder, an optional unit and the JSON switch.
struct Insights {
  std::filesystem::path path;
  std::optional<std::string> unit;
  bool json = false;
  friend bool operator==(const Insights&, const Insights&) = default;
};
/// `brief`: the target folder.
struct Brief {
  std::filesystem::path path;
  friend bool operator==(const Brief&, const Brief&) = default;
};
/// `verify`: the claims file and the target folder.
struct Verify {
  std::filesystem::path guide;
  std::filesystem::path path;
  friend bool operator==(const Verify&, const Verify&) = default;
};
/// `impact`: what changes, the target folder and the JSON switch.
struct Impact {
  std::string target;
  std::filesystem::path path;
  bool json = false;
  friend bool operator==(const Impact&, const Impact&) = default;
};
/// `front`: an optional unit, the target folder and the JSON switch.
struct Front {
  std::optional<std::string> unit;
  std::filesystem::path path;
  bool json = false;
  friend bool operator==(const Front&, const Front&) = default;
};
/// `path`: the two points, the target folder and the mode switches.
struct Path {
  std::string from;
  std::string to;
  std::filesystem::path path;
  bool possible = false;
  bool code = false;
  bool json = false;
  friend bool operator==(const Path&, const Path&) = default;
};
/// `diff`: the base revision, an optional head revision, the target folder and the JSON switch.
struct Diff {
  std::string base;
  std::optional<std::string> head;
  std::filesystem::path path;
  bool json = false;
  friend bool operator==(const Diff&, const Diff&) = default;
};
/// `report`: the target folder and an optional output file.
struct Report {
  std::filesystem::path path;
  std::optional<std::filesystem::path> output;
  friend bool operator==(const Report&, const Report&) = default;
};
/// `serve`: the target folder, the local port and whether to skip opening a browser.
struct Serve {
  std::filesystem::path path;
  uint16_t port = 7457;
  bool no_open = false;
  friend bool operator==(const Serve&, const Serve&) = default;
};
/// `mcp`: the target folder.
struct Mcp {
  std::filesystem::path path;
  friend bool operator==(const Mcp&, const Mcp&) = default;
};
/// `bench`: the corpus folder and whether to rewrite its baseline.
struct Bench {
  std::filesystem::path corpus;
  bool update_baseline = false;
  friend bool operator==(const Bench&, const Bench&) = default;
};

/// One subcommand with its arguments, in declaration order.
using Command = std::variant<Scan, Explain, Insights, Brief, Verify, Impact, Front, Path, Diff, Report,
                             Serve, Mcp, Bench>;

/// The subcommand name of a command ("scan", "path", …).
std::string_view name_of(const Command& command);

class Grammar;

/// A parsed command line: exactly one subcommand.
struct Cli {
  Command subcommand;

  /// The full command description, built afresh on each call; usage lines name the program
  /// `program`.
  static Grammar command(std::string_view program);
  friend bool operator==(const Cli&, const Cli&) = default;
};

/// Why parsing ended without a `Cli`.
enum class ExitKind : uint8_t {
  help,                ///< a help option or the `help` subcommand
  version,             ///< the root's version option
  empty,               ///< no argument at all
  unknown_subcommand,  ///< a name the table does not hold
  unknown_argument,    ///< an undeclared option or a surplus positional
  missing_argument,    ///< a required positional left out
  missing_value,       ///< an option without its value
  repeated,            ///< an option given twice
  invalid_value,       ///< a value its type rejects
};

/// How the process ends when parsing yields no `Cli`.
struct Exit {
  ExitKind kind = ExitKind::help;
  int code = 0;     ///< 0 for help and version, 2 otherwise
  std::string out;  ///< text for standard output
  std::string err;  ///< text for standard error
};

/// A `Cli`, or how the process ends.
using Parsed = std::variant<Cli, Exit>;

/// The command description declared to the parser, with the storage its values land in.
class Grammar {
 public:
  explicit Grammar(std::string_view program);
  Grammar(Grammar&&) noexcept;
  Grammar& operator=(Grammar&&) noexcept;
  ~Grammar();

  /// Parses `args` (program name excluded). Call once per description.
  Parsed parse(std::span<const std::string> args);
  /// The help of the subcommand `name`, or of the root when `name` is empty.
  std::string help(std::string_view name = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Parses the process arguments, program name first; usage lines name the program by the file
/// name of `args[0]`.
Parsed parse(std::span<const std::string> args);

}  // namespace tiravelon::cli
