/*
 * Holds the catalogue of anti-pattern rules and joins it to benchmark figures read from a JSON
 * document. measures() filters that document and sums its rows by label, and rules() then walks
 * the catalogue, looks up the outside check that covers each rule and attaches the measure whose
 * label names that check. The overloads without a document use the embedded baseline, and
 * precision() prints its measures as JSON. The link between the two halves is textual, so rule
 * ids, check names and benchmark labels have to change together.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/explore/explore.hpp"
#include "core/i18n.hpp"

namespace tiravelon::embedded {
// The extern matters: a const at namespace scope has internal linkage by default, and this one has
// to be reachable from several translation units.
extern const std::string_view BASELINE_JSON;
}  // namespace tiravelon::embedded

namespace tiravelon::explore {

// Each entry gives id, severity, title and reading, in the order rules() lists them. The id is
// also the key that oracle_of() compares in full, version suffix included, so going from @1 to @2
// here without the same change in RULE_ORACLES drops the oracle and the measure of that rule. The
// declared size must follow the list: one entry too many does not compile, one too few leaves a
// blank rule at the end. Title and reading reach tr() exactly as written here.
const std::array<AntipatternRule, 22> ANTIPATTERN_RULES = {{
    {"csharp.sql-concatenation@1", "haute",
     "SQL construit à l'exécution",
     "Risque d'injection SQL dès qu'une partie du texte vient d'un utilisateur, et plan d'exécution recompilé à chaque valeur. Passer par des paramètres (`@id`) ; les noms de table variables se valident contre une liste fermée."},
    {"csharp.sync-over-async@1", "moyenne",
     "Attente synchrone d'une tâche",
     "Bloque un fil pendant l'attente : interblocage possible sous ASP.NET (.NET Framework) et WinForms/WPF, épuisement du pool de fils sous charge (goulet). Remonter `await` jusqu'au point d'entrée."},
    {"csharp.async-void@1", "moyenne",
     "Méthode async void",
     "Ses exceptions ne remontent pas à l'appelant et peuvent arrêter le processus ; l'appelant ne sait pas quand elle finit. Rendre `Task`, sauf gestionnaire d'événement."},
    {"csharp.io-in-loop@1", "moyenne",
     "Appel base ou réseau dans une boucle",
     "Goulet probable (N+1) : un aller-retour par élément, le temps croît avec le volume. Charger en une requête (jointure, `IN (…)`, appel groupé) avant la boucle."},
    {"csharp.httpclient-per-call@1", "moyenne",
     "HttpClient créé à chaque appel",
     "Chaque instance ouvre ses propres connexions : sous charge, épuisement des ports (SocketException). Réutiliser une instance partagée ou `IHttpClientFactory`."},
    {"csharp.empty-catch@1", "basse",
     "Exception avalée (catch vide)",
     "L'erreur disparaît sans trace : panne silencieuse, données incohérentes, diagnostic impossible. Journaliser, ou laisser remonter ; un commentaire suffit à marquer un choix voulu."},
    {"python.sql-concatenation@1", "haute",
     "SQL construit à l'exécution (Python)",
     "Texte SQL bâti par f-string, `%`, `.format()` ou `+` : risque d'injection SQL dès qu'une partie vient d'un utilisateur. Passer les valeurs en paramètres (`cursor.execute(sql, params)`, ORM)."},
    {"java.sql-concatenation@1", "haute",
     "SQL construit à l'exécution (Java)",
     "Texte SQL concaténé ou formaté puis passé à JDBC, JPA ou JdbcTemplate : risque d'injection SQL. Utiliser `PreparedStatement` et des paramètres (`?`, `:nom`)."},
    {"go.sql-concatenation@1", "haute",
     "SQL construit à l'exécution (Go)",
     "Texte SQL concaténé ou formaté par `fmt.Sprintf` puis passé à `Query`/`Exec` : risque d'injection SQL. Passer les valeurs en paramètres (`$1`, `?`)."},
    {"js.sql-concatenation@1", "haute",
     "SQL construit à l'exécution (TS/JS)",
     "Gabarit ou concaténation qui insère des valeurs dans un texte SQL (`sequelize.query(`…${x}…`)`) : risque d'injection SQL. Passer par les remplacements de la bibliothèque (`replacements`, `$1`) ou un gabarit étiqueté (`sql`…``) qui paramètre les valeurs."},
    {"python.blocking-in-async@1", "moyenne",
     "Appel bloquant dans une coroutine (Python)",
     "`time.sleep`, `requests`, `open` ou `subprocess` dans une `async def` bloquent toute la boucle d'événements : chaque requête en cours attend (goulet). Utiliser l'équivalent asynchrone (`asyncio.sleep`, `httpx.AsyncClient`, `asyncio.create_subprocess_exec`) ou `asyncio.to_thread`."},
    {"js.await-in-loop@1", "moyenne",
     "await dans une boucle (TS/JS)",
     "Chaque itération attend la précédente : n allers-retours en série au lieu d'un lot (goulet). Lancer les opérations ensemble (`Promise.all`) ou en une requête groupée, sauf si l'ordre est voulu."},
    {"python.io-in-loop@1", "moyenne",
     "Appel base ou réseau dans une boucle (Python)",
     "Goulet probable (N+1) : une requête ORM, SQL ou HTTP par élément. Charger en une fois (`filter(pk__in=…)`, `select_related`/`prefetch_related`, `bulk_create`) avant la boucle."},
    {"go.io-in-loop@1", "moyenne",
     "Appel base ou réseau dans une boucle (Go)",
     "Goulet probable (N+1) : un `Query`/`Exec` ou un appel HTTP par élément d'un `range`. Charger en une requête (`IN (…)`, `ANY($1)`) ou grouper les appels."},
    {"java.io-in-loop@1", "moyenne",
     "Appel base ou réseau dans une boucle (Java)",
     "Goulet probable (N+1) : un appel de dépôt Spring Data, JDBC, JPA ou RestTemplate par élément. Charger en une fois (`findAllById`, `saveAll`, jointure) ou grouper les appels."},
    {"python.httpclient-per-call@1", "moyenne",
     "Client HTTP créé à chaque appel (Python)",
     "`requests.Session()`, `httpx.Client()` ou `aiohttp.ClientSession()` créé dans la fonction puis jeté : aucune connexion réutilisée, poignée TLS à chaque appel. Créer le client une fois et le partager."},
    {"go.transport-per-call@1", "moyenne",
     "http.Transport créé à chaque appel (Go)",
     "Un `http.Transport` porte le pool de connexions : en créer un par appel épuise les ports sous charge et refait la poignée TLS. La documentation de net/http demande de les réutiliser."},
    {"java.httpclient-per-call@1", "moyenne",
     "Client HTTP créé à chaque appel (Java)",
     "`new RestTemplate()`, `HttpClient.newHttpClient()` ou `HttpClients.createDefault()` dans une méthode : pool de connexions perdu à chaque appel. Déclarer le client comme bean ou champ partagé."},
    {"python.empty-except@1", "basse",
     "Exception avalée (Python, except: pass)",
     "L'erreur disparaît sans trace : panne silencieuse, diagnostic impossible. Journaliser, attraper l'exception précise, ou `contextlib.suppress` pour un choix assumé ; un commentaire suffit à marquer un choix voulu."},
    {"js.empty-catch@1", "basse",
     "Exception avalée (TS/JS, catch vide)",
     "L'erreur disparaît sans trace : panne silencieuse, promesse rejetée invisible. Journaliser ou laisser remonter ; un commentaire suffit à marquer un choix voulu."},
    {"java.empty-catch@1", "basse",
     "Exception avalée (Java, catch vide)",
     "L'erreur disparaît sans trace : panne silencieuse, diagnostic impossible. Journaliser ou relancer ; un commentaire, ou une variable nommée `ignored`, marque un choix voulu."},
    {"go.empty-error-branch@1", "basse",
     "Erreur vérifiée puis ignorée (Go)",
     "`if err != nil {}` vide : l'erreur est vue puis abandonnée, l'exécution continue sur un état invalide. Renvoyer l'erreur (`return fmt.Errorf(\"…: %w\", err)`) ou la journaliser ; un commentaire marque un choix voulu."},
}};

namespace {

/// The rules an independent tool checks, with the name of that tool's check.
struct Oracle {
  std::string_view rule;
  std::string_view check;
};

// The check text must match what the benchmark label holds between its final parentheses, tool
// name included where there is one: "ruff S608" pairs with a label ending in "(ruff S608)", not
// with one ending in "(S608)".
constexpr Oracle RULE_ORACLES[] = {
    {"csharp.sync-over-async@1", "VSTHRD002"},
    {"csharp.async-void@1", "S3168"},
    {"csharp.empty-catch@1", "S108"},
    {"csharp.sql-concatenation@1", "CA2100"},
    {"python.sql-concatenation@1", "ruff S608"},
    {"python.empty-except@1", "ruff S110"},
    {"js.empty-catch@1", "ESLint no-empty"},
    {"js.await-in-loop@1", "ESLint no-await-in-loop"},
    {"go.sql-concatenation@1", "gosec G201/G202"},
    {"java.empty-catch@1", "PMD EmptyCatchBlock"},
};

// Returns nothing for a rule without an outside check, which is a normal case: java.io-in-loop@1
// has no entry, so rules() lists it with neither oracle nor measure. The view points at static
// text and stays valid for the whole run.
std::optional<std::string_view> oracle_of(std::string_view rule) {
  for (const Oracle& o : RULE_ORACLES) {
    if (o.rule == rule) return o.check;
  }
  return std::nullopt;
}

/// A count of the document: a non-negative integer, else 0.
uint64_t count_of(const nlohmann::json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end()) return 0;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  // The parser stores a plain 12 as unsigned, so this branch serves values held as signed. A
  // negative number, a fraction such as 3.5, a string or a missing key all end up as 0, which adds
  // nothing to the sums.
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return it->get<uint64_t>();
  return 0;
}

/// The tool an oracle truth names: "oracle (ruff, lint rules)" gives "ruff".
std::string tool_of(std::string_view truth) {
  while (truth.starts_with("oracle")) truth.remove_prefix(6);
  while (!truth.empty() && (truth.front() == ' ' || truth.front() == '(')) truth.remove_prefix(1);
  // When neither a comma nor a closing parenthesis follows, find_first_of gives npos and substr
  // keeps the whole rest: "oracle gosec" gives "gosec".
  return std::string(truth.substr(0, truth.find_first_of(",)")));
}

}  // namespace

// Expects two levels, source then label, with a row of counts under each label. A source or row of
// another shape is skipped on its own and does not stop the others.
std::vector<Measure> measures(std::string_view document) {
  // With exceptions turned off, malformed text yields a discarded value instead of a throw. It is
  // not an object, so the result is simply an empty list.
  const nlohmann::json doc = nlohmann::json::parse(document, nullptr, false);
  std::map<std::string, Measure> by_label;
  if (doc.is_object()) {
    for (const auto& [source, rows] : doc.items()) {
      if (!rows.is_object()) continue;
      for (const auto& [label, row] : rows.items()) {
        if (!row.is_object() || row.empty()) continue;
        auto closed = row.find("closed");
        // A missing or non-boolean "closed" reads as false, and the row is then left out.
        const bool is_closed = closed != row.end() && closed->is_boolean() && closed->get<bool>();
        const uint64_t annotated = count_of(row, "annotated");
        auto truth = row.find("truth");
        if (truth == row.end() || !truth->is_string()) continue;
        // A row without annotated cases has nothing to be measured against, and a row that is not
        // closed is left out whatever its counts are.
        if (!is_closed || annotated == 0) continue;
        // get_ref throws when the stored type differs, so the is_string() test above has to stay
        // ahead of it.
        const std::string& truth_text = truth->get_ref<const std::string&>();
        if (!truth_text.starts_with("oracle")) continue;
        // The same label may appear under several sources and is merged into one measure. Rows
        // with 40 and 60 annotated cases give expected = 100 and two entries in sources. The label
        // and the tool are set by the first row met, and later rows only add to the counts.
        auto [it, fresh] = by_label.try_emplace(label);
        Measure& m = it->second;
        if (fresh) {
          m.what = label;
          m.truth = tool_of(truth_text);
        }
        m.true_positives += count_of(row, "true_positives");
        m.false_positives += count_of(row, "false_positives");
        m.expected += annotated;
        m.sources.push_back(source);
      }
    }
  }
  std::vector<Measure> out;
  for (auto& [label, m] : by_label) out.push_back(std::move(m));
  // Largest samples first. The map was walked in label order and the sort is stable, so labels
  // with equal counts stay alphabetical and the output does not vary between runs.
  std::ranges::stable_sort(out, std::ranges::greater{}, &Measure::expected);
  return out;
}

std::vector<Measure> measures() { return measures(embedded::BASELINE_JSON); }

// Returns one entry per catalogue rule, measured or not. A document that cannot be parsed
// therefore still gives the full list, with the measures unset.
std::vector<RuleInfo> rules(std::string_view document) {
  std::vector<Measure> left = measures(document);
  std::vector<RuleInfo> out;
  for (const AntipatternRule& r : ANTIPATTERN_RULES) {
    // The optional oracle is filled before the measure, because the lookup below builds its suffix
    // from it.
    RuleInfo info{r.id, r.severity, tr(r.title), tr(r.reading), oracle_of(r.id), std::nullopt};
    if (info.oracle) {
      // The benchmark labels each linter-measured row with the rule's check in parentheses.
      const std::string suffix = "(" + std::string(*info.oracle) + ")";
      // Matching on the end of the label, with both parentheses, keeps a short check name from
      // matching inside a longer one: "(S108)" does not match a label ending in "(ruff S108)". The
      // first hit wins, and since the list is sorted that is the one with the most expected cases.
      auto it = std::ranges::find_if(left, [&](const Measure& m) { return m.what.ends_with(suffix); });
      if (it != left.end()) {
        info.measure = std::move(*it);
        // Erasing the entry gives a measure to one rule at most, and keeps the emptied object out
        // of later searches.
        left.erase(it);
      }
    }
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<RuleInfo> rules() { return rules(embedded::BASELINE_JSON); }

// Covers every retained measure of the baseline, including those that no catalogue rule claims.
std::string precision() { return to_json(measures(), JsonLayout::compact); }

}  // namespace tiravelon::explore
