// .NET configuration: connection strings taken apart, the addresses units listen on, and the
// endpoint and database links of web.config and app.config files, on malformed input too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/services/dotnet.hpp"

namespace tiravelon::services {
namespace {

UnitInfo unit(std::string repo_name, std::string dir, uint64_t repo = 0) {
  return UnitInfo{.dir = dir, .id = "unit:" + repo_name + ":" + dir, .projects = {}, .repo = repo, .dockerfile = false};
}

Ctx run(const std::vector<Source>& sources, const std::vector<UnitInfo>& units) {
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  dotnet_config(ctx);
  return ctx;
}

// kind from to confidence source@line:column and the attributes
std::vector<std::string> summary(const Ctx& ctx) {
  std::vector<std::string> out;
  for (const Link& l : ctx.links) {
    EXPECT_EQ(l.rule, l.kind == EdgeType::calls ? "dotnet.config-endpoint@1" : "dotnet.connection-string@1");
    EXPECT_EQ(l.evidence.size(), 1u);
    std::string s = std::string(name_of(l.kind)) + " " + l.from + " " + l.to + " " +
                    std::string(name_of(l.confidence)) + " " + std::to_string(l.evidence[0].source) + "@" +
                    std::to_string(l.evidence[0].line) + ":" + std::to_string(l.evidence[0].column);
    for (const auto& [k, v] : l.attrs) s += " " + k + "=" + v.get<std::string>();
    out.push_back(s);
  }
  return out;
}

TEST(ConnectionStrings, ServerAndDatabase) {
  using T = ConnectionTarget;
  const std::pair<std::string_view, std::optional<T>> cases[] = {
      {R"(Server=.\SQLEXPRESS;Database=Shop;Trusted_Connection=True)", T{"local\\sqlexpress", "Shop"}},
      {"Data Source=tcp:sqlprod01,1433;Initial Catalog=Orders", T{"sqlprod01", "Orders"}},
      {"Data Source=TCP:sqlprod01;Initial Catalog=Orders", T{"tcp:sqlprod01", "Orders"}},
      {"Server=tcp:tcp: DB1\\Inst,1433 ;Database=x", T{"db1\\inst,1433", "x"}},
      {"Host=127.0.0.1;Port=5432;Database=orders", T{"local", "orders"}},
      {"Server=localhost;Database=a", T{"local", "a"}},
      {"Server=(local);Database=a", T{"local", "a"}},
      {"metadata=res://*/M.csdl;provider=System.Data.SqlClient;provider connection string=&quot;"
       R"(data source=(LocalDB)\MSSQLLocalDB;initial catalog=Shop;App=EntityFramework&quot;)",
       T{"local\\mssqllocaldb", "Shop"}},
      {R"(Data Source=(LocalDB)\MSSQLLocalDB;AttachDbFilename=|DataDirectory|\aspnet-Web.mdf)",
       T{"local\\mssqllocaldb", "aspnet-Web.mdf"}},
      {"AttachDbFilename=C:/data/app.mdf", T{"", "app.mdf"}},
      {"Server=a;Server=b;Database=d", T{"b", "d"}},
      {" ADDRESS = 'db.example' ; Initial Catalog = \"Sales\" ;junk;=x", T{"db.example", "Sales"}},
      {"Server=db;Database=d;User Id=sa;Password=S3cret!;", T{"db", "d"}},
      {"Server=db;Database=R&amp;D", T{"db", "R&D"}},
      {"Data Source=app.db", std::nullopt},
      {"Database=$(DbName)", std::nullopt},
      {"Database={0}", std::nullopt},
      {"Database=;AttachDbFilename=x.mdf", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(database_of(text), want) << text;
}

// Unit api listens on 127.0.0.1 ports 7001, 5001 (launch settings) and 51234 (IIS address);
// orders.internal:8080 too.
const char* LAUNCH =
    "{\n  \"profiles\": {\n    \"Api\": { \"applicationUrl\": \"https://127.0.0.1:7001;http://127.0.0.1:5001\" },\n"
    "    \"Lan\": {\"applicationUrl\" :\n \"http://Orders.internal:8080\"},\n  }, // trailing comma and comment\n}\n";
const char* PROJECT = "<Project><PropertyGroup><IISUrl> http://127.0.0.1:51234/ </IISUrl></PropertyGroup></Project>\n";

TEST(DotnetConfig, EndpointsAndSettingsPointingAtListeningUnits) {
  std::string web_config =
      "<configuration>\n"
      "  <appSettings>\n"
      "    <add key=\"Orders.BaseUrl\" value=\"http://127.0.0.1:5001/api\" />\n"
      "    <add key=\"Plain\" value=\"127.0.0.1:5001\" />\n"
      "    <add key=\"Lan\" value=\"http://orders.internal:8080/x\" />\n"
      "    <add key=\"Nobody\" value=\"http://127.0.0.1:9999/\" />\n"
      "    <add key=\"Bad\" value=\"http://127.0.0.1:80a/\" />\n"
      "  </appSettings>\n"
      "  <system.serviceModel><client>\n"
      "    <endpoint address=\"http://127.0.0.1:51234/Orders.svc\" binding=\"basicHttpBinding\" contract=\"IOrders\" />\n"
      "    <endpoint address=\"http://127.0.0.1:51234/Legacy.asmx\" />\n"
      "    <!-- <endpoint address=\"http://127.0.0.1:7001/\" /> -->\n"
      "  </client></system.serviceModel>\n"
      "</configuration>\n";
  std::vector<Source> sources = {
      {"r", "web/Web.Config", web_config, 0},
      {"r", "api/web.config", "<client><endpoint address=\"http://127.0.0.1:51234/Orders.svc\"/></client>", 0},
      {"r", "api/Properties/launchSettings.json", LAUNCH, 0},
      {"r", "api/Api.csproj", PROJECT, 0},
      {"r", "api/Services/Orders.svc", "<%@ ServiceHost %>", 0},
      {"r", "Legacy.asmx", "", 0},
      {"r", "web/web.release.config", web_config, 0},
  };
  Ctx ctx = run(sources, {unit("r", "web"), unit("r", "api")});
  // Client endpoints come first; a service file found in the target unit makes a local address
  // sure, one at the repository root does not count.
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{
                              "calls unit:r:web unit:r:api haute 0@10:24 contract=IOrders via=http://127.0.0.1:51234/Orders.svc",
                              "calls unit:r:web unit:r:api moyenne 0@11:24 via=http://127.0.0.1:51234/Legacy.asmx",
                              "calls unit:r:web unit:r:api moyenne 0@3:38 via=http://127.0.0.1:5001/api",
                              "calls unit:r:web unit:r:api haute 0@5:27 via=http://orders.internal:8080/x",
                          }));
  EXPECT_TRUE(ctx.resources.empty());
}

TEST(DotnetConfig, AddressesOfSeveralUnitsOrOfUserinfoAreHandled) {
  std::vector<Source> sources = {
      {"r", "web/app.config",
       "<appSettings><add key=\"A\" value=\"http://127.0.0.1:51234/x\"/>"
       "<add key=\"B\" value=\"http://svc:pw-Xq9@peer:6000/y\"/></appSettings>",
       0},
      {"r", "api/Api.csproj", PROJECT, 0},
      {"r", "admin/Admin.csproj", PROJECT, 0},
      {"r", "peer/Properties/launchSettings.json", "{\"applicationUrl\": \"http://svc:pw-Xq9@peer:6000\"}", 0},
  };
  Ctx ctx = run(sources, {unit("r", "web"), unit("r", "api"), unit("r", "admin"), unit("r", "peer")});
  // Port 51234 is declared by two units: no link. The user name and password never reach the link.
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{"calls unit:r:web unit:r:peer haute 0@1:81 via=http://peer:6000/y"}));
}

TEST(DotnetConfig, ConnectionStringsBecomeSharedDatabaseNodes) {
  auto config = [](std::string_view strings) {
    return "<configuration>\n<connectionStrings>\n" + std::string(strings) + "</connectionStrings>\n</configuration>\n";
  };
  std::string web = config(
      "  <add name=\"Shop\" connectionString=\"Server=.\\SQLEXPRESS;Database=Shop;User Id=sa;Password=Pw-web-1\" />\n"
      "  <add connectionString=\"Data Source=tcp:sqlprod01,1433;Initial Catalog=Orders;Password=Pw-web-2\" />\n"
      "  <!-- <add name=\"Old\" connectionString=\"Server=old;Database=Old\" /> -->\n"
      "  <add name=\"Nope\" connectionString=\"Data Source=app.db\" />\n");
  std::string admin = config("  <add name=\"ShopAdmin\" connectionString='server=.\\sqlexpress;database=SHOP;pwd=Pw-admin' />\n");
  std::string other = config("  <add name=\"O\" connectionString=\"Server=sqlprod01;Database=orders\" />\n");
  std::string commented = "<!-- " + config("<add connectionString=\"Server=a;Database=b\"/>") + " -->";
  std::vector<Source> sources = {
      {"shop", "web/web.config", web, 0},
      {"shop", "admin/App.config", admin, 0},
      {"erp", "svc/web.config", other, 1},
      {"erp", "svc2/web.config", commented, 1},
      {"shop", "web/appsettings.json", "{\"ConnectionStrings\":{\"A\":\"Server=x;Database=y\"}}", 0},
      {"shop", "loose/web.config", other, 0},  // no unit owns it
  };
  Ctx ctx = run(sources, {unit("shop", "web", 0), unit("shop", "admin", 0), unit("erp", "svc", 1), unit("erp", "svc2", 1)});
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{
                              "uses unit:shop:web resource:shop:Shop@local\\sqlexpress moyenne 0@3:38 via=Shop",
                              "uses unit:shop:web resource:*:Orders@sqlprod01 haute 0@4:26",
                              "uses unit:shop:admin resource:shop:Shop@local\\sqlexpress moyenne 1@3:43 via=ShopAdmin",
                              "uses unit:erp:svc resource:*:Orders@sqlprod01 haute 2@3:35 via=O",
                          }));
  ASSERT_EQ(ctx.resources.size(), 2u);
  const Node& shop = ctx.resources.at("resource:shop:Shop@local\\sqlexpress");
  EXPECT_EQ(shop.name, "Shop");  // as first written
  EXPECT_EQ(shop.parent, "repo:shop");
  EXPECT_EQ(shop.attrs, (Attrs{{"kind", "database"}, {"server", "local\\sqlexpress"}, {"shared_by", 2}}));
  const Node& orders = ctx.resources.at("resource:*:Orders@sqlprod01");
  EXPECT_EQ(orders.parent, std::nullopt);
  EXPECT_EQ(orders.attrs, (Attrs{{"kind", "database"}, {"server", "sqlprod01"}, {"shared_by", 2}}));
}

TEST(DotnetConfig, MalformedFilesGiveWhatTheirWholePiecesHold) {
  std::vector<Source> sources = {
      // A start tag that never ends, a section that never closes, a value without its quote.
      {"r", "a/web.config", "<connectionStrings><add name=\"x\" connectionString=\"Server=a;Database=b\"", 0},
      {"r", "b/web.config", "<connectionStrings><add connectionString=\"Server=a;Database=b\"/>", 0},
      {"r", "c/web.config", "<connectionStrings><add connectionString=\"Server=a;Database=b/></connectionStrings>", 0},
      {"r", "d/web.config", std::string_view("\xff\xfe<\0>", 5), 0},
      {"r", "e/web.config", "", 0},
      // Launch settings cut short: the member is not whole, nothing listens.
      {"r", "api/Properties/launchSettings.json", "{\"profiles\":{\"a\":{\"applicationUrl\":\"http://127.0.0.1:5001", 0},
      {"r", "f/web.config", "<appSettings><add value=\"http://127.0.0.1:5001/\"/></appSettings>", 0},
  };
  Ctx ctx = run(sources, {unit("r", "a"), unit("r", "b"), unit("r", "c"), unit("r", "d"), unit("r", "e"),
                          unit("r", "api"), unit("r", "f")});
  EXPECT_TRUE(ctx.links.empty());
  EXPECT_TRUE(ctx.resources.empty());
}

}  // namespace
}  // namespace tiravelon::services
