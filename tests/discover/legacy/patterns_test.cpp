// Every fixed pattern of the legacy extractors compiles, and the patterns with nested repetition
// give up on hostile text instead of stalling: a search that exceeds the engine's limits finds
// nothing.
#include <gtest/gtest.h>

#include "discover/legacy/legacy.hpp"
#include "discover/legacy/patterns.hpp"

namespace tiravelon::legacy {
namespace {

using endpoints::Input;

TEST(LegacyPatterns, EveryFixedPatternCompiles) {
  for (std::string_view p : PATTERNS) EXPECT_TRUE(Regex::try_new(p)) << p;
}

std::string repeated(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(LegacyPatterns, NestedRepetitionOnHostileTextFindsNothing) {
  // Declarations the patterns read, then long runs of attribute lists that never end in one: the
  // engine's limits end those searches, and nothing is made of them.
  const std::string controller =
      "class HomeController : Controller { public void Ok() {}" + repeated("[a] ", 5000) + "public a b c d e(x) }";
  const std::string contract = "[ServiceContract] interface IOrders { [OperationContract] void Ok();[OperationContract]" +
                               repeated("[a] ", 5000) + "x y z ;( }";
  const std::string web =
      "class Inventory : WebService { [WebMethod] public void Ok() {} [WebMethod]" + repeated(" [a]", 5000) + " public a b ;( }";
  const std::vector<Input> inputs{
      {"Web/Web.csproj", "<Project></Project>"},
      {"Web/Routes.cs", R"(routes.MapRoute("Default", "{controller}/{action}");)"},
      {"Web/HomeController.cs", controller},
      {"Web/IOrders.cs", contract},
      {"Web/Orders.cs", "class Orders : IOrders {}"},
      {"Web/Orders.svc", R"(<%@ ServiceHost Service="Orders" %>)"},
      {"Web/Inventory.cs", web},
      {"Web/Inventory.asmx", R"(<%@ WebService Class="Inventory" %>)"},
  };
  std::vector<endpoints::Found> out;
  exposed(inputs, out);
  std::vector<std::string> labels;
  for (const endpoints::Found& f : out) labels.push_back(f.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"* /Home/Ok", "Orders.svc/Ok", "Inventory.asmx/Ok"}));
}

}  // namespace
}  // namespace tiravelon::legacy
