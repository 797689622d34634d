// A small .NET Framework solution read as a whole: a web project with MVC and Web API
// controllers, a WCF service, an ASMX service and WebForms pages, and a console project that
// calls the WCF service through a generated proxy.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {
namespace {

namespace fs = std::filesystem;

// The files under `root` as (relative path, text), in path order; with "\r\n" line ends when
// `crlf`.
std::vector<std::pair<std::string, std::string>> files(const fs::path& root, bool crlf) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (crlf) {
      std::string with_cr;
      for (char c : text) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
      text = std::move(with_cr);
    }
    out.emplace_back(fs::relative(e.path(), root).generic_string(), std::move(text));
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Scan {
  std::vector<std::string> exposed, calls;
};

Scan scan(bool crlf, const fs::path& root = fs::path(TIRAVELON_FIXTURES) / "legacy") {
  const auto all = files(root, crlf);
  std::vector<endpoints::Input> inputs;
  for (const auto& [path, text] : all) inputs.push_back({path, text});
  const std::map<size_t, front::ImportBindings> bindings;
  const std::map<std::pair<size_t, uint32_t>, size_t> imports;
  Scan s;
  for (const endpoints::Found& f : endpoints::extract_with(inputs, {&bindings, &imports})) {
    s.exposed.push_back(fmt::format("{} {} ({})", all[f.file].first, f.label, f.rule.value_or("")));
  }
  for (const ProxyCall& c : client_calls(inputs)) {
    // The line of the call, so that both line endings compare.
    const size_t line = std::count(all[c.file].second.begin(), all[c.file].second.begin() + c.offset, '\n') + 1;
    s.calls.push_back(fmt::format("{}:{} {}", all[c.file].first, line, c.label));
  }
  return s;
}

TEST(LegacyFixture, InterfacesAndProxyCallsOfTheSolution) {
  const Scan s = scan(false);
  const std::string web = "Shop.Web/", api = "(aspnet.webapi-conventional-route@1)",
                    mvc = "(aspnet.mvc-conventional-route@1)", wcf = "(wcf.service-contract@1)",
                    page = "(webforms.page@1)";
  EXPECT_EQ(s.exposed, (std::vector<std::string>{
                           web + "Admin/Users.aspx * /Admin/Users " + page,
                           web + "Admin/Users.aspx * /Admin/Users.aspx " + page,
                           web + "App_Start/RouteConfig.cs * /products/{id} " + page,
                           web + "Controllers/HomeController.cs * /Home/Index/{id?} " + mvc,
                           web + "Controllers/HomeController.cs POST /Home/Contact/{id?} " + mvc,
                           web + "Controllers/OrdersController.cs DELETE /api/Orders/{id?} " + api,
                           web + "Controllers/OrdersController.cs GET /api/Orders " + api,
                           web + "Controllers/OrdersController.cs GET /api/Orders/{id?} " + api,
                           web + "Controllers/OrdersController.cs POST /api/Orders " + api,
                           web + "Controllers/ProductsController.cs GET /api/catalog/{id} " + api,
                           web + "Controllers/ProductsController.cs POST /ping " + api,
                           web + "Default.aspx * /Default " + page,
                           web + "Default.aspx * /Default.aspx " + page,
                           web + "Services/IOrderService.cs OrderService.svc/GetOrder " + wcf,
                           web + "Services/IOrderService.cs OrderService.svc/PlaceOrder " + wcf,
                           web + "Services/Inventory.asmx.cs Inventory.asmx/StockOf (asmx.web-method@1)",
                           // The client's generated contract has the service's name too; being in
                           // another project, its operations are cited at the service name.
                           web + "Services/OrderService.svc OrderService.svc/GetOrder " + wcf,
                           web + "Services/OrderService.svc OrderService.svc/PlaceOrder " + wcf,
                       }));
  EXPECT_EQ(s.calls, (std::vector<std::string>{
                         "Shop.Client/Program.cs:11 OrderService.svc/GetOrder",
                         "Shop.Client/Program.cs:12 OrderService.svc/PlaceOrder",
                     }));
}

TEST(LegacyFixture, CarriageReturnsChangeNothing) {
  const Scan lf = scan(false), crlf = scan(true);
  EXPECT_EQ(crlf.exposed, lf.exposed);
  EXPECT_EQ(crlf.calls, lf.calls);
}

// A rescan keeps what the legacy readers made of the files `reads` names and gives it back
// whatever the other files became: made from those files alone, the interfaces and the proxy
// calls must be those of the whole solution, each citing the file's place among them.
TEST(LegacyFixture, InterfacesAndCallsDependOnTheFilesReadAlone) {
  auto all = files(fs::path(TIRAVELON_FIXTURES) / "legacy", false);
  // Files of other kinds among them, which neither reader needs.
  all.emplace_back("Shop.Client/notes.md", "OrderService.svc\n");
  all.emplace_back("Shop.Web/Scripts/site.js", "fetch('/api/Orders');\n");
  std::sort(all.begin(), all.end());
  std::vector<endpoints::Input> inputs, read;
  std::vector<size_t> place;  // index among `inputs` of each of `read`
  for (const auto& [path, text] : all) {
    inputs.push_back({path, text});
    if (!reads(path)) continue;
    place.push_back(inputs.size() - 1);
    read.push_back(inputs.back());
  }
  ASSERT_EQ(read.size() + 2, inputs.size());
  std::vector<endpoints::Found> exposed = endpoints::legacy_interfaces(read);
  std::vector<ProxyCall> calls = client_calls(read);
  ASSERT_FALSE(exposed.empty());
  ASSERT_FALSE(calls.empty());
  for (endpoints::Found& f : exposed) f.file = place[f.file];
  for (ProxyCall& c : calls) c.file = place[c.file];
  EXPECT_EQ(exposed, endpoints::legacy_interfaces(inputs));
  EXPECT_EQ(calls, client_calls(inputs));
}

// The sample folder's back-office tool calls the storefront's catalog service by the labels under
// which the storefront exposes it.
TEST(LegacyFixture, SampleCallsMeetTheExposedOperations) {
  const Scan s = scan(false, fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop");
  EXPECT_EQ(s.calls, (std::vector<std::string>{
                         "backoffice/Program.cs:12 CatalogService.svc/GetProduct",
                         "backoffice/Program.cs:13 CatalogService.svc/UpdatePrice",
                     }));
  for (const char* op : {"GetProduct", "UpdatePrice"}) {
    EXPECT_NE(std::find(s.exposed.begin(), s.exposed.end(),
                        fmt::format("storefront/Services/ICatalogService.cs CatalogService.svc/{} (wcf.service-contract@1)", op)),
              s.exposed.end())
        << op;
  }
}

}  // namespace
}  // namespace tiravelon::legacy
