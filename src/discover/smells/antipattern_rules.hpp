/*
 * Holds a compile-time table of 22 rows that turns a rule id into what a reader is shown: a
 * severity, a title and an explanation. The rows only view string literals, so they can be read at
 * any moment, start-up included, and views taken from them stay valid for the whole run. The six
 * C# rows come first, from SQL to the empty catch; the other languages follow, grouped by theme:
 * SQL, waits in asynchronous code, calls in loops, clients made per call, swallowed errors. The
 * array size is written by hand: a row too many fails to compile, while a row too few leaves an
 * empty one at the end.
 */
#pragma once
// The anti-pattern rules every reader of findings shares: their ids, how serious each is, and the
// French title and explanation shown beside their findings (both keys of the translation table).
// The rules of every language produce findings under these ids; reports gather them by row.

#include <array>
#include <string_view>

namespace tiravelon::smells {

/// One anti-pattern rule.
struct AntipatternRule {
  // Made of a language prefix, a dot, the rule's name and an `@1` suffix. The link with the code
  // that finds the smell is by text alone: csharp.cpp spells `csharp.empty-catch@1` again in its
  // own constant, and the compiler does not compare the two. Renaming an id here therefore means
  // changing it there as well, or the findings no longer match their row. Ids must stay unique,
  // since a search by id could not tell two equal rows apart.
  std::string_view id;           ///< the rule id its findings carry
  // Follows the theme, not the language: the five SQL rows are "haute", the five swallowed-error
  // rows "basse" and the twelve others "moyenne". It is plain text, so a misspelt value compiles;
  // a new row must use one of the three words exactly. It belongs to the rule as a whole, whereas
  // the `weak` flag that csharp.cpp passes with a smell is set for each finding.
  std::string_view severity;     ///< "haute", "moyenne" or "basse"
  // The rows of the other languages name theirs in parentheses, while the C# rows do not: "SQL
  // construit à l'exécution" alone is the C# rule, and the same words with "(Go)" the Go one. That
  // suffix keeps the titles distinct where languages share a theme. As the title is also a
  // translation key, changing even an accent calls for the same change in the translation table.
  std::string_view title;        ///< French title
  // One text written as several adjacent literals, which the compiler joins with nothing in
  // between. Each piece that continues must therefore carry its own space: "recompilé à " followed
  // by "chaque valeur" would otherwise read "àchaque". The joined text is the translation key, so
  // moving a break is harmless but changing a character is not. Some rows also promise behaviour:
  // that a comment marks a wanted empty catch holds for C# because `empty_catch` reports nothing
  // when there is text between the braces.
  std::string_view explanation;  ///< French explanation: the harm, then the way out
};

/// The rules in their fixed order: SQL built at run time first, swallowed errors last.
inline constexpr std::array<AntipatternRule, 22> ANTIPATTERN_RULES = {{
    {"csharp.sql-concatenation@1", "haute", "SQL construit à l'exécution",
     "Risque d'injection SQL dès qu'une partie du texte vient d'un utilisateur, et plan d'exécution recompilé à "
     "chaque valeur. Passer par des paramètres (`@id`) ; les noms de table variables se valident contre une liste "
     "fermée."},
    {"csharp.sync-over-async@1", "moyenne", "Attente synchrone d'une tâche",
     "Bloque un fil pendant l'attente : interblocage possible sous ASP.NET (.NET Framework) et WinForms/WPF, "
     "épuisement du pool de fils sous charge (goulet). Remonter `await` jusqu'au point d'entrée."},
    {"csharp.async-void@1", "moyenne", "Méthode async void",
     "Ses exceptions ne remontent pas à l'appelant et peuvent arrêter le processus ; l'appelant ne sait pas quand "
     "elle finit. Rendre `Task`, sauf gestionnaire d'événement."},
    {"csharp.io-in-loop@1", "moyenne", "Appel base ou réseau dans une boucle",
     "Goulet probable (N+1) : un aller-retour par élément, le temps croît avec le volume. Charger en une requête "
     "(jointure, `IN (…)`, appel groupé) avant la boucle."},
    {"csharp.httpclient-per-call@1", "moyenne", "HttpClient créé à chaque appel",
     "Chaque instance ouvre ses propres connexions : sous charge, épuisement des ports (SocketException). "
     "Réutiliser une instance partagée ou `IHttpClientFactory`."},
    {"csharp.empty-catch@1", "basse", "Exception avalée (catch vide)",
     "L'erreur disparaît sans trace : panne silencieuse, données incohérentes, diagnostic impossible. Journaliser, "
     "ou laisser remonter ; un commentaire suffit à marquer un choix voulu."},
    {"python.sql-concatenation@1", "haute", "SQL construit à l'exécution (Python)",
     "Texte SQL bâti par f-string, `%`, `.format()` ou `+` : risque d'injection SQL dès qu'une partie vient d'un "
     "utilisateur. Passer les valeurs en paramètres (`cursor.execute(sql, params)`, ORM)."},
    {"java.sql-concatenation@1", "haute", "SQL construit à l'exécution (Java)",
     "Texte SQL concaténé ou formaté puis passé à JDBC, JPA ou JdbcTemplate : risque d'injection SQL. Utiliser "
     "`PreparedStatement` et des paramètres (`?`, `:nom`)."},
    {"go.sql-concatenation@1", "haute", "SQL construit à l'exécution (Go)",
     "Texte SQL concaténé ou formaté par `fmt.Sprintf` puis passé à `Query`/`Exec` : risque d'injection SQL. "
     "Passer les valeurs en paramètres (`$1`, `?`)."},
    {"js.sql-concatenation@1", "haute", "SQL construit à l'exécution (TS/JS)",
     "Gabarit ou concaténation qui insère des valeurs dans un texte SQL (`sequelize.query(`…${x}…`)`) : risque "
     "d'injection SQL. Passer par les remplacements de la bibliothèque (`replacements`, `$1`) ou un gabarit "
     "étiqueté (`sql`…``) qui paramètre les valeurs."},
    {"python.blocking-in-async@1", "moyenne", "Appel bloquant dans une coroutine (Python)",
     "`time.sleep`, `requests`, `open` ou `subprocess` dans une `async def` bloquent toute la boucle d'événements : "
     "chaque requête en cours attend (goulet). Utiliser l'équivalent asynchrone (`asyncio.sleep`, "
     "`httpx.AsyncClient`, `asyncio.create_subprocess_exec`) ou `asyncio.to_thread`."},
    {"js.await-in-loop@1", "moyenne", "await dans une boucle (TS/JS)",
     "Chaque itération attend la précédente : n allers-retours en série au lieu d'un lot (goulet). Lancer les "
     "opérations ensemble (`Promise.all`) ou en une requête groupée, sauf si l'ordre est voulu."},
    {"python.io-in-loop@1", "moyenne", "Appel base ou réseau dans une boucle (Python)",
     "Goulet probable (N+1) : une requête ORM, SQL ou HTTP par élément. Charger en une fois (`filter(pk__in=…)`, "
     "`select_related`/`prefetch_related`, `bulk_create`) avant la boucle."},
    {"go.io-in-loop@1", "moyenne", "Appel base ou réseau dans une boucle (Go)",
     "Goulet probable (N+1) : un `Query`/`Exec` ou un appel HTTP par élément d'un `range`. Charger en une requête "
     "(`IN (…)`, `ANY($1)`) ou grouper les appels."},
    {"java.io-in-loop@1", "moyenne", "Appel base ou réseau dans une boucle (Java)",
     "Goulet probable (N+1) : un appel de dépôt Spring Data, JDBC, JPA ou RestTemplate par élément. Charger en une "
     "fois (`findAllById`, `saveAll`, jointure) ou grouper les appels."},
    {"python.httpclient-per-call@1", "moyenne", "Client HTTP créé à chaque appel (Python)",
     "`requests.Session()`, `httpx.Client()` ou `aiohttp.ClientSession()` créé dans la fonction puis jeté : aucune "
     "connexion réutilisée, poignée TLS à chaque appel. Créer le client une fois et le partager."},
    {"go.transport-per-call@1", "moyenne", "http.Transport créé à chaque appel (Go)",
     "Un `http.Transport` porte le pool de connexions : en créer un par appel épuise les ports sous charge et refait "
     "la poignée TLS. La documentation de net/http demande de les réutiliser."},
    {"java.httpclient-per-call@1", "moyenne", "Client HTTP créé à chaque appel (Java)",
     "`new RestTemplate()`, `HttpClient.newHttpClient()` ou `HttpClients.createDefault()` dans une méthode : pool "
     "de connexions perdu à chaque appel. Déclarer le client comme bean ou champ partagé."},
    {"python.empty-except@1", "basse", "Exception avalée (Python, except: pass)",
     "L'erreur disparaît sans trace : panne silencieuse, diagnostic impossible. Journaliser, attraper l'exception "
     "précise, ou `contextlib.suppress` pour un choix assumé ; un commentaire suffit à marquer un choix voulu."},
    {"js.empty-catch@1", "basse", "Exception avalée (TS/JS, catch vide)",
     "L'erreur disparaît sans trace : panne silencieuse, promesse rejetée invisible. Journaliser ou laisser "
     "remonter ; un commentaire suffit à marquer un choix voulu."},
    {"java.empty-catch@1", "basse", "Exception avalée (Java, catch vide)",
     "L'erreur disparaît sans trace : panne silencieuse, diagnostic impossible. Journaliser ou relancer ; un "
     "commentaire, ou une variable nommée `ignored`, marque un choix voulu."},
    {"go.empty-error-branch@1", "basse", "Erreur vérifiée puis ignorée (Go)",
     "`if err != nil {}` vide : l'erreur est vue puis abandonnée, l'exécution continue sur un état invalide. "
     "Renvoyer l'erreur (`return fmt.Errorf(\"…: %w\", err)`) ou la journaliser ; un commentaire marque un choix "
     "voulu."},
}};

}  // namespace tiravelon::smells
