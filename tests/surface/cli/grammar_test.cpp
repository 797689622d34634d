/*
 * Feeds word lists to the parser and checks the value it returns: a Cli holding the chosen
 * command, or an Exit holding a kind, an exit code and the texts for the two output streams. Two
 * tables cover accepted and refused lines, and the remaining tests fix the wording and layout of
 * help, version and suggestions. Most tests go through parse_line, which supplies the program
 * name; those that vary that name or pass nothing else call parse directly.
 */
#include "surface/cli/grammar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n.hpp"

namespace tiravelon::cli {
namespace {

using Args = std::vector<std::string>;

// The parser expects the program name first, as in argv. The word list is a local copy that is
// gone on return, so the result has to own its strings.
Parsed parse_line(Args words) {
  words.insert(words.begin(), "tiravelon");
  return parse(words);
}

// Comparing with a Command checks both which subcommand was chosen and the value of its fields,
// defaults included.
struct Valid {
  Args words;
  Command expected;
};

TEST(Grammar, ValidLinesYieldTheirCommand) {
  // A short option takes its value as the next word, after "=" or glued on: "-o=out.json" and
  // "-oout.json" both give "out.json". An empty --unit is a present, empty string, unlike an
  // absent one, which is nullopt. In "serve 8080" the number is the folder, and the port stays
  // 7457.
  const std::vector<Valid> cases = {
      {{"scan"}, Scan{".", std::nullopt}},
      {{"scan", "src", "-o", "-"}, Scan{"src", "-"}},
      {{"scan", "--output=out.json", "src"}, Scan{"src", "out.json"}},
      {{"scan", "-o=out.json"}, Scan{".", "out.json"}},
      {{"scan", "-oout.json"}, Scan{".", "out.json"}},
      {{"scan", "\xff\xfe"}, Scan{"\xff\xfe", std::nullopt}},  // paths need not be UTF-8
      {{"scan", "serve"}, Scan{"serve", std::nullopt}},        // a subcommand name is a plain value here
      {{"explain", "--unit", ""}, Explain{".", std::string()}},
      {{"explain", "--unit="}, Explain{".", std::string()}},
      {{"insights", "repo", "--unit", "web", "--json"}, Insights{"repo", "web", true}},
      {{"insights"}, Insights{".", std::nullopt, false}},
      {{"brief"}, Brief{"."}},
      {{"verify", "claims.json"}, Verify{"claims.json", "."}},
      {{"verify", "--path", "r", "g.json"}, Verify{"g.json", "r"}},
      {{"impact", "unit:api", "--json"}, Impact{"unit:api", ".", true}},
      {{"front", "--path", "./repo", "--unit", "web", "--json"}, Front{"web", "./repo", true}},
      {{"front"}, Front{std::nullopt, ".", false}},
      {{"path", "A", "B", "--possible", "--code"}, Path{"A", "B", ".", true, true, false}},
      {{"path", "scan", "help", "--path=x"}, Path{"scan", "help", "x", false, false, false}},
      {{"diff", "main"}, Diff{"main", std::nullopt, ".", false}},
      {{"diff", "main", "--head", "dev", "--json"}, Diff{"main", "dev", ".", true}},
      {{"diff", "main", "--head=-x"}, Diff{"main", "-x", ".", false}},  // an attached value may start with "-"
      {{"report", "-o", "r.md"}, Report{".", "r.md"}},
      {{"serve"}, Serve{".", 7457, false}},
      {{"serve", "--port", "0", "--no-open"}, Serve{".", 0, true}},
      {{"serve", "--port=65535"}, Serve{".", 65535, false}},
      {{"serve", "8080"}, Serve{"8080", 7457, false}},
      {{"mcp", "x"}, Mcp{"x"}},
      {{"bench"}, Bench{"corpus", false}},
      {{"bench", "c", "--update-baseline"}, Bench{"c", true}},
  };
  for (const auto& c : cases) {
    Parsed p = parse_line(c.words);
    const Cli* cli = std::get_if<Cli>(&p);
    // The message is built only when the check fails, that is when the result holds an Exit, so
    // std::get is valid there.
    ASSERT_NE(cli, nullptr) << c.words.front() << ": " << std::get<Exit>(p).err;
    EXPECT_EQ(cli->subcommand, c.expected) << ::testing::PrintToString(c.words);
  }
}

struct Invalid {
  Args words;
  ExitKind kind;
};

TEST(Grammar, WrongLinesEndWithAUsageError) {
  // After an option that needs a value, a word starting with "-" is judged by whether the
  // subcommand knows it: "-o --help" lacks a value, while "-o -x" has an unknown argument. "--port
  // -1" differs: the -1 is taken as the value and refused, like 65536, which is one past the
  // highest port. Text that is not UTF-8 is refused for --head, though a scan path may contain it.
  const std::vector<Invalid> cases = {
      {{"scna"}, ExitKind::unknown_subcommand},
      {{"sc"}, ExitKind::unknown_subcommand},  // no abbreviation
      {{"--jsn"}, ExitKind::unknown_argument},
      {{"scan", "--out", "x"}, ExitKind::unknown_argument},
      {{"scan", "--json"}, ExitKind::unknown_argument},
      {{"scan", "-V"}, ExitKind::unknown_argument},  // the version option is the root's only
      {{"scan", "a", "b"}, ExitKind::unknown_argument},
      {{"front", "./repo"}, ExitKind::unknown_argument},
      {{"insights", "--json=false"}, ExitKind::unknown_argument},
      {{"verify"}, ExitKind::missing_argument},
      {{"path", "A"}, ExitKind::missing_argument},
      {{"scan", "-o"}, ExitKind::missing_value},
      {{"scan", "-o", "--help"}, ExitKind::missing_value},  // not a file named "--help"
      {{"diff", "main", "--head", "--json"}, ExitKind::missing_value},
      {{"scan", "-o", "-x"}, ExitKind::unknown_argument},
      {{"explain", "--unit", "--jsn"}, ExitKind::unknown_argument},
      {{"insights", "--json", "--json"}, ExitKind::repeated},
      {{"scan", "-o", "a", "-o", "b"}, ExitKind::repeated},
      {{"serve", "--port", "65536"}, ExitKind::invalid_value},
      {{"serve", "--port", "-1"}, ExitKind::invalid_value},
      {{"serve", "--port", "abc"}, ExitKind::invalid_value},
      {{"scan", ""}, ExitKind::invalid_value},
      {{"scan", "-o", ""}, ExitKind::invalid_value},
      {{"scan", "--output="}, ExitKind::invalid_value},
      {{"diff", "main", "--head", "\xff"}, ExitKind::invalid_value},
      {{"help", "nope"}, ExitKind::unknown_subcommand},
  };
  for (const auto& c : cases) {
    Parsed p = parse_line(c.words);
    const Exit* exit = std::get_if<Exit>(&p);
    ASSERT_NE(exit, nullptr) << ::testing::PrintToString(c.words);
    EXPECT_EQ(exit->kind, c.kind) << ::testing::PrintToString(c.words) << "\n" << exit->err;
    // Whatever the kind, a usage error exits with 2, leaves standard output empty and ends with a
    // usage line and a pointer to --help.
    EXPECT_EQ(exit->code, 2);
    EXPECT_TRUE(exit->out.empty());
    EXPECT_TRUE(exit->err.starts_with("error: ")) << exit->err;
    EXPECT_NE(exit->err.find("\nUsage: tiravelon"), std::string::npos) << exit->err;
    EXPECT_TRUE(exit->err.ends_with("For more information, try '--help'.\n")) << exit->err;
  }
}

TEST(Grammar, MistypedNamesGetTheClosestValidOne) {
  Exit sub = std::get<Exit>(parse_line({"scna"}));
  EXPECT_NE(sub.err.find("tip: a similar subcommand exists: 'scan'"), std::string::npos) << sub.err;
  // The suggestion comes from the options of the subcommand already recognised, and the usage line
  // is that subcommand's, not the root's.
  Exit opt = std::get<Exit>(parse_line({"insights", "--jsno"}));
  EXPECT_NE(opt.err.find("tip: a similar argument exists: '--json'"), std::string::npos) << opt.err;
  EXPECT_NE(opt.err.find("Usage: tiravelon insights [OPTIONS] [PATH]"), std::string::npos) << opt.err;
}

TEST(Grammar, NoArgumentShowsTheRootHelpAsAnError) {
  // Same text as the root help, but with its own kind, code 2 and the error stream, so a script
  // that forgot the subcommand sees a failure.
  Exit e = std::get<Exit>(parse(Args{"tiravelon"}));
  EXPECT_EQ(e.kind, ExitKind::empty);
  EXPECT_EQ(e.code, 2);
  EXPECT_TRUE(e.out.empty());
  EXPECT_EQ(e.err, Cli::command("tiravelon").help());
}

TEST(Grammar, HelpGoesToStandardOutput) {
  const std::string root = Cli::command("tiravelon").help();
  for (const Args& words : {Args{"--help"}, Args{"-h"}, Args{"help"}}) {
    Exit e = std::get<Exit>(parse_line(words));
    EXPECT_EQ(e.kind, ExitKind::help);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.out, root);
    EXPECT_TRUE(e.err.empty());
  }
  // The option and the `help` subcommand must give one and the same text, which is also what
  // help("verify") builds.
  Exit by_option = std::get<Exit>(parse_line({"verify", "--help"}));
  Exit by_subcommand = std::get<Exit>(parse_line({"help", "verify"}));
  EXPECT_EQ(by_option.code, 0);
  EXPECT_EQ(by_option.out, by_subcommand.out);
  EXPECT_EQ(by_option.out, Cli::command("tiravelon").help("verify"));
}

TEST(Grammar, RootHelpListsTheSubcommandsInOrderThenHelpThenOptions) {
  const std::string h = Cli::command("tiravelon").help();
  EXPECT_TRUE(h.starts_with("Binaire tiravelon.\n\nUsage: tiravelon <COMMAND>\n")) << h;
  size_t at = 0;
  for (std::string_view name : {"scan", "explain", "insights", "brief", "verify", "impact", "front", "path", "diff",
                                "report", "serve", "mcp", "bench", "help"}) {
    // Searching from the previous match proves the order: a name listed too early is not found
    // again. The line break, two spaces and trailing space tie the match to an entry, not to a
    // word in a description.
    size_t next = h.find("\n  " + std::string(name) + " ", at);
    ASSERT_NE(next, std::string::npos) << name;
    // One past the match, so the next search cannot find the same line break. After the loop this
    // marks the "help" entry, which must precede the options.
    at = next + 1;
  }
  EXPECT_LT(at, h.find("-h, --help"));
  EXPECT_LT(h.find("-h, --help"), h.find("-V, --version"));
  // Descriptions start two columns after the longest name: "insights" has 8 letters, so "scan" is
  // followed by 6 spaces.
  EXPECT_NE(h.find("  scan      Scanne un dossier (repo, monorepo ou dossier de repos) et écrit son graphe\n"),
            std::string::npos);
}

TEST(Grammar, SubcommandHelpShowsPositionalsOptionsAndDefaults) {
  // Arguments and options share one description column, set by the widest entry plus two spaces: "
  // --port <PORT>" is 19 wide, so texts start after 21 columns. Options without a short letter are
  // indented by six, which leaves room for "-h, ".
  EXPECT_EQ(Cli::command("tiravelon").help("serve"),
            "Sert la carte dans le navigateur et la tient à jour à chaque modification du code\n"
            "\n"
            "Usage: tiravelon serve [OPTIONS] [PATH]\n"
            "\n"
            "Arguments:\n"
            "  [PATH]             Dossier cible [default: .]\n"
            "\n"
            "Options:\n"
            "      --port <PORT>  Port local (0 : port libre choisi par le système) [default: 7457]\n"
            "      --no-open      N'ouvre pas le navigateur\n"
            "  -h, --help         Print help\n");
  const std::string path = Cli::command("tiravelon").help("path");
  EXPECT_NE(path.find("Usage: tiravelon path [OPTIONS] <FROM> <TO>\n"), std::string::npos) << path;
  const std::string bench = Cli::command("tiravelon").help("bench");
  // Here --update-baseline is the widest entry, 23 columns with its indent, which moves the
  // descriptions to 25.
  EXPECT_NE(bench.find("  [CORPUS]               Dossier du corpus [default: corpus]\n"), std::string::npos) << bench;
}

TEST(Grammar, VersionNamesTheRootCommand) {
  for (const Args& words : {Args{"-V"}, Args{"--version"}}) {
    Exit e = std::get<Exit>(parse_line(words));
    EXPECT_EQ(e.kind, ExitKind::version);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.out, "tiravelon-cli 0.1.0\n");
  }
}

TEST(Grammar, UsageNamesTheProgramByItsFileName) {
  Exit e = std::get<Exit>(parse(Args{"/opt/bin/tv", "scan", "--help"}));
  EXPECT_NE(e.out.find("Usage: tv scan [OPTIONS] [PATH]"), std::string::npos) << e.out;
  // The version text keeps its fixed name even when the program is started as "tv"; the usage line
  // follows the file name.
  Exit v = std::get<Exit>(parse(Args{"/opt/bin/tv", "-V"}));
  EXPECT_EQ(v.out, "tiravelon-cli 0.1.0\n");
}

TEST(Grammar, HelpTextsStayFrenchInEnglish) {
  const std::string french = std::get<Exit>(parse_line({"insights", "--help"})).out;
  set_lang(Lang::en);
  const std::string english = std::get<Exit>(parse_line({"insights", "--help"})).out;
  // The language is global, so it goes back to French before the comparison and later tests are
  // not affected.
  set_lang(Lang::fr);
  EXPECT_EQ(english, french);
}

TEST(Grammar, NamesFollowTheDeclarationOrder) {
  // Takes the first, a middle and the last of the commands in the root help's order, so a shift
  // between types and names would show.
  EXPECT_EQ(name_of(Scan{}), "scan");
  EXPECT_EQ(name_of(Path{}), "path");
  EXPECT_EQ(name_of(Bench{}), "bench");
}

}  // namespace
}  // namespace tiravelon::cli
