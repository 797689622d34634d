// Development-server configuration files, proxy tables, factory calls and listening ports.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../../hostile.hpp"
#include "core/text.hpp"
#include "discover/devproxy/devproxy.hpp"

namespace tiravelon::devproxy {
namespace {

// "prefixes>port @text-at-offset (file via)" per rule; the text runs to the next quote or space.
std::string show(const Proxy& p, std::string_view text) {
  // The offset must lie within `text`, since substr throws when it starts past the end.
  std::string_view at = text.substr(p.offset);
  // If no quote, space or newline follows, find_first_of gives npos and the rest of the text is
  // kept.
  at = at.substr(0, at.find_first_of("'\" \n"));
  // `file` is the file that holds the rule, and `via` the file through which it was reached. A
  // dash stands for a rule found directly.
  return fmt::format("{}>{} @{} ({} {})", fmt::join(p.prefixes, ","), p.port, at, p.file,
                     p.via ? std::to_string(*p.via) : "-");
}

// `text` must be the text of the file that holds the rules. For a factory in another file that is
// the helper and not the configuration that calls it, or the offsets would point at unrelated
// text.
std::vector<std::string> rules(std::string_view text, const std::vector<Proxy>& got) {
  std::vector<std::string> out;
  for (const Proxy& p : got) out.push_back(show(p, text));
  return out;
}

using Want = std::vector<std::string>;

TEST(DevConfig, Table) {
  // Directories in front do not matter to most names, but `setupProxy` is accepted here below
  // `web/src/` and refused below when `src/` starts the path.
  for (const char* yes : {"web/vite.config.ts", "vite.config.mts", "webpack.dev.config.js", "webpack.config.babel.js",
                          "vue.config.cjs", "proxy.conf.json", "proxy.conf.js", "proxy.conf.dev.json",
                          "web/src/setupProxy.js", "web/src/setupProxy.ts", "apps/admin/package.json"}) {
    EXPECT_TRUE(is_dev_config(yes)) << yes;
  }
  // Matching is exact in case and extension: `Vite.config.ts` and `vite.config.json` both fail,
  // and `package.json5` is not taken for `package.json`.
  for (const char* no : {"vite.config.json", "Vite.config.ts", "vitest.config.ts", "webpack.common.js", "proxy.conf.mjs",
                         "proxy.config.json", "package.json5", "src/setupProxy.js"}) {
    EXPECT_FALSE(is_dev_config(no)) << no;
  }
}

TEST(Block, BalancedStringsAndBracketKinds) {
  const std::string t = "x = { a: '}', b: { c: 1 }, d: \"\\\"}\" } tail";
  // The brace in quotes after `a:` does not close the block, nor does the one after `d:`, where
  // the escaped quote keeps the string open. The result ends at the matching brace, before `
  // tail`.
  EXPECT_EQ(block(t, t.find('{')), "{ a: '}', b: { c: 1 }, d: \"\\\"}\" }");
  // Only brackets of the opening kind are counted. The `{` is passed over, so the first `]` closes
  // the block although the braces do not balance.
  EXPECT_EQ(block("[ { ] } ]", 0), "[ { ]");
  // A block that is never closed runs to the end of the text.
  EXPECT_EQ(block("{ open", 0), "{ open");
}

TEST(LocalPort, Table) {
  // The scheme must be http or https, the host name is matched in lower case, and a port of one
  // digit is refused. In the last case 70000 is above 65535 and ends the search, so the valid
  // address after it is not tried.
  const std::pair<const char*, std::optional<uint16_t>> cases[] = {
      {"'http://localhost:3000/api'", 3000}, {"https://127.0.0.1:8443", 8443}, {"http://[::1]:5000", 5000},
      {"http://0.0.0.0:80", 80},             {"ws://localhost:3000", {}},      {"http://localhost", {}},
      {"http://localhost:8", {}},            {"http://LOCALHOST:3000", {}},    {"http://api:3000", {}},
      {"http://localhost:70000 http://localhost:3000", {}},
  };
  for (auto [text, want] : cases) {
    auto got = local_port(text, text);
    // Compares only the port. The offset has its own check below.
    EXPECT_EQ(got ? std::optional<uint16_t>(got->first) : std::nullopt, want) << text;
  }
  const std::string t = "target: 'http://localhost:1234'";
  // The search starts at the quote, 8 characters in, yet the offset counts from the start of the
  // first argument: 9 here, not 1.
  EXPECT_EQ(local_port(t, std::string_view(t).substr(8))->second, t.find("http"));
}

TEST(TableRules, KeysContextsAndWholeTables) {
  // Takes the first bracket in the text as the start of the table and passes the whole text as
  // well, so that names used in the table can be looked up outside it. The 7 is an arbitrary file
  // number that has to come back in each rule.
  auto of = [](const std::string& text) { return rules(text, table_rules(7, text, block(text, text.find_first_of("[{")))); };
  // The leading `^` of a key is dropped from the prefix. The key nested under `pathRewrite` gives
  // no rule, since it has no address.
  EXPECT_EQ(of("{ '/api': { target: 'http://localhost:3000', pathRewrite: { '^/api': '' } },\n"
               "  '^/auth': 'http://localhost:4000' }"),
            (Want{"/api>3000 @http://localhost:3000 (7 -)", "/auth>4000 @http://localhost:4000 (7 -)"}));
  // The target is a name, so its declaration is searched for in the whole text. The offset points
  // at the address found there, not at the table entry.
  EXPECT_EQ(of("const API_URL = process.env.API ?? 'http://localhost:8080';\n"
               "export default { proxy: { '/api': { target: API_URL, secure: false } } }"),
            (Want{"/api>8080 @http://localhost:8080 (7 -)"}));
  // A declaration without a local address stops the search; no parameter default is tried.
  EXPECT_EQ(of("const API_URL = process.env.API;\nfunction f(API_URL = 'http://localhost:1') {}\n"
               "x = { '/api': { target: API_URL, } }"),
            Want{});
  // The shorthand `target` has no value in the table, so the parameter's default supplies the
  // address.
  EXPECT_EQ(of("function make(target = 'http://localhost:3000') { return { '/api': { target, ws: true } }; }"),
            (Want{"/api>3000 @http://localhost:3000 (7 -)"}));
  // One rule can carry several prefixes. `graphql` is left out because it does not start with a
  // slash.
  EXPECT_EQ(of("[{ context: ['/api', '/auth', 'graphql'], target: 'http://localhost:3000' }]"),
            (Want{"/api,/auth>3000 @http://localhost:3000 (7 -)"}));
  // The context has to come before the target. In the opposite order the entry gives no rule.
  EXPECT_EQ(of("[{ target: 'http://localhost:3000', context: ['/api'] }]"), Want{});
  // A table with just a target and no path key stands for every path, shown as the prefix `/`.
  EXPECT_EQ(of("{ target: 'http://localhost:7000' }"), (Want{"/>7000 @http://localhost:7000 (7 -)"}));
  EXPECT_EQ(of("{ changeOrigin: true }"), Want{});
}

TEST(Proxies, PerKindOfFile) {
  const std::string pkg = "{\n  \"proxy\": \"http://localhost:5000\",\n  \"x\": { \"proxy\": \"http://localhost:1\" }\n}";
  // The value is a single address rather than a table, so the rule gets the prefix `/`. The 2 is
  // the file number passed in.
  EXPECT_EQ(rules(pkg, proxies(2, "web/package.json", pkg)), (Want{"/>5000 @http://localhost:5000 (2 -)"}));
  for (const char* other : {"{ \"proxy\": \"http://api:5000\" }", "{ \"proxy\": \"http://localhost\" }", "{}"}) {
    // None of these names a local address with a port: another host, no port, and no proxy key.
    EXPECT_TRUE(proxies(2, "package.json", other).empty()) << other;
  }
  // The file's first bracket opens its one table; a quoted "context" key is no context property.
  const std::string conf = "[{ \"context\": [\"/api\"], \"target\": \"http://localhost:3000\" }]";
  EXPECT_EQ(rules(conf, proxies(0, "proxy.conf.json", conf)), (Want{"/>3000 @http://localhost:3000 (0 -)"}));
  const std::string vite =
      "export default {\n  server: { proxy: { '/api': 'http://localhost:3000' } },\n"
      "  preview: { 'proxy': [{ context: ['/p'], target: 'http://localhost:3001' }] },\n"
      "  other: { proxy: 'http://localhost:9', myproxy: { '/no': 'http://localhost:2' } },\n}";
  // The tables under `server` and `preview` both count, in file order. The key may be quoted and
  // the value may be an object or an array.
  EXPECT_EQ(rules(vite, proxies(0, "web/vite.config.ts", vite)),
            (Want{"/api>3000 @http://localhost:3000 (0 -)", "/p>3001 @http://localhost:3001 (0 -)"}));
  // The same text gives nothing under an ordinary file name, so the path is checked before the
  // contents count.
  EXPECT_TRUE(proxies(0, "web/src/app.ts", vite).empty());
}

TEST(FactoryProxies, ImportedFunctionWithItsPortOverridden) {
  const std::string config = "import { makeProxy } from './dev/proxy.js';\n"
                             "export default { server: { proxy: makeProxy('http://localhost:4000') } };\n";
  const std::string helper = "export function makeProxy(target = 'http://localhost:3000') {\n"
                             "  return { '/api': { target, changeOrigin: true } };\n}\n";
  // The order matters, since the rules name files by their index here. The import says `proxy.js`
  // while the candidates are `proxy.ts` and `proxy/index.ts`, and the first of the two must win.
  std::vector<services::Source> sources = {
      {"r", "web/vite.config.ts", config, 0},
      {"other", "web/dev/proxy.ts", helper, 1},  // another repository
      {"r", "web/dev/proxy.ts", helper, 0},
      {"r", "web/dev/proxy/index.ts", helper, 0},
  };
  // The argument replaces the port with 4000, while the offset still points at the default address
  // in the helper, which is why 3000 appears after the `@`. File 2 holds the table and file 0 is
  // the configuration that called it.
  EXPECT_EQ(rules(helper, factory_proxies(sources, 0)), (Want{"/api>4000 @http://localhost:3000 (2 0)"}));
  // An argument that gives no local address leaves no rule; no argument keeps the default.
  const std::string env = replace_all(config, "'http://localhost:4000'", "process.env.API");
  // Only the configuration changes between the steps. The helper files stay as they are.
  sources[0].text = env;
  EXPECT_TRUE(factory_proxies(sources, 0).empty());
  const std::string bare = replace_all(config, "'http://localhost:4000'", "");
  sources[0].text = bare;
  // With nothing passed, the port and the address at the offset agree again.
  EXPECT_EQ(rules(helper, factory_proxies(sources, 0)), (Want{"/api>3000 @http://localhost:3000 (2 0)"}));
  // A module above the repository root, or one no file matches, gives nothing.
  for (const char* ref : {"'../../../x.js'", "'./dev/none.js'"}) {
    // From `web/` a single `..` reaches the repository root, so three of them lead outside it.
    const std::string moved = replace_all(config, "'./dev/proxy.js'", ref);
    sources[0].text = moved;
    EXPECT_TRUE(factory_proxies(sources, 0).empty()) << ref;
  }
}

TEST(FactoryProxies, LocalFunctionThroughAVariable) {
  const std::string config = "const makeProxy = async (target = 'http://localhost:3000') => ({ '/api': { target } });\n"
                             "const table = makeProxy();\nexport default { server: { proxy: table } };\n";
  std::vector<services::Source> sources = {{"r", "vite.config.js", config, 0}};
  // Follows the variable to the call and the call to the arrow function, all in one file. That is
  // why file and `via` are both 0: the rule still counts as reached through a factory.
  EXPECT_EQ(rules(config, factory_proxies(sources, 0)), (Want{"/api>3000 @http://localhost:3000 (0 0)"}));
}

TEST(Listeners, Table) {
  using Ports = std::vector<uint16_t>;
  auto ports = [](std::string_view path, std::string_view text) {
    Ports out;
    for (auto [port, offset] : listeners(path, text)) {
      // Checks for every listener that its offset points at the digits of the port. The implied
      // port of a Workers file has no digits to point at, so it is tested separately below.
      EXPECT_EQ(text.substr(offset, std::to_string(port).size()), std::to_string(port)) << path;
      out.push_back(port);
    }
    return out;
  };
  // Two calls with the same port give one listener.
  EXPECT_EQ(ports("api/server.js", "app.listen(3000);\nserver.listen(3000);\n"), Ports{3000});
  // The fallback behind the environment variable counts as the port, even in quotes. A plain
  // constant named `PORT`, as in the next case, does not.
  EXPECT_EQ(ports("a.ts", "const port = process.env.PORT ?? '4000';"), Ports{4000});
  EXPECT_EQ(ports("a.ts", "const PORT = 5000;"), Ports{});
  EXPECT_EQ(ports("a.go", "p := envOr(PORT, '9000')"), Ports{9000});
  EXPECT_EQ(ports("a.py", "getenv('PORT', '9000')"), Ports{});
  EXPECT_EQ(ports("application.properties", "server.port=8081\n"), Ports{8081});
  // Profile files such as `application-dev.yml` count too, but the key must be written in one
  // piece with its dot. The nested form in the next case is not read.
  EXPECT_EQ(ports("application-dev.yml", "server.port: 8082\n"), Ports{8082});
  EXPECT_EQ(ports("application.yml", "server:\n  port: 8081\n"), Ports{});
  // The same line in a properties file with another name is ignored.
  EXPECT_EQ(ports("config.properties", "server.port=8081\n"), Ports{});
  // Other arguments may stand before the port, and listeners come back in the order of the text.
  EXPECT_EQ(ports("main.py", "uvicorn.run(app, host='0.0.0.0', port=8000)\napp.run(debug=True, port=5001)\n"),
            (Ports{8000, 5001}));
  // The port has to be on the same line as the start of the call.
  EXPECT_EQ(ports("main.py", "app.run(debug=True,\n  port=5001)"), Ports{});
  EXPECT_EQ(ports("worker.ts", "serve({ fetch: app.fetch, port: 8787 })"), Ports{8787});
  // The extension is recognised whatever its case, unlike the names of development-server files.
  EXPECT_EQ(ports("Server.JS", "app.listen(3000)"), Ports{3000});
  // The text would give port 3000 in a plain server file, so the empty result comes from the path
  // alone: tests, stories, a development-server configuration and two languages that are not
  // searched for this call.
  for (const char* skipped : {"server.test.js", "src/__tests__/server.js", "api/server.spec.ts", "Button.stories.tsx",
                              "vite.config.ts", "Program.cs", "Application.java"}) {
    EXPECT_EQ(ports(skipped, "app.listen(3000)"), Ports{}) << skipped;
  }
  // One digit is too short, and six digits are refused whole rather than cut down to a shorter
  // number.
  EXPECT_EQ(ports("s.js", "app.listen(8)\napp.listen(123456)\n"), Ports{});
  // Too large for 16 bits. It must be dropped and not wrapped around, which would give 4464.
  EXPECT_EQ(ports("application.properties", "server.port=70000\n"), Ports{});
}

TEST(Listeners, WorkersConfiguration) {
  const std::string toml = "name = 'w'\n[dev]\nip = 'x'\nport = 8788\n";
  auto got = listeners("w/wrangler.toml", toml);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 8788);
  // The offset points at the number itself, past the other key of the section.
  EXPECT_EQ(got[0].second, toml.find("8788"));
  using L = std::vector<std::pair<uint16_t, size_t>>;
  // A port outside `[dev]` does not count, so the default 8787 applies. Its offset is 0, as it
  // stands nowhere in the text.
  EXPECT_EQ(listeners("wrangler.toml", "[vars]\nport = 1234\n"), (L{{8787, 0}}));
  EXPECT_EQ(listeners("wrangler.toml", ""), (L{{8787, 0}}));
  EXPECT_EQ(listeners("wrangler.jsonc", "{ \"dev\": { \"ip\": \"x\", \"port\": 9000 } }")[0].first, 9000);
  // The file name is matched by case, and without a match not even the default port is given.
  EXPECT_EQ(listeners("Wrangler.toml", "[dev]\nport = 8788\n"), L{});
}

TEST(HostileProxies, CostLittle) {
  std::string table = "const x = 1;\nexport default { server: { proxy: {\n";
  // Each target is a name declared nowhere. Searching the whole text anew for each of the 20,000
  // names would take time that grows with the square of the table. No time limit is checked, so
  // such a slowdown shows only as a slow test.
  for (int i = 0; i < 20'000; ++i) table += fmt::format("  '/p{0}': {{ target: T{0}, }},\n", i);
  table += "} } };\n";
  EXPECT_TRUE(proxies(0, "vite.config.js", table).empty());
  std::string nested;
  // None of the 50,000 blocks is ever closed, so looking for the end of each one separately would
  // read the rest of the text every time.
  for (int i = 0; i < 50'000; ++i) nested += "proxy: { ";
  EXPECT_TRUE(proxies(0, "vite.config.js", nested).empty());
  std::string calls;
  // Each line names a different factory that is neither defined nor imported, so every lookup
  // fails.
  for (int i = 0; i < 50'000; ++i) calls += fmt::format("proxy: f{}\n", i);
  std::vector<services::Source> sources = {{"r", "vite.config.js", calls, 0}};
  EXPECT_TRUE(factory_proxies(sources, 0).empty());
  // An import list that names the factory again and again but is followed by no module, ahead of
  // the import that counts.
  const std::string helper = "export function makeProxy() {\n  return { '/api': 'http://localhost:3000' };\n}\n";
  const std::string imports = "import {" + testing::hostile::repeat(" makeProxy", 40'000) +
                              " } x\nimport { makeProxy } from './dev/proxy';\n"
                              "export default { server: { proxy: makeProxy() } };\n";
  sources = {{"r", "vite.config.ts", imports, 0}, {"r", "dev/proxy.ts", helper, 0}};
  // The first list is followed by `x` and not by a module, so it must be passed over and the
  // second import used. File 1 is the helper, reached through file 0.
  EXPECT_EQ(rules(helper, factory_proxies(sources, 0)), (Want{"/api>3000 @http://localhost:3000 (1 0)"}));
  std::string serves;
  // Every call opens and none gets as far as a port number, so a search that reads on from each
  // start must give up early.
  for (int i = 0; i < 100'000; ++i) serves += "serve({ port ";
  EXPECT_TRUE(listeners("server.js", serves).empty());
}

}  // namespace
}  // namespace tiravelon::devproxy
