// ASP.NET minimal APIs with route groups, controller attribute routes, gRPC service
// implementations and Razor page routes.
#include <gtest/gtest.h>

#include "discover/endpoints/families.hpp"
#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

std::vector<std::string> routes(std::string_view text, bool legacy = false, const ProtoMap& protos = {}) {
  auto extract = [legacy](std::string_view t, size_t file, const ProtoMap& p, std::vector<Found>& out) {
    csharp_routes(t, file, p, out, legacy);
  };
  return shown_routes(extract, Family::csharp, text, protos);
}

constexpr std::string_view GROUP = "aspnet.map-group@1";
constexpr std::string_view CONTROLLER = "aspnet.controller-route@1";

TEST(AspNetRoutes, MinimalApiMapsJoinTheirGroupPrefixes) {
  const std::string text =
      "var app = builder.Build();\n"
      "app.MapGet(\"/health\", () => \"ok\");\n"
      "app.MapPost(@\"/verbatim\", Handle);\n"
      "var api = app.MapGroup(\"/api\");\n"
      "var users = api.WithTags(\"users\").RequireAuthorization().MapGroup(\"users\");\n"
      "users.MapGet(\"/{id}\", GetUser);\n"
      "late.MapDelete(\"/{id}\", Delete);\n"
      "var late = orphan.MapGroup(\"/late\");\n"
      "var orphan = app.MapGroup(\"/first\");\n"
      "var twice = app.MapGroup(\"/one\");\n"
      "twice.MapPut(\"/t\", Put);\n"
      "twice = app.MapGroup(\"/two\");\n"
      "// app.MapGet(\"/commented\", X);\n";
  EXPECT_EQ(routes(text), (std::vector<std::string>{
                              http("GET /health", text, "/health"),
                              http("POST /verbatim", text, "/verbatim"),
                              http("GET /api/users/{id}", text, "/{id}", 0, GROUP),
                              http("DELETE /late/{id}", text, "/{id}\", Delete", 0, GROUP),
                              http("PUT /two/t", text, "/t\"", 0, GROUP),
                          }));
}

TEST(AspNetRoutes, HostileCallChainsGiveNoGroup) {
  // Every split of a long chain of calls before a MapGroup that never comes is tried until the
  // engine's limit ends the search; the chain then counts as no group.
  std::string chain = "var bad = app";
  for (int i = 0; i < 40; ++i) chain += ".c(x)";
  chain += ";.MapGroup(\"/bad\");\n";
  const std::string text = "var api = app.MapGroup(\"/api\");\napi.MapGet(\"/a\", A);\n" + chain;
  EXPECT_EQ(routes(text), std::vector<std::string>{http("GET /api/a", text, "/a\"", 0, GROUP)});
}

TEST(AspNetRoutes, EachControllerReadsItsActionsUnderItsOwnTemplate) {
  const std::string text =
      "[HttpGet(\"/before\")] void Stray() {}\n"
      "[ApiController]\n"
      "[Route(\"api/[controller]\")]\n"
      "public class OrdersController : ControllerBase {\n"
      "  [HttpGet] public IActionResult List() => Ok();\n"
      "  [HttpGet(\"{id}\")] public IActionResult Get(int id) => Ok();\n"
      "  [HttpPost(\"/absolute\")] public IActionResult Post() => Ok();\n"
      "  [HttpDelete(\"~/rooted/{id}\")] public IActionResult Delete(int id) => Ok();\n"
      "  [HttpGet]\n"
      "  [Route(\"items/{id:int}\")]\n"
      "  public IActionResult Item(int id) => Ok();\n"
      "  [Route(template: \"items\")]\n"
      "  [ProducesResponseType(typeof(Item[]), 200)]\n"
      "  [HttpPut] [HttpPatch]\n"
      "  public IActionResult Update([FromBody] Item item) => Ok();\n"
      "  [Route(\"~/ping\")] public string Ping() => \"pong\";\n"
      "  [Route(\"ignored\")] [HttpPut(\"[action]\")] public IActionResult Put() => Ok();\n"
      "  public class Page { public string Text = \"[HttpPost] {\"; char Open = '{'; }\n"
      "  [HttpGet(\"after-nested\")] public IActionResult After() => Ok();\n"
      "}\n"
      "public class Helper { [HttpPatch] public void Patch() {} [Route(\"loose\")] public void Loose() {} }\n"
      "[Route(\"v2/[controller]\")]\n"
      "public sealed partial class InvoicesController<T, U> : ControllerBase where T : class where U : struct\n"
      "{ [HttpGet] public void All() {} }\n";
  const std::vector<std::string> want{
      http("GET /api/Orders", text, "[HttpGet] public", 0, CONTROLLER),
      http("GET /api/Orders/{id}", text, "[HttpGet(\"{id}", 0, CONTROLLER),
      http("POST /absolute", text, "[HttpPost(\"/", 0, CONTROLLER),
      http("DELETE /rooted/{id}", text, "[HttpDelete", 0, CONTROLLER),
      // An action's own [Route], before or after its verbs, under the class template.
      http("GET /api/Orders/items/{id:int}", text, "[HttpGet]\n", 0, CONTROLLER),
      http("PUT /api/Orders/items", text, "[HttpPut]", 0, CONTROLLER),
      http("PATCH /api/Orders/items", text, "[HttpPatch]", 0, CONTROLLER),
      http("* /ping", text, "[Route(\"~/ping", 0, CONTROLLER),
      // A verb with a template of its own is a route of its own beside the action's [Route].
      http("PUT /api/Orders/[action]", text, "[HttpPut(", 0, CONTROLLER),
      http("* /api/Orders/ignored", text, "[Route(\"ignored", 0, CONTROLLER),
      // Braces and attributes in strings neither end the controller nor give routes.
      http("GET /api/Orders/after-nested", text, "[HttpGet(\"after", 0, CONTROLLER),
      // A class that is no controller and has no [Route] of its own gives none; the next one gets
      // its own template, its constraints declaring no class.
      http("GET /v2/Invoices", text, "[HttpGet] public void All", 0, CONTROLLER),
  };
  EXPECT_EQ(routes(text), want);
  // Older projects declare their controllers in ways read elsewhere.
  EXPECT_EQ(routes(text, true), std::vector<std::string>{});
}

TEST(AspNetRoutes, ControllersWithoutAClassRouteServeTheirActionsOwnTemplates) {
  // Each action of each case; what a controller without a class-level [Route] serves.
  const std::string actions =
      "  [HttpGet]\n"
      "  [Route(\"api/v1/catalog/items/{catalogItemId:int}/pic\")]\n"
      "  public IActionResult Pic(int catalogItemId) => Ok();\n"
      "  [HttpGet(\"/Config\")] public IActionResult Config() => Ok();\n"
      "  [HttpPost(\"items\")] [HttpPut] public IActionResult Save() => Ok();\n"
      "  [Route(\"~/ping\")] public string Ping() => \"pong\";\n"
      "  [HttpGet] public IActionResult Index() => View();\n"
      "  public IActionResult Plain() => View();\n"
      "}\n";
  // A verb without a template of its own (PUT beside POST's, [HttpGet] alone) gives nothing.
  const std::vector<std::string> served{"GET /api/v1/catalog/items/{catalogItemId:int}/pic", "GET /Config",
                                        "POST /items", "* /ping"};
  const struct {
    const char* head;
    bool controller;
  } cases[] = {
      {"[ApiController]\npublic class PicController : ControllerBase {\n", true},
      {"public class PicController {\n", true},
      {"[ApiController]\npublic class Pictures : Base {\n", true},
      {"[Produces(\"application/json\")]  [ ApiController ]\n[Authorize]\ninternal sealed class Pictures {\n", true},
      {"public class Home(ILogger<Home> log) : Controller {\n", true},
      {"public class Home<T> : Microsoft.AspNetCore.Mvc.ControllerBase, IDisposable where T : class {\n", true},
      // No controller: a base that only takes one as a type argument, one named in its
      // constraints, a mark that is no [ApiController].
      {"public class Home : Base<Controller> {\n", false},
      {"public class Home<T> : Base where T : ControllerBase {\n", false},
      {"[MyApiController]\npublic class Home : Base {\n", false},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(c.head) + actions;
    std::vector<std::string> labels;
    for (const std::string& r : routes(text)) labels.push_back(r.substr(0, r.find('|')));
    EXPECT_EQ(labels, c.controller ? served : std::vector<std::string>{}) << c.head;
    EXPECT_EQ(routes(text, true), std::vector<std::string>{}) << c.head;
  }
  // Offsets and rule, as for a controller with a template.
  const std::string text = std::string(cases[0].head) + actions;
  EXPECT_EQ(routes(text), (std::vector<std::string>{
                              http("GET /api/v1/catalog/items/{catalogItemId:int}/pic", text, "[HttpGet]\n", 0,
                                   CONTROLLER),
                              http("GET /Config", text, "[HttpGet(", 0, CONTROLLER),
                              http("POST /items", text, "[HttpPost", 0, CONTROLLER),
                              http("* /ping", text, "[Route(\"~", 0, CONTROLLER),
                          }));
}

TEST(AspNetRoutes, ServiceBaseSubclassesExpandIntoTheServiceRpcs) {
  const ProtoMap protos = proto_map("package billing;\nservice Greeter { rpc Hello (A) returns (B); }\n");
  const std::string text =
      "public class GreeterService(ILogger<GreeterService> log) : Shop.Grpc.Greeter.GreeterBase {}\n"
      "public class Plain : Greeter.GreeterBase {}\n";
  const std::string rule = "|grpc.service-implementation@1";
  const size_t first = text.find("GreeterBase");
  const size_t second = text.find("GreeterBase", first + 1);
  // Legacy projects still expose their gRPC services.
  EXPECT_EQ(routes(text, true, protos), (std::vector<std::string>{
                                            fmt::format("billing.Greeter/Hello|grpc|0|{}{}", first, rule),
                                            fmt::format("billing.Greeter/Hello|grpc|0|{}{}", second, rule),
                                        }));
  // A bare base is the generated one when `using static` names its outer class.
  const std::string bare =
      "using static Shop.Grpc.Greeter;\n"
      "public class GreeterService : GreeterBase {}\n"
      "public class Other : ServiceBase {}\n";
  EXPECT_EQ(routes(bare, false, protos), std::vector<std::string>{fmt::format(
                                             "billing.Greeter/Hello|grpc|0|{}{}", bare.find("GreeterBase"), rule)});
  EXPECT_EQ(routes("using static Shop.Grpc.Other;\npublic class GreeterService : GreeterBase {}\n", false, protos),
            std::vector<std::string>{});
}

TEST(RazorRoutes, PageDirectivesAtLineStarts) {
  const struct {
    const char* text;
    std::vector<std::string> labels;
  } cases[] = {
      {"@page \"/counter\"\n<h1>Counter</h1>", {"GET /counter"}},
      {"\xEF\xBB\xBF@page \"/bom\"", {"GET /bom"}},
      {"@page \"\"", {"GET /"}},
      {"  @page \"{id:int}\"", {"GET /{id:int}"}},
      {"@page\n@model Index", {}},
      {"@* note\n@page \"/in-comment\"\n*@", {"GET /in-comment"}},
      {"<p>@page \"/inline\"</p>", {}},
  };
  for (const auto& c : cases) {
    std::vector<Found> out;
    razor_routes(c.text, 3, out);
    std::vector<std::string> labels;
    for (const Found& f : out) {
      labels.push_back(f.label);
      EXPECT_EQ(f.file, 3u);
      EXPECT_EQ(std::string_view(c.text).substr(f.offset - 1, 1), "\"") << c.text;
      EXPECT_FALSE(f.rule);
    }
    EXPECT_EQ(labels, c.labels) << c.text;
  }
}

}  // namespace
}  // namespace tiravelon::endpoints
