// The interfaces of legacy .NET projects: controller actions under conventional and attribute
// routes, WCF operations, ASMX web methods and WebForms pages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {
namespace {

using endpoints::Found;
using endpoints::Input;

// Builds small projects in memory, lets exposed collect their interfaces and compares the records
// as lines of text, in order. exposed_in renders the records, in_web wraps C# sources in one
// legacy project, and http writes the expected line for a controller action. The number that opens
// each line is the index of the cited input, so the order of inputs matters in every test. The
// project text here has no Sdk attribute and counts as legacy.
constexpr std::string_view OLD = "<Project ToolsVersion=\"15.0\"></Project>";
// Projects of this style must give no records. Tests swap it in for the legacy text while the
// other inputs stay much the same.
constexpr std::string_view SDK = "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>";

constexpr std::string_view MVC_ROUTES = R"(routes.MapRoute(name: "Default", url: "{controller}/{action}/{id}",
    defaults: new { controller = "Home", action = "Index", id = UrlParameter.Optional });)";
constexpr std::string_view API_ROUTES = R"(config.Routes.MapHttpRoute(name: "DefaultApi",
    routeTemplate: "api/{controller}/{id}", defaults: new { id = RouteParameter.Optional });)";

// Every record as "file:label|rule", with the name cited at its offset when it is not 0.
std::vector<std::string> exposed_in(const std::vector<Input>& inputs) {
  std::vector<Found> out;
  exposed(inputs, out);
  std::vector<std::string> shown;
  for (const Found& f : out) {
    // The offset counts from the start of the cited input's text, so the excerpt shows whether a
    // record points at the right name.
    std::string_view text = inputs[f.file].text.substr(f.offset);
    size_t len = 0;
    // Reads on while the characters can belong to a dotted name or a route template. A colon ends
    // it, so a record citing named/{id:int} is shown as @named/{id.
    while (len < text.size() && (std::isalnum(static_cast<unsigned char>(text[len])) || text[len] == '_' ||
                                 text[len] == '.' || text[len] == '{' || text[len] == '}' || text[len] == '/')) {
      ++len;
    }
    // Offset 0 prints no excerpt, which is how records that cite a file as a whole look. A record
    // without a rule gets an empty field.
    shown.push_back(fmt::format("{}:{}|{}|{}{}", f.file, f.label, f.protocol, f.rule.value_or(""),
                                f.offset == 0 ? "" : " @" + std::string(text.substr(0, len))));
  }
  return shown;
}

// One legacy project "Web" holding `sources` as Web/F<n>.cs.
std::vector<std::string> in_web(std::vector<std::string_view> sources) {
  // All paths are built before an input takes one, so the vector no longer grows and moves its
  // strings while inputs may refer to them.
  std::vector<std::string> paths;
  for (size_t i = 0; i < sources.size(); ++i) paths.push_back(fmt::format("Web/F{}.cs", i + 1));
  // The project file takes index 0, so the first source, F1.cs, has index 1. With one route
  // registration in front, a controller is therefore cited as file 2.
  std::vector<Input> inputs{{"Web/Web.csproj", OLD}};
  for (size_t i = 0; i < sources.size(); ++i) inputs.push_back({paths[i], sources[i]});
  return exposed_in(inputs);
}

constexpr std::string_view MVC = "aspnet.mvc-conventional-route@1";
constexpr std::string_view API = "aspnet.webapi-conventional-route@1";

// The excerpt is passed separately from the label because the two can differ, as for a renamed
// action.
std::string http(size_t file, std::string_view label, std::string_view rule, std::string_view at) {
  return fmt::format("{}:{}|http|{} @{}", file, label, rule, at);
}

TEST(LegacyControllers, WebApiVerbsFromMethodNames) {
  // A verb at the start of the name counts in any case, as deleteIt shows. Names without one fall
  // back to POST, including Po, which is shorter than any of the verbs.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"FetchAll", "POST"}, {"GetAll", "GET"},   {"Options", "OPTIONS"}, {"Go", "POST"},
      {"Po", "POST"},       {"PutItem", "PUT"},  {"deleteIt", "DELETE"}, {"PatchIt", "PATCH"},
      {"HeadOf", "HEAD"},   {"PostIt", "POST"},
  };
  for (auto [method, verb] : cases) {
    const std::string code = fmt::format("public class ValuesController : ApiController {{ public void {}() {{}} }}", method);
    // The method takes no id, so the optional {id} of the template drops out and the path is just
    // /api/Values.
    EXPECT_EQ(in_web({API_ROUTES, code}),
              std::vector<std::string>{http(2, fmt::format("{} /api/Values", verb), API, method)});
  }
}

TEST(LegacyControllers, ActionsUnderConventionalTemplates) {
  // About, Save and All are the actions here. The constructor, the static, protected and private
  // methods, the one marked NonAction and both forms of Dispose must not appear.
  const std::string_view home = R"(
public class HomeController : Controller {
  public HomeController() {}
  public ActionResult About() { return View(); }
  public static ActionResult Helper() { return null; }
  [NonAction] public ActionResult Hidden() { return null; }
  protected override void Dispose(bool disposing) {}
  public void Dispose() {}
  private ActionResult Secret() { return null; }
  [AcceptVerbs(HttpVerbs.Post | HttpVerbs.Get)] [HttpPut] public async Task<ActionResult> Save(int id) { }
  [HttpGet] [HttpGet] [ActionName("List")] public virtual ActionResult All() { }
})";
  // The two Get overloads differ only in their id parameter, which decides whether the path keeps
  // {id?}.
  const std::string_view values = R"(
public class ValuesController : ApiController {
  public string Get(int id) { return ""; }
  public IEnumerable<string> Get() { return null; }
  public void Post([FromBody] Order order) {}
})";
  // Save collects its verbs from both attributes and lists them as GET, POST, PUT, not in source
  // order. The repeated HttpGet on All gives one record, whose label uses the ActionName List
  // while the citation stays at the method name. MVC paths keep {id?} even for About, which has no
  // parameters. Web API paths keep it only for an action that takes an id.
  EXPECT_EQ(in_web({MVC_ROUTES, API_ROUTES, home, values}),
            (std::vector<std::string>{
                http(3, "* /Home/About/{id?}", MVC, "About"),
                http(3, "GET /Home/Save/{id?}", MVC, "Save"),
                http(3, "POST /Home/Save/{id?}", MVC, "Save"),
                http(3, "PUT /Home/Save/{id?}", MVC, "Save"),
                http(3, "GET /Home/List/{id?}", MVC, "All"),
                http(4, "GET /api/Values/{id?}", API, "Get"),
                http(4, "GET /api/Values", API, "Get"),
                http(4, "POST /api/Values", API, "Post"),
            }));
}

TEST(LegacyControllers, AttributeRoutesUnderTheRoutePrefix) {
  // Delete has no Route attribute and so falls through to the conventional template. GetAll has
  // two, of which the first gives the record.
  const std::string_view orders = R"(
[RoutePrefix("api/orders")]
public class OrdersController : ApiController {
  [Route("{id:int}")] public string Get(int id) { return ""; }
  [Route("")] [Route("all")] public string[] GetAll() { return null; }
  [Route(@"~/ping")] public string Ping() { return ""; }
  [Route("{*rest:alpha}")] [HttpGet] public string Rest(string rest) { return ""; }
  public void Delete(int id) {}
})";
  // The prefix is put before each route, except that ~/ping starts from the root. Constraints are
  // dropped, so {id:int} becomes {id}, while the star of {*rest} stays. Ping has no verb in its
  // name and becomes POST. The conventional path takes Orders from the class name, hence its
  // capital letter. Attribute routes carry the same rule name as conventional ones.
  EXPECT_EQ(in_web({API_ROUTES, orders}), (std::vector<std::string>{
                                              http(2, "GET /api/orders/{id}", API, "Get"),
                                              http(2, "GET /api/orders", API, "GetAll"),
                                              http(2, "POST /ping", API, "Ping"),
                                              http(2, "GET /api/orders/{*rest}", API, "Rest"),
                                              http(2, "DELETE /api/Orders/{id?}", API, "Delete"),
                                          }));
  // Without templates only attribute routes give records.
  EXPECT_EQ(in_web({orders}).size(), 4u);
}

TEST(LegacyControllers, WhichTemplatesApply) {
  struct Case {
    std::string_view registration;
    std::string_view controller;
    std::vector<std::string> want;  // labels
  };
  const std::string_view home = "public class HomeController : Controller { public void Index() {} public void About() {} }";
  const std::string_view api = "public class ValuesController : ApiController { public void Get(int id) {} }";
  // In the first case {controller} shares its segment with .mvc, and the template gives nothing.
  // The long template loses the star, the constraint and the default value, so {*path}, {id:int}
  // and {n=1} become {path}, {id} and {n}. In the Web API case {page} is optional and Get has no
  // such parameter, so it drops out, while {id} has no default and stays without a question mark.
  const Case cases[] = {
      {R"(routes.MapRoute("A", "{controller}.mvc/{action}");)", home, {}},
      // Without {controller} only the controller of the default, in any case; without {action}
      // only the action of the default, exactly.
      {R"(routes.MapRoute("A", url: "shop/{action}", defaults: new { controller = "home" });)", home,
       {"* /shop/Index", "* /shop/About"}},
      {R"(routes.MapRoute("A", url: "shop/{action}", defaults: new { controller = "Other" });)", home, {}},
      {R"(routes.MapRoute("A", url: "{controller}", defaults: new { action = "About" });)", home, {"* /Home"}},
      {R"(routes.MapRoute("A", url: "{controller}", defaults: new { action = "about" });)", home, {}},
      {R"(routes.MapRoute("A", "{controller}/files/{*path}/{action}/{id:int}/{n=1}");)", home,
       {"* /Home/files/{path}/Index/{id}/{n}", "* /Home/files/{path}/About/{id}/{n}"}},
      {R"(config.Routes.MapHttpRoute("A", "api/{controller}/{id}/{page}", defaults: new { page = RouteParameter.Optional });)",
       api, {"GET /api/Values/{id}"}},
      // Each kind uses only the templates of its own registrations.
      {MVC_ROUTES, api, {}},
      {API_ROUTES, home, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // Cuts the two characters "2:" and everything from the first bar on, leaving the label. This
    // relies on the controller being the second source.
    for (const std::string& line : in_web({c.registration, c.controller})) got.push_back(line.substr(2, line.find('|') - 2));
    EXPECT_EQ(got, c.want) << c.registration;
  }
}

TEST(LegacyControllers, WhichClassesAreControllers) {
  // Has no actions of its own. It matters only as the link through which OrdersController reaches
  // Controller.
  const std::string_view base = "public class BaseController : Controller {}";
  const std::string_view derived = "public class OrdersController : BaseController { public void Index() {} }";
  const std::vector<std::string> one{"2:* /Orders/Index/{id?}"};
  // Keeps the file index in front of the label, so the partial class cases also show which part
  // each action was found in.
  auto labels = [](const std::vector<Input>& inputs) {
    std::vector<std::string> out;
    for (const std::string& line : exposed_in(inputs)) out.push_back(line.substr(0, line.find('|')));
    return out;
  };
  // The first case lists the derived class before its base, so the chain must not depend on file
  // order. In the case with two classes in one file, Orders lacks the Controller suffix and gives
  // nothing. The class named just Controller leaves an empty name, so its segment vanishes and Go
  // becomes /Go/{id?}; naming itself as its base must not send the search round in circles.
  const std::pair<std::vector<Input>, std::vector<std::string>> cases[] = {
      {{{"Web/Web.csproj", OLD}, {"Web/R.cs", MVC_ROUTES}, {"Web/O.cs", derived}, {"Web/B.cs", base}}, one},
      // A base class of another project is not followed.
      {{{"Web/Web.csproj", OLD}, {"Web/R.cs", MVC_ROUTES}, {"Web/O.cs", derived}, {"Lib/Lib.csproj", OLD}, {"Lib/B.cs", base}},
       {}},
      // The parts of a partial class: the later one's bases decide for both.
      {{{"Web/Web.csproj", OLD}, {"Web/R.cs", MVC_ROUTES},
        {"Web/A.cs", "partial class HomeController : Controller { public void A() {} }"},
        {"Web/B.cs", "partial class HomeController { public void B() {} }"}},
       {}},
      {{{"Web/Web.csproj", OLD}, {"Web/R.cs", MVC_ROUTES},
        {"Web/A.cs", "partial class HomeController { public void A() {} }"},
        {"Web/B.cs", "partial class HomeController : Controller { public void B() {} }"}},
       {"2:* /Home/A/{id?}", "3:* /Home/B/{id?}"}},
      {{{"Web/Web.csproj", OLD}, {"Web/R.cs", MVC_ROUTES},
        {"Web/A.cs", "class Orders : ApiController { public void Get() {} } class Controller : Controller { public void Go() {} }"}},
       {"2:* /Go/{id?}"}},
      // Test sources and upper-case extensions are not read, nor are SDK-style projects.
      {{{"Web/Web.csproj", OLD}, {"Web/R.cs", MVC_ROUTES}, {"Web/tests/O.cs", derived}, {"Web/B.CS", base}}, {}},
      {{{"Web/Web.csproj", SDK}, {"Web/R.cs", MVC_ROUTES}, {"Web/O.cs", derived}, {"Web/B.cs", base}}, {}},
  };
  for (const auto& [inputs, want] : cases) EXPECT_EQ(labels(inputs), want) << inputs.back().path;
}

// The names probe the handling of the Async suffix. GetOrderAsync has a twin without it and is
// dropped, CountAsync has none and stays, and the method called just Async stays as well. The last
// method lacks the attribute and is not an operation.
constexpr std::string_view CONTRACT = R"(
[ServiceContract]
public interface IOrderService {
  [OperationContract] string GetOrder(int id);
  [OperationContract] Task<string> GetOrderAsync(int id);
  [OperationContract(IsOneWay = true)] [FaultContract(typeof(Fault))] void PlaceOrder(Order order);
  [OperationContract] Task<int> CountAsync();
  [OperationContract] void Async();
  string NotAnOperation();
})";
// The contract is the second entry of the base list, so looking at the first alone would miss it.
constexpr std::string_view SERVICE = "public class OrderService : ServiceBase, IOrderService { }";
constexpr std::string_view WCF = "wcf.service-contract@1";

TEST(LegacyServices, SvcFilesAndServiceHostsGiveTheContractOperations) {
  // The file extension and the service attribute are matched in any case. The namespaces in front
  // of OrderService differ between the .svc file and the host, and the class declares none, so the
  // last part of the name decides. Plain has no base and its host gives nothing, although a
  // contract stands beside it. Other.svc still counts below tests, where C# sources are passed
  // over.
  const std::vector<Input> inputs{
      {"Web/Web.csproj", OLD},
      {"Web/IOrderService.cs", CONTRACT},
      {"Web/OrderService.cs", SERVICE},
      {"Web/ORDERS.SVC", R"(<%@ ServiceHost Language="C#" service="Shop.Services.OrderService" %>)"},
      {"Host/Host.csproj", OLD},
      {"Host/Program.cs", "var host = new ServiceHost(typeof(Shop.OrderService)); new ServiceHost( typeof(Plain) );"},
      {"Host/Plain.cs", "[ServiceContract] interface IPlain { [OperationContract] int Ping(); } class Plain { }"},
      {"tests/Other.svc", R"(<%@ ServiceHost Service="OrderService" %>)"},
  };
  // The operations of the contract, without GetOrderAsync (the twin of GetOrder), under `service`
  // in `file`, each cited at `at`, or at its own name when `at` is empty.
  const auto operations = [](size_t file, std::string_view service, std::string_view at) {
    std::vector<std::string> out;
    // The operations are expected in the order in which the contract declares them.
    for (std::string_view op : {"GetOrder", "PlaceOrder", "CountAsync", "Async"}) {
      out.push_back(fmt::format("{}:{}/{}|soap|{} @{}", file, service, op, WCF, at.empty() ? op : at));
    }
    return out;
  };
  // ORDERS.SVC lies in the contract's own project, so its records point into the interface, which
  // is input 1, at each operation. The label keeps the file name's upper case.
  std::vector<std::string> want = operations(1, "ORDERS.SVC", "");
  // Outside the contract's project: cited at the service name.
  for (const auto& more : {operations(7, "Other.svc", "OrderService"), operations(5, "OrderService", "Shop.OrderService")}) {
    // The order is part of the check: both .svc files come before the host in Program.cs, although
    // Other.svc is the last input. A host has no file name to show, so its label starts with the
    // class name without its namespace.
    want.insert(want.end(), more.begin(), more.end());
  }
  EXPECT_EQ(exposed_in(inputs), want);
}

TEST(LegacyServices, WebMethodsOfAsmxClasses) {
  // The attribute also counts when written with its namespace and the Attribute suffix, and beside
  // other attributes. NotExposed is public but unmarked and must not appear.
  const std::string_view inventory = R"(
public class Inventory : WebService {
  [WebMethod] public int StockOf(string sku) { return 1; }
  [System.Web.Services.WebMethodAttribute(Description = "x")] [Other] public Task<int> Reserve(string sku) { }
  public int NotExposed() { return 0; }
})";
  // Two projects define a class Inventory, and the name after Shop. matches both. The one in Old
  // has no base class, which web methods do not need. Nothing.asmx names no class and gives no
  // records.
  const std::vector<Input> inputs{
      {"Web/Web.csproj", OLD},
      {"Web/Inventory.asmx", R"(<%@ WebService Class="Shop.Inventory" %>)"},
      {"Web/Inventory.asmx.cs", inventory},
      {"Old/Old.csproj", OLD},
      {"Old/Inventory.cs", "class Inventory { [WebMethod] public void Count() {} }"},
      {"Web/Nothing.asmx", "<%@ WebService %>"},
  };
  const auto s = [](size_t file, std::string_view label, std::string_view at) {
    return fmt::format("{}:{}|soap|asmx.web-method@1 @{}", file, label, at);
  };
  // Methods in the .asmx file's own project are cited where they are declared, in input 2. Count
  // lives in the other project, so it is cited at the class name inside the .asmx file, input 1.
  EXPECT_EQ(exposed_in(inputs), (std::vector<std::string>{
                                    s(2, "Inventory.asmx/StockOf", "StockOf"),
                                    s(2, "Inventory.asmx/Reserve", "Reserve"),
                                    s(1, "Inventory.asmx/Count", "Shop.Inventory"),
                                }));
}

TEST(LegacyServices, PagesFriendlyUrlsAndPageRoutes) {
  // EnableFriendlyUrls adds a second record without the extension for the pages of this project.
  // The last route passes a variable as its first argument and is skipped, although its URL is a
  // literal.
  const std::string_view config = R"(
routes.EnableFriendlyUrls();
routes.MapPageRoute("product", "products/{id}", "~/Product.aspx");
routes.MapPageRoute(routeName: "n", routeUrl: "named/{id:int}", physicalFile: "~/N.aspx");
routes.MapPageRoute(name, "skipped", "~/S.aspx");)";
  // Site.csproj at the root would also cover the folder sdk, yet Page.aspx gives nothing because
  // the SDK-style project beside it is the nearer one.
  const std::vector<Input> inputs{
      {"src/Web/Web.csproj", OLD},
      {"src/Web/Admin/Users.aspx", "<%@ Page %>"},
      {"src/Web/RouteConfig.cs", config},
      {"Site.csproj", OLD},
      {"Default.aspx", "<%@ Page %>"},
      {"sdk/Sdk.csproj", SDK},
      {"sdk/Page.aspx", "<%@ Page %>"},
  };
  const std::string page = "|http|webforms.page@1";
  // Page paths are relative to the project's folder, so src/Web/Admin/Users.aspx becomes
  // /Admin/Users.aspx. Default.aspx belongs to the root project, which does not enable friendly
  // URLs, and gets one record. Mapped routes follow after the pages, and their labels keep the
  // constraint in {id:int}, unlike controller routes.
  EXPECT_EQ(exposed_in(inputs), (std::vector<std::string>{
                                    "1:* /Admin/Users.aspx" + page,
                                    "1:* /Admin/Users" + page,
                                    "4:* /Default.aspx" + page,
                                    "2:* /products/{id}" + page + " @products/{id}",
                                    "2:* /named/{id:int}" + page + " @named/{id",
                                }));
}

TEST(LegacyServices, NothingWithoutALegacyProject) {
  // Holds a service, a web service and a page under an SDK-style project, so the style of the
  // project is enough to silence all three.
  const std::vector<Input> inputs{
      {"Web/Web.csproj", SDK},
      {"Web/IOrderService.cs", CONTRACT},
      {"Web/OrderService.cs", SERVICE},
      {"Web/Orders.svc", R"(<%@ ServiceHost Service="OrderService" %>)"},
      {"Web/Inventory.asmx", R"(<%@ WebService Class="Inventory" %>)"},
      {"Web/Default.aspx", "<%@ Page %>"},
  };
  EXPECT_EQ(exposed_in(inputs), std::vector<std::string>{});
}

TEST(LegacyServices, ServiceClassesNeedABase) {
  // The class matches the .svc file by name, and the contract is there too. Without a base list
  // nothing ties the two together, and a similar name is not enough.
  const std::vector<Input> inputs{
      {"Web/Web.csproj", OLD},
      {"Web/IOrderService.cs", CONTRACT},
      {"Web/OrderService.cs", "public class OrderService { }"},
      {"Web/Orders.svc", R"(<%@ ServiceHost Service="OrderService" %>)"},
  };
  EXPECT_EQ(exposed_in(inputs), std::vector<std::string>{});
}

}  // namespace
}  // namespace tiravelon::legacy
