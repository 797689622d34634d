/*
 * Turns the words of a command line into a typed command, or into the text and status to exit
 * with. One static table declares the subcommands and their arguments; the help and usage texts,
 * the CLI11 parser and the wording of errors are all drawn from it. A parse first rewrites the
 * words, then lets CLI11 write the values into slots, then copies the slots into the command of
 * the chosen subcommand. What CLI11 throws is sorted by exception type and reworded, so that usage
 * errors share one layout and the status 2. The rows must stand in the order of the alternatives
 * of `Command`, since a command's name is found by its index.
 */
#include "surface/cli/grammar.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "core/unicode.hpp"

namespace tiravelon::cli {

namespace {

// ---------------------------------------------------------------------------------------------
// The declaration: one table row per argument, subcommands in help order.

enum class Kind : uint8_t { positional, required_positional, option, flag };
// Decides which check a given value goes through: a path must only be non-empty, a text must be
// valid UTF-8, a port must be a decimal number up to 65535. `none` belongs to flags, which get no
// check at all.
enum class Type : uint8_t { path, text, port, none };

// One argument of a subcommand. The views own nothing, so whatever they point to has to live as
// long as the table: literals, or the static text of the port default. `id` is the key that
// `to_command` reads the value by, and may differ from the spelling on the command line, as
// `no_open` does from `--no-open`.
struct Arg {
  std::string_view id;
  Kind kind;
  std::string_view long_name;  ///< empty for positionals
  char short_name;             ///< 0 when none
  std::string_view value_name;
  Type type;
  std::optional<std::string_view> default_text;
  std::string_view help;
};

// The order of `args` is the order in which positionals are declared to CLI11, thus the order in
// which they are filled: for `path`, the first word is FROM and the second TO. The help lists them
// in the same order.
struct Sub {
  std::string_view name;
  std::string_view about;
  std::vector<Arg> args;
};

constexpr std::string_view ABOUT = "Binaire tiravelon.";
constexpr std::string_view HELP_ABOUT = "Print this message or the help of the given subcommand(s)";
constexpr std::string_view HELP_FLAG_TEXT = "Print help";
constexpr std::string_view VERSION_FLAG_TEXT = "Print version";
constexpr std::string_view TARGET_HELP = "Dossier cible";
constexpr std::string_view JSON_HELP = "Sortie JSON";

/// The port default as the parser keeps it: a text, made on first need and kept.
std::string_view port_default() {
  // The table keeps only a view of this text, so a local string would leave it dangling; static
  // storage is what makes the returned view lasting.
  static const std::string text = std::to_string(7457);
  return text;
}

// Shares the id `path` with `target_option`, so `to_command` reads the target the same way whether
// the subcommand takes it as a bare word or as `--path`. The option form serves the subcommands
// whose positionals are something else, and `front`.
Arg target_positional(std::string_view help = TARGET_HELP) {
  return {"path", Kind::positional, {}, 0, "PATH", Type::path, ".", help};
}
Arg target_option() { return {"path", Kind::option, "path", 0, "PATH", Type::path, ".", TARGET_HELP}; }
Arg flag(std::string_view id, std::string_view long_name, std::string_view help) {
  return {id, Kind::flag, long_name, 0, {}, Type::none, std::nullopt, help};
}
Arg json_flag(std::string_view help = JSON_HELP) { return flag("json", "json", help); }
// The id doubles as the long name, so this suits only ids that can be typed as they are; one with
// an underscore needs its own long name.
Arg text_option(std::string_view id, std::string_view value_name, std::string_view help) {
  return {id, Kind::option, id, 0, value_name, Type::text, std::nullopt, help};
}
Arg required(std::string_view id, std::string_view value_name, Type type, std::string_view help) {
  return {id, Kind::required_positional, {}, 0, value_name, type, std::nullopt, help};
}

// Built once and never moved: slots, checks and the list of CLI11 subcommands keep pointers to its
// rows and arguments. A new row needs its place in the order of `Command`, and a branch in
// `to_command`.
const std::vector<Sub>& subcommands() {
  static const std::vector<Sub> TABLE = {
      {"scan",
       "Scanne un dossier (repo, monorepo ou dossier de repos) et écrit son graphe",
       {target_positional(),
        {"output", Kind::option, "output", 'o', "OUTPUT", Type::path, std::nullopt,
         "Fichier de sortie, `-` pour la sortie standard. Par défaut : "
         "<cible>/.tiravelon/graph.json"}}},
      {"explain",
       "Résume la carte en Markdown (vue d'ensemble, ou une unité avec --unit), preuves comprises",
       {target_positional(), text_option("unit", "UNIT", "Unité à détailler : identifiant, nom ou chemin")}},
      {"insights",
       "Aide à comprendre : par où commencer, zones à risque, parcours traversants, fiche par unité. "
       "Faits prouvés (chemin:ligne) et lectures (interprétations) sont séparés",
       {target_positional(), text_option("unit", "UNIT", "Fiche d'une seule unité : identifiant, nom ou chemin"),
        json_flag("Sortie JSON (pour un agent ou un autre outil)")}},
      {"brief",
       "Paquet de faits pour un agent IA : points vitaux, parcours prouvés, domaines, identifiants "
       "citables et fichiers à lire. Aucun appel IA : sortie JSON déterministe",
       {target_positional()}},
      {"verify",
       "Vérifie les affirmations d'un agent IA (`tiravelon/guide@1`) contre la carte : faits cités, "
       "termes présents dans le code, relations réelles, nombres exacts. Code de sortie 1 si le "
       "résultat ne peut pas être affiché (moins de 80 % d'affirmations acceptées)",
       {required("guide", "GUIDE", Type::path, "Fichier des affirmations (JSON)"), target_option()}},
      {"impact",
       "Ce qui casse si l'on change une unité, une base, une interface, un paquet ou un fichier : "
       "dépendants directs et indirects, chacun avec sa preuve",
       {required("target", "TARGET", Type::text,
                 "Unité, base, interface, paquet (nom ou identifiant) ou fichier (identifiant `file:`)"),
        target_option(), json_flag()}},
      {"front",
       "Vue front d'une unité : écrans (routes côté client), appels au serveur de chaque écran, "
       "adresses appelées. Chaque élément avec sa preuve chemin:ligne",
       {text_option("unit", "UNIT",
                    "Unité (nom ou identifiant `unit:`). Par défaut : la première unité qui a des écrans"),
        target_option(), json_flag()}},
      {"path",
       "Comment A atteint B : les chemins les plus courts (appels, messages, bases), preuves comprises",
       {required("from", "FROM", Type::text, "Point de départ (unité, base, message, interface)"),
        required("to", "TO", Type::text, "Point d'arrivée"), target_option(),
        flag("possible", "possible",
             "Mode « dépendances possibles » : liens entre unités sans preuve d'enchaînement (par "
             "défaut : flux prouvés, chaque étape partant du code atteint par la précédente)"),
        flag("code", "code", "Avec --possible : suit aussi les dépendances de code (imports, références de projet)"),
        json_flag()}},
      {"diff",
       "Changements d'architecture entre deux révisions git : unités, interfaces, liens, paquets, "
       "problèmes introduits ou résolus. Le dépôt n'est pas modifié",
       {required("base", "BASE", Type::text, "Révision de départ (branche, tag, commit)"),
        text_option("head", "HEAD", "Révision d'arrivée. Par défaut : l'arbre de travail"), target_option(),
        json_flag()}},
      {"report",
       "Rapport d'audit Markdown à partager : par où commencer, risques, parcours, anti-patterns",
       {target_positional(),
        {"output", Kind::option, "output", 'o', "OUTPUT", Type::path, std::nullopt,
         "Fichier de sortie. Par défaut : la sortie standard"}}},
      {"serve",
       "Sert la carte dans le navigateur et la tient à jour à chaque modification du code",
       {target_positional(),
        {"port", Kind::option, "port", 0, "PORT", Type::port, port_default(),
         "Port local (0 : port libre choisi par le système)"},
        flag("no_open", "no-open", "N'ouvre pas le navigateur")}},
      {"mcp",
       "Serveur MCP sur stdio : la carte pour GitHub Copilot, Claude Code, Cursor et tout client MCP",
       {target_positional("Dossier cible (un repo ou un dossier de repos)")}},
      {"bench",
       "Mesure précision et rappel sur le corpus annoté (voir corpus/README.md)",
       {{"corpus", Kind::positional, {}, 0, "CORPUS", Type::path, "corpus", "Dossier du corpus"},
        flag("update_baseline", "update-baseline", "Réécrit corpus/baseline.json avec les résultats actuels")}},
  };
  return TABLE;
}

// Null for a name outside the table, and that includes "help", which CLI11 gets as a separate
// subcommand. Callers that accept "help" test for it themselves.
const Sub* find_sub(std::string_view name) {
  for (const auto& s : subcommands()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

bool is_positional(const Arg& a) { return a.kind == Kind::positional || a.kind == Kind::required_positional; }

/// How an argument is named in help and messages: `<TO>`, `[PATH]`, `--output <OUTPUT>`, `--json`.
std::string display_name(const Arg& a) {
  if (a.kind == Kind::required_positional) return fmt::format("<{}>", a.value_name);
  if (a.kind == Kind::positional) return fmt::format("[{}]", a.value_name);
  if (a.kind == Kind::flag) return fmt::format("--{}", a.long_name);
  return fmt::format("--{} <{}>", a.long_name, a.value_name);
}

// ---------------------------------------------------------------------------------------------
// Help and usage texts.

std::string usage_of(const Sub* sub, std::string_view program) {
  // A null `sub` stands for the root. For `path` the result is "tiravelon path [OPTIONS] <FROM>
  // <TO>"; for `mcp`, which declares no option or flag, it is "tiravelon mcp [PATH]", its help
  // option going unmentioned.
  if (sub == nullptr) return fmt::format("{} <COMMAND>", program);
  std::string out = fmt::format("{} {}", program, sub->name);
  if (std::any_of(sub->args.begin(), sub->args.end(), [](const Arg& a) { return !is_positional(a); })) {
    out += " [OPTIONS]";
  }
  for (const auto& a : sub->args) {
    if (is_positional(a)) out += " " + display_name(a);
  }
  return out;
}

std::string help_usage(std::string_view program) { return fmt::format("{} help [COMMAND]...", program); }

struct Row {
  std::string left;
  std::string right;
};

void append_rows(std::string& out, std::string_view title, const std::vector<Row>& rows, size_t width) {
  if (rows.empty()) return;
  out += fmt::format("\n{}:\n", title);
  for (const auto& r : rows) {
    out += fmt::format("  {:<{}}  {}\n", r.left, width, r.right);
  }
}

// Widest left column over all the sections given, counted in characters. Passing several sections
// together makes their right columns line up, as the help of a subcommand does; the root measures
// its two sections apart.
size_t width_of(std::initializer_list<const std::vector<Row>*> sections) {
  size_t w = 0;
  for (const auto* rows : sections) {
    for (const auto& r : *rows) w = std::max(w, unicode::char_count(r.left));
  }
  return w;
}

std::string root_help(std::string_view program) {
  std::vector<Row> commands;
  for (const auto& s : subcommands()) commands.push_back({std::string(s.name), std::string(s.about)});
  commands.push_back({"help", std::string(HELP_ABOUT)});
  std::vector<Row> options = {{"-h, --help", std::string(HELP_FLAG_TEXT)},
                              {"-V, --version", std::string(VERSION_FLAG_TEXT)}};
  std::string out = fmt::format("{}\n\nUsage: {}\n", ABOUT, usage_of(nullptr, program));
  append_rows(out, "Commands", commands, width_of({&commands}));
  append_rows(out, "Options", options, width_of({&options}));
  return out;
}

std::string sub_help(const Sub& sub, std::string_view program) {
  std::vector<Row> positionals;
  std::vector<Row> options;
  for (const auto& a : sub.args) {
    std::string right(a.help);
    if (a.default_text) right += fmt::format(" [default: {}]", *a.default_text);
    if (is_positional(a)) {
      positionals.push_back({display_name(a), std::move(right)});
    } else {
      // Four blanks take the place of "-o, ", so long names start in the same column with or
      // without a short one.
      std::string left = a.short_name ? fmt::format("-{}, ", a.short_name) : std::string(4, ' ');
      options.push_back({left + display_name(a), std::move(right)});
    }
  }
  // The help option is not in the table, as CLI11 adds it to each subcommand by itself, so its row
  // is written here by hand.
  options.push_back({"-h, --help", std::string(HELP_FLAG_TEXT)});
  size_t width = width_of({&positionals, &options});
  std::string out = fmt::format("{}\n\nUsage: {}\n", sub.about, usage_of(&sub, program));
  append_rows(out, "Arguments", positionals, width);
  append_rows(out, "Options", options, width);
  return out;
}

std::string help_sub_help(std::string_view program) {
  std::vector<Row> positionals = {{"[COMMAND]...", "Print help for the subcommand(s)"}};
  std::vector<Row> options = {{"-h, --help", std::string(HELP_FLAG_TEXT)}};
  size_t width = width_of({&positionals, &options});
  std::string out = fmt::format("{}\n\nUsage: {}\n", HELP_ABOUT, help_usage(program));
  append_rows(out, "Arguments", positionals, width);
  append_rows(out, "Options", options, width);
  return out;
}

/// The help of `name` ("" for the root, "help" for the help subcommand).
std::string help_of(std::string_view name, std::string_view program) {
  if (name.empty()) return root_help(program);
  if (name == "help") return help_sub_help(program);
  if (const Sub* s = find_sub(name)) return sub_help(*s, program);
  // An unknown name gets the root help rather than an error; `parse` refuses such names before it
  // comes here.
  return root_help(program);
}

/// Renders every help that CLI11 asks for with the layout above.
class HelpFormatter final : public CLI::FormatterBase {
 public:
  explicit HelpFormatter(std::string program) : program_(std::move(program)) {}
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    // The root is told by its lack of a parent and passed on as the empty name. Its own name is
    // the program's, which `help_of` would not find in the table.
    return help_of(app->get_parent() == nullptr ? std::string_view{} : std::string_view(app->get_name()),
                   program_);
  }

 private:
  std::string program_;
};

// ---------------------------------------------------------------------------------------------
// Similar names, for the tips of usage errors (Jaro similarity above 0.7).

double jaro(std::string_view a, std::string_view b) {
  // Compares bytes, not characters. Two empty names are equal and one empty name resembles
  // nothing; settling both cases first also keeps the divisions by the sizes below from dividing
  // by zero.
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  // How far apart two equal bytes may stand and still match: half the longer size, less one. The
  // inner maximum keeps the subtraction from wrapping below zero when both names have a single
  // byte.
  const size_t window = std::max<size_t>(std::max(a.size(), b.size()) / 2, 1) - 1;
  std::vector<bool> used_a(a.size()), used_b(b.size());
  size_t matches = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    size_t lo = i > window ? i - window : 0;
    size_t hi = std::min(b.size(), i + window + 1);
    for (size_t j = lo; j < hi; ++j) {
      if (!used_b[j] && a[i] == b[j]) {
        used_a[i] = used_b[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  // Counts the matched bytes that come in a different order. Each match marked one byte on either
  // side, so the walk over `b` finds a partner for each marked byte of `a` before its end. For
  // "scna" against "scan" all four bytes match and two are out of order, which makes one
  // transposition once halved: (4/4 + 4/4 + 3/4) / 3, about 0.917.
  size_t transpositions = 0;
  for (size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!used_a[i]) continue;
    while (!used_b[j]) ++j;
    if (a[i] != b[j]) ++transpositions;
    ++j;
  }
  double m = static_cast<double>(matches);
  return (m / a.size() + m / b.size() + (m - transpositions / 2.0) / m) / 3.0;
}

std::optional<std::string> closest(std::string_view typed, const std::vector<std::string>& names) {
  std::optional<std::string> best;
  // The score has to exceed the threshold, and then the best so far, strictly: a name at exactly
  // 0.7 is no suggestion, and among equals the first of the list stays.
  double best_score = 0.7;
  for (const auto& n : names) {
    double s = jaro(typed, n);
    if (s > best_score) {
      best_score = s;
      best = n;
    }
  }
  return best;
}

std::string shown(std::string_view value) { return unicode::lossy(value); }

// ---------------------------------------------------------------------------------------------
// Value checks: CLI11 calls them on each given value; a non-empty return is the error text.

std::string check_value(const Arg& arg, const std::string& value) {
  // The text returned here comes back to `failure` inside CLI11's exception and is shown to the
  // user from there, which is why each message already names the argument in full.
  switch (arg.type) {
    case Type::path:
      if (value.empty()) return fmt::format("a value is required for '{}' but none was supplied", display_name(arg));
      return {};
    case Type::text:
      if (!unicode::is_valid_utf8(value)) {
        return fmt::format("invalid UTF-8 was detected in the value of '{}'", display_name(arg));
      }
      return {};
    case Type::port: {
      std::string_view digits = value;
      // `std::from_chars` does not read a leading plus, so it is dropped first, here and again in
      // `to_port`. The digits test then refuses the empty text, signs and blanks, including the
      // negative numbers that `is_value` lets through.
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      bool decimal = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
      if (!decimal) {
        return fmt::format("invalid value '{}' for '{}': not a decimal number", shown(value), display_name(arg));
      }
      // Read into 64 bits so that 70000 is seen as a number and refused by the bound. A number too
      // long even for 64 bits, such as 99999999999999999999, is reported by `ec` and gets the same
      // message.
      uint64_t n = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec != std::errc() || end != digits.data() + digits.size() || n > 65535) {
        return fmt::format("invalid value '{}' for '{}': {} is not in 0..=65535", shown(value),
                           display_name(arg), shown(value));
      }
      return {};
    }
    case Type::none:
      return {};
  }
  return {};
}

// Expects a text that `check_value` accepted, or the default of the table, and so ignores the
// result of the conversion. Anything else would quietly give 0, which asks the system for a free
// port.
uint16_t to_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  uint16_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct Grammar::Impl {
  /// Where the parser puts one argument's value.
  struct Slot {
    const Sub* sub = nullptr;
    const Arg* arg = nullptr;
    // Holds the default of the table until CLI11 writes a given value over it, so reading it alone
    // does not tell whether the user typed anything; `given` does.
    std::string value;
    bool present = false;
    // Null only in the empty slot that `slot` falls back on; `declare` sets it for every other.
    CLI::Option* option = nullptr;
  };

  std::string program;
  CLI::App app;
  std::deque<Slot> slots;  // stable addresses: CLI11 keeps references into them
  // Leads from CLI11's subcommands back to the rows they were made from. The help subcommand is
  // kept apart in `help_app`, having no row.
  std::vector<std::pair<const Sub*, CLI::App*>> apps;
  CLI::App* help_app = nullptr;
  std::vector<std::string> help_names;

  explicit Impl(std::string_view prog) : program(prog), app(std::string(ABOUT), std::string(prog)) {
    // CLI11 copies the formatter and the help flag from the parent when a subcommand is added, so
    // both must be set before the loop below. The version flag is not handed down and stays an
    // option of the root alone.
    app.formatter(std::make_shared<HelpFormatter>(program));
    app.set_help_flag("-h,--help", std::string(HELP_FLAG_TEXT));
    app.set_version_flag("-V,--version", fmt::format("{} {}", ROOT_NAME, VERSION), std::string(VERSION_FLAG_TEXT));
    for (const auto& sub : subcommands()) {
      CLI::App* s = app.add_subcommand(std::string(sub.name), std::string(sub.about));
      apps.emplace_back(&sub, s);
      for (const auto& arg : sub.args) declare(sub, arg, *s);
    }
    help_app = app.add_subcommand("help", std::string(HELP_ABOUT));
    // Bound to a list, so it takes any number of words, known or not; `parse` judges them
    // afterwards in order to word the error itself.
    help_app->add_option("COMMAND", help_names, "Print help for the subcommand(s)");
    // Exactly one subcommand is wanted. Without any, CLI11 throws, and `failure` finds the words
    // to say it.
    app.require_subcommand(1);
  }

  void declare(const Sub& sub, const Arg& arg, CLI::App& s) {
    Slot& slot = slots.emplace_back();
    slot.sub = &sub;
    slot.arg = &arg;
    if (arg.default_text) slot.value = std::string(*arg.default_text);
    std::string help(arg.help);
    if (arg.kind == Kind::flag) {
      // CLI11 sets `present` when the flag is seen. A repeated flag and one with a value, such as
      // `--json=false`, are both made errors, and `failure` tells them apart.
      slot.option = s.add_flag("--" + std::string(arg.long_name), slot.present, help)
                        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                        ->disable_flag_override();
      return;
    }
    // A name without hyphens makes a positional in CLI11. Positionals are therefore known to it by
    // their value name ("FROM") and options by their long one, and `arg_named` relies on this to
    // get back from a message to the argument.
    std::string names = is_positional(arg) ? std::string(arg.value_name)
                        : arg.short_name   ? fmt::format("-{},--{}", arg.short_name, arg.long_name)
                                           : fmt::format("--{}", arg.long_name);
    slot.option = s.add_option(names, slot.value, help)->type_name(std::string(arg.value_name));
    if (arg.kind == Kind::required_positional) slot.option->required();
    // The check runs long after this call has returned, so it captures a pointer into the static
    // table and nothing local.
    const Arg* a = &arg;
    slot.option->check(CLI::Validator([a](std::string& v) { return check_value(*a, v); }, "", ""));
  }

  // Both keys are needed, since ids such as `path` and `json` occur under several subcommands. An
  // id misspelt in `to_command` would not fail: it would read as an empty value or a flag not set.
  const Slot& slot(std::string_view sub, std::string_view id) const {
    for (const auto& s : slots) {
      if (s.sub->name == sub && s.arg->id == id) return s;
    }
    static const Slot none;
    return none;  // unreachable: every id below is declared in the table
  }

  std::filesystem::path path(std::string_view sub, std::string_view id) const {
    return std::filesystem::path(slot(sub, id).value);
  }
  std::string text(std::string_view sub, std::string_view id) const { return slot(sub, id).value; }
  bool given(std::string_view sub, std::string_view id) const {
    // Counts what was typed instead of looking at the value. An empty `--unit=` is thus an option
    // given with an empty text, while an option left out becomes `nullopt` in `opt_text` and
    // `opt_path`.
    const Slot& s = slot(sub, id);
    return s.option != nullptr && s.option->count() > 0;
  }
  std::optional<std::filesystem::path> opt_path(std::string_view sub, std::string_view id) const {
    if (!given(sub, id)) return std::nullopt;
    return path(sub, id);
  }
  std::optional<std::string> opt_text(std::string_view sub, std::string_view id) const {
    if (!given(sub, id)) return std::nullopt;
    return text(sub, id);
  }
  bool flag(std::string_view sub, std::string_view id) const { return slot(sub, id).present; }

  // Copies the values out of the slots, so the command stays valid once the grammar is gone. The
  // structures are filled by position: the order of the reads has to follow the order of their
  // fields, and two neighbouring booleans swapped would still compile.
  Command to_command(std::string_view s) const {
    if (s == "scan") return Scan{path(s, "path"), opt_path(s, "output")};
    if (s == "explain") return Explain{path(s, "path"), opt_text(s, "unit")};
    if (s == "insights") return Insights{path(s, "path"), opt_text(s, "unit"), flag(s, "json")};
    if (s == "brief") return Brief{path(s, "path")};
    if (s == "verify") return Verify{path(s, "guide"), path(s, "path")};
    if (s == "impact") return Impact{text(s, "target"), path(s, "path"), flag(s, "json")};
    if (s == "front") return Front{opt_text(s, "unit"), path(s, "path"), flag(s, "json")};
    if (s == "path") {
      return Path{text(s, "from"), text(s, "to"), path(s, "path"), flag(s, "possible"), flag(s, "code"),
                  flag(s, "json")};
    }
    if (s == "diff") return Diff{text(s, "base"), opt_text(s, "head"), path(s, "path"), flag(s, "json")};
    if (s == "report") return Report{path(s, "path"), opt_path(s, "output")};
    if (s == "serve") return Serve{path(s, "path"), to_port(text(s, "port")), flag(s, "no_open")};
    if (s == "mcp") return Mcp{path(s, "path")};
    // Reached without a test on the name: a table row that has no branch above would come out as a
    // `Bench`.
    return Bench{path(s, "corpus"), flag(s, "update_baseline")};
  }

  /// The subcommand the parser entered, if any.
  const Sub* selected() const {
    // Also finds a subcommand whose parsing failed half-way, which `failure` needs to show the
    // right usage. Null means that none was entered or that it was `help`, so callers look at
    // `help_app` as well.
    for (const auto& [sub, a] : apps) {
      if (a->parsed()) return sub;
    }
    return nullptr;
  }

  // The common form of usage errors: the message, a tip when there is one, then the usage line,
  // all meant for standard error. While `prepared` runs, CLI11 has parsed nothing yet, so the
  // usage there is that of `sub`.
  Exit usage_error(ExitKind kind, const Sub* sub, std::string message, std::optional<std::string> tip = {}) const {
    std::string err = fmt::format("error: {}\n\n", message);
    if (tip) err += fmt::format("  tip: {}\n\n", *tip);
    std::string usage = help_app->parsed() ? help_usage(program) : usage_of(sub, program);
    err += fmt::format("Usage: {}\n\nFor more information, try '--help'.\n", usage);
    return Exit{kind, 2, {}, std::move(err)};
  }

  std::vector<std::string> command_names() const {
    std::vector<std::string> names;
    for (const auto& s : subcommands()) names.emplace_back(s.name);
    names.emplace_back("help");
    return names;
  }

  Exit unknown_subcommand(std::string_view typed) const {
    std::optional<std::string> tip;
    if (auto near = closest(typed, command_names())) tip = fmt::format("a similar subcommand exists: '{}'", *near);
    return usage_error(ExitKind::unknown_subcommand, nullptr, fmt::format("unrecognized subcommand '{}'", shown(typed)),
                       tip);
  }

  Exit unexpected(const Sub* sub, std::string_view typed) const {
    std::optional<std::string> tip;
    // Only long options get a tip; "--" alone is too short to be one. The name is compared without
    // its value: `--jsno=1` is looked up as "jsno" and brings up `--json`, while the message
    // quotes the word as typed.
    if (typed.size() > 2 && typed.starts_with("--")) {
      std::vector<std::string> longs;
      if (sub != nullptr) {
        for (const auto& a : sub->args) {
          if (!is_positional(a)) longs.emplace_back(a.long_name);
        }
      }
      longs.emplace_back("help");
      // Offered at the root only, because subcommands have no version option.
      if (sub == nullptr) longs.emplace_back("version");
      std::string_view bare = typed.substr(2);
      bare = bare.substr(0, bare.find('='));
      if (auto near = closest(bare, longs)) tip = fmt::format("a similar argument exists: '--{}'", *near);
    }
    return usage_error(ExitKind::unknown_argument, sub, fmt::format("unexpected argument '{}' found", shown(typed)),
                       tip);
  }

  /// The argument of `sub` that CLI11 names `name` in its messages ("--output", "json", "TO").
  const Arg* arg_named(const Sub* sub, std::string_view name) const {
    if (sub == nullptr) return nullptr;
    for (const auto& a : sub->args) {
      std::string_view bare = name.starts_with("--") ? name.substr(2) : name;
      if (is_positional(a) ? a.value_name == name : a.long_name == bare) {
        return &a;
      }
    }
    return nullptr;
  }

  Exit failure(const CLI::ParseError& e, std::span<const std::string> args) const {
    const Sub* sub = selected();
    const std::string what = e.what();
    // No subcommand was entered, so the kind of exception does not matter here. For `tiravelon
    // scna .` the first word is "scna", reported as an unknown subcommand with "scan" as tip. A
    // lone "-" counts as a word, not as an option, and a line of nothing but "--" ends in the last
    // message.
    if (sub == nullptr && !help_app->parsed()) {
      // The root takes no argument but a subcommand: name the first word it could not use.
      for (const auto& a : args) {
        if (a == "--") continue;
        if (a.size() > 1 && a.front() == '-') return unexpected(nullptr, a);
        return unknown_subcommand(a);
      }
      return usage_error(ExitKind::unknown_subcommand, nullptr,
                         fmt::format("'{}' requires a subcommand but one was not provided", program));
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
      // The leftover words are stored on the subcommand that met them, so the search has to go
      // down from the root.
      std::vector<std::string> extras = app.remaining(true);
      return unexpected(sub, extras.empty() ? std::string() : extras.front());
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && sub != nullptr) {
      // Looks through the slots rather than at CLI11's message, so that every missing argument is
      // named at once: `tiravelon path` alone lists both <FROM> and <TO>. If none turns out to be
      // missing, the later cases take over.
      std::string missing;
      for (const auto& s : slots) {
        if (s.sub == sub && s.arg->kind == Kind::required_positional && s.option->count() == 0) {
          missing += "\n  " + display_name(*s.arg);
        }
      }
      if (!missing.empty()) {
        return usage_error(ExitKind::missing_argument, sub,
                           "the following required arguments were not provided:" + missing);
      }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
      // CLI11's message opens with the argument's name, which ends at the first colon or blank.
      // The name and the two searches below depend on the library's English wording, so a change
      // of its version calls for checking these cases again; a phrase no longer found would end as
      // a missing value.
      std::string name = what.substr(0, what.find(':'));
      name = name.substr(0, name.find(' '));
      const Arg* arg = arg_named(sub, name);
      std::string shown_name = arg != nullptr ? display_name(*arg) : name;
      if (what.find("flag override") != std::string::npos) {
        return usage_error(ExitKind::unknown_argument, sub,
                           fmt::format("unexpected value for '{}': it takes no value", shown_name));
      }
      if (what.find("At Most") != std::string::npos) {
        return usage_error(ExitKind::repeated, sub,
                           fmt::format("the argument '{}' cannot be used multiple times", shown_name));
      }
      return usage_error(ExitKind::missing_value, sub,
                         fmt::format("a value is required for '{}' but none was supplied", shown_name));
    }
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
      // CLI11 puts the argument's name and ": " before the check's own text.
      size_t cut = what.find(": ");
      return usage_error(ExitKind::invalid_value, sub, cut == std::string::npos ? what : what.substr(cut + 2));
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
      return usage_error(ExitKind::invalid_value, sub, what);
    }
    return usage_error(ExitKind::unknown_argument, sub, what);
  }

  /// The option of `sub` that takes a value and has the long name `long_name`, or the short
  /// name `short_name` when that is not 0; null for flags and undeclared names.
  static const Arg* value_option(const Sub* sub, std::string_view long_name, char short_name = 0) {
    // `sub` must not be null. When a short name is given, the long one is ignored.
    for (const auto& a : sub->args) {
      if (a.kind != Kind::option) continue;
      if (short_name != 0 ? a.short_name == short_name : a.long_name == long_name) return &a;
    }
    return nullptr;
  }

  /// Whether `word` names an argument of `sub` (its help option included) rather than a value.
  static bool names_argument(const Sub* sub, std::string_view word) {
    if (word == "--") return true;
    if (word.starts_with("--")) {
      std::string_view bare = word.substr(2);
      bare = bare.substr(0, bare.find('='));
      if (bare == "help") return true;
      return std::any_of(sub->args.begin(), sub->args.end(),
                         [&](const Arg& a) { return !is_positional(a) && a.long_name == bare; });
    }
    if (word.size() < 2 || word[0] != '-') return false;
    if (word[1] == 'h') return true;
    return std::any_of(sub->args.begin(), sub->args.end(), [&](const Arg& a) { return a.short_name == word[1]; });
  }

  /// Whether the word after a value-taking option is its value: anything but a word led by a
  /// hyphen, except the lone "-" and, for the port, a negative number (which its check rejects).
  static bool is_value(const Arg& option, std::string_view word) {
    // A word refused here can still be given as a value when attached, as in `--unit=-x`. With
    // `--port -1` the number goes through, so that the user reads that the value is invalid and
    // not that the argument is unknown.
    if (!word.starts_with('-') || word == "-") return true;
    return option.type == Type::port && word.size() > 1 &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  /// The words as the grammar reads them, ready for CLI11, or the usage error they make. CLI11
  /// alone takes whatever word follows an option as its value ("-o --help" would name a file
  /// "--help"), keeps the "=" of "-o=x" in the value and refuses the empty "--unit=". Here
  /// "--name=value" and "-o=value" become the option and its value as two words, and an option
  /// followed by another argument instead of its value is a usage error. Words after "--", after
  /// a help option and outside a known subcommand go to CLI11 unchanged.
  std::variant<std::vector<std::string>, Exit> prepared(std::span<const std::string> args) const {
    std::vector<std::string> out;
    // A line that opens with an option, an unknown word or `help` has no row to consult and is
    // handed over as it is.
    const Sub* sub = args.empty() || args.front().starts_with('-') ? nullptr : find_sub(args.front());
    if (sub == nullptr) return std::vector<std::string>(args.begin(), args.end());
    out.push_back(args.front());
    size_t i = 1;
    for (; i < args.size(); ++i) {
      const std::string& word = args[i];
      // The loop stops with `i` on this word, and the copy at the end appends it and all that
      // follows. `i` is declared outside the loop for that purpose.
      if (word == "--" || word == "-h" || word == "--help") break;
      const Arg* option = nullptr;
      std::optional<std::string> attached;
      if (word.starts_with("--")) {
        std::string_view name = std::string_view(word).substr(2);
        size_t eq = name.find('=');
        // Without "=", `eq` is `npos` and the whole name is looked up.
        option = value_option(sub, name.substr(0, eq));
        if (option != nullptr && eq != std::string_view::npos) attached = std::string(name.substr(eq + 1));
      } else if (word.size() >= 2 && word[0] == '-') {
        option = value_option(sub, {}, word[1]);
        if (option != nullptr && word.size() > 2) {
          if (word[2] != '=') option = nullptr;  // "-ofile": CLI11 reads it as the grammar does
          else attached = word.substr(3);
        }
      }
      // Positionals, flags and undeclared options pass through untouched, for CLI11 to accept or
      // refuse.
      if (option == nullptr) {
        out.push_back(word);
        continue;
      }
      // The short form is replaced by the long one, so `scan -o=out.json .` reaches CLI11 as `scan
      // --output out.json .`, with the value as a word of its own.
      out.push_back(fmt::format("--{}", option->long_name));
      if (attached) {
        out.push_back(std::move(*attached));
        continue;
      }
      if (i + 1 == args.size()) continue;  // CLI11 reports the missing value
      const std::string& next = args[i + 1];
      if (is_value(*option, next)) {
        out.push_back(next);
        ++i;
        continue;
      }
      // Chooses between two errors. In `scan -o --help` the next word is a real argument, so the
      // value of `--output <OUTPUT>` is missing; in `scan -o --foo` it is not declared, so `--foo`
      // itself is reported as unexpected.
      if (names_argument(sub, next)) {
        return usage_error(ExitKind::missing_value, sub,
                           fmt::format("a value is required for '{}' but none was supplied", display_name(*option)));
      }
      return unexpected(sub, next);
    }
    out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return out;
  }

  Parsed parse(std::span<const std::string> args) {
    // A line without words shows the root help, but as an error: on the error side and with status
    // 2, unlike `--help`.
    if (args.empty()) return Exit{ExitKind::empty, 2, {}, root_help(program)};
    auto ready = prepared(args);
    if (auto* exit = std::get_if<Exit>(&ready)) return std::move(*exit);
    const auto& line = std::get<std::vector<std::string>>(ready);
    // CLI11 wants the words last first.
    std::vector<std::string> words(line.rbegin(), line.rend());
    // The help and version exceptions derive from `CLI::ParseError`, so they must be caught before
    // it; otherwise a request for help would end as a usage error.
    try {
      app.parse(words);
    } catch (const CLI::CallForHelp&) {
      const Sub* sub = selected();
      std::string name = sub != nullptr ? std::string(sub->name) : help_app->parsed() ? "help" : "";
      return Exit{ExitKind::help, 0, help_of(name, program), {}};
    } catch (const CLI::CallForVersion& v) {
      return Exit{ExitKind::version, 0, std::string(v.what()) + "\n", {}};
    } catch (const CLI::ParseError& e) {
      return failure(e, args);
    }
    if (help_app->parsed()) {
      if (help_names.empty()) return Exit{ExitKind::help, 0, root_help(program), {}};
      // Subcommands have none of their own, so a second word after `help` is unknown whatever it
      // is. `help help` is accepted and shows the help of `help`.
      if (find_sub(help_names.front()) == nullptr && help_names.front() != "help") {
        return unknown_subcommand(help_names.front());
      }
      if (help_names.size() > 1) return unknown_subcommand(help_names[1]);
      return Exit{ExitKind::help, 0, help_of(help_names.front(), program), {}};
    }
    const Sub* sub = selected();
    if (sub == nullptr) {
      return usage_error(ExitKind::unknown_subcommand, nullptr,
                         fmt::format("'{}' requires a subcommand but one was not provided", program));
    }
    return Cli{to_command(sub->name)};
  }
};

// The parser lives on the heap because CLI11 holds references to the slots and to `help_names`:
// moving a `Grammar` hands over the pointer and leaves those addresses as they were.
Grammar::Grammar(std::string_view program) : impl_(std::make_unique<Impl>(program)) {}
// Defined here, where `Impl` is complete, as destroying it requires. A grammar that was moved from
// has no `Impl` left and must not be asked to parse or to give help.
Grammar::Grammar(Grammar&&) noexcept = default;
Grammar& Grammar::operator=(Grammar&&) noexcept = default;
Grammar::~Grammar() = default;

Parsed Grammar::parse(std::span<const std::string> args) { return impl_->parse(args); }

std::string Grammar::help(std::string_view name) const { return help_of(name, impl_->program); }

Grammar Cli::command(std::string_view program) { return Grammar(program); }

std::string_view name_of(const Command& command) {
  // Holds only while the table and the alternatives of `Command` have the same order and number.
  return subcommands()[command.index()].name;
}

// Takes the program's name first, unlike `Grammar::parse`, which wants only the words after it.
// Usage texts show the file name alone: "/usr/bin/tira" gives "tira". An empty first word, or a
// path that ends in a slash, falls back to the fixed name.
Parsed parse(std::span<const std::string> args) {
  std::string program = "tiravelon";
  if (!args.empty() && !args.front().empty()) {
    program = std::filesystem::path(args.front()).filename().string();
    if (program.empty()) program = "tiravelon";
  }
  return Cli::command(program).parse(args.empty() ? args : args.subspan(1));
}

}  // namespace tiravelon::cli
