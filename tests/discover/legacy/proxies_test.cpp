// SOAP calls through WCF client proxies whose endpoint the project configures.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {
namespace {

using endpoints::Input;

constexpr std::string_view OLD = "<Project ToolsVersion=\"15.0\"></Project>";
constexpr std::string_view SDK = "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>";

constexpr std::string_view REFERENCE = R"(namespace Client.ServiceReference1 {
    [System.ServiceModel.ServiceContractAttribute(ConfigurationName="ServiceReference1.IOrderService")]
    public interface IOrderService {
        [System.ServiceModel.OperationContractAttribute(Action="http://x/GetOrder")]
        string GetOrder(int id);

        [System.ServiceModel.OperationContractAttribute(Action="http://x/GetOrder")]
        System.Threading.Tasks.Task<string> GetOrderAsync(int id);
    }

    public partial class OrderServiceClient : System.ServiceModel.ClientBase<ServiceReference1.IOrderService>, ServiceReference1.IOrderService {
        public string GetOrder(int id) { return base.Channel.GetOrder(id); }
    }
})";

std::string config(std::string_view address, std::string_view contract = "ServiceReference1.IOrderService") {
  return fmt::format(R"(<configuration><system.serviceModel><client>
  <endpoint address="{}" binding="basicHttpBinding" contract="{}" />
</client></system.serviceModel></configuration>)",
                     address, contract);
}

// "file:label @name" per call, the name read at the call's offset.
std::vector<std::string> calls_in(const std::vector<Input>& inputs) {
  std::vector<std::string> out;
  for (const ProxyCall& c : client_calls(inputs)) {
    std::string_view text = inputs[c.file].text.substr(c.offset);
    size_t len = 0;
    while (len < text.size() && (std::isalnum(static_cast<unsigned char>(text[len])) || text[len] == '_')) ++len;
    out.push_back(fmt::format("{}:{} @{}", c.file, c.label, text.substr(0, len)));
  }
  return out;
}

TEST(LegacyProxies, CallsThroughProxiesAndContractVariables) {
  const std::string app = config("http://shop.example/OrderService.svc");
  const std::string_view program = R"(
class Program {
    private IOrderService _svc;
    static void Main() {
        var client = new OrderServiceClient();
        client.GetOrder(1);
        client . GetOrderAsync (1);
        client.Close();
        _svc.GetOrder(2);
        other.GetOrder(3);
    }
})";
  const std::vector<Input> inputs{
      {"Client/Client.csproj", OLD}, {"Client/Reference.cs", REFERENCE}, {"Client/app.config", app},
      {"Client/Program.cs", program},
  };
  EXPECT_EQ(calls_in(inputs), (std::vector<std::string>{
                                  "3:OrderService.svc/GetOrder @GetOrder",
                                  "3:OrderService.svc/GetOrder @GetOrderAsync",
                                  "3:OrderService.svc/GetOrder @GetOrder",
                              }));
}

TEST(LegacyProxies, ConfiguredEndpoints) {
  const std::string_view program = "class P { void M(OrderServiceClient c) { c.GetOrder(1); } }";
  auto with = [&](std::vector<Input> extra) {
    std::vector<Input> inputs{{"Client/Client.csproj", OLD}, {"Client/Reference.cs", REFERENCE}, {"Client/P.cs", program}};
    inputs.insert(inputs.end(), extra.begin(), extra.end());
    std::vector<std::string> labels;
    for (const ProxyCall& c : client_calls(inputs)) labels.push_back(c.label);
    return labels;
  };
  const std::string wsdl = config("http://h/OrderService.svc?wsdl#x"), folder = config("http://h/Service1/"),
                    first = config("http://h/First.svc"), second = config("http://h/Second.svc/"),
                    empty = config(""), other = config("http://h/O.svc", "IOther"),
                    secret = config("https://user:s3cret@h/Secure.svc"), host = config("net.tcp://user:s3cret@orders.example.com"),
                    no_contract = R"(<endpoint address="http://h/X.svc" />)",
                    commented = "<!-- " + config("http://h/Commented.svc") + " -->";
  const std::pair<std::vector<Input>, std::vector<std::string>> cases[] = {
      {{{"Client/App.Config", wsdl}}, {"OrderService.svc/GetOrder"}},
      {{{"Client/app.config", folder}}, {}},
      // The later configuration file of the project decides.
      {{{"Client/app.config", first}, {"Client/sub/web.config", second}}, {"Second.svc/GetOrder"}},
      {{{"Client/web.config", empty}}, {}},
      {{{"Client/web.config", other}}, {}},
      {{{"Client/web.config", no_contract}}, {}},
      {{{"Client/web.config", commented}}, {}},
      {{{"Client/settings.config", first}}, {}},
      // Configuration outside every project counts for none.
      {{{"elsewhere/app.config", first}}, {}},
      // Only the service file is kept of an address: never a user name or password.
      {{{"Client/app.config", secret}}, {"Secure.svc/GetOrder"}},
      {{{"Client/app.config", host}}, {"orders.example.com/GetOrder"}},
  };
  for (const auto& [extra, want] : cases) EXPECT_EQ(with(extra), want) << extra.front().text;
}

TEST(LegacyProxies, WhichSourcesAndProjectsTakePart) {
  const std::string app = config("http://h/OrderService.svc");
  const std::string_view program = "class P { void M() { var c = new OrderServiceClient(); c.GetOrder(1); } }";
  const std::vector<std::string> one{"3:OrderService.svc/GetOrder @GetOrder"};
  const std::pair<std::vector<Input>, std::vector<std::string>> cases[] = {
      {{{"Client/Client.csproj", OLD}, {"Client/Reference.cs", REFERENCE}, {"Client/app.config", app}, {"Client/P.cs", program}},
       one},
      // Any project takes part once one legacy project exists; none do without.
      {{{"Client/Client.csproj", SDK}, {"Client/Reference.cs", REFERENCE}, {"Client/app.config", app}, {"Client/P.cs", program},
        {"Old/Old.csproj", OLD}},
       one},
      {{{"Client/Client.csproj", SDK}, {"Client/Reference.cs", REFERENCE}, {"Client/app.config", app}, {"Client/P.cs", program}},
       {}},
      {{{"Client/Client.csproj", OLD}, {"Client/Reference.cs", REFERENCE}, {"Client/app.config", app},
        {"Client/Tests/P.cs", program}, {"Client/Proxy.CS", program}, {"Client/Client.Tests/P.cs", program}},
       {}},
      // A contract declared only in another project gives the endpoint no operations.
      {{{"Client/Client.csproj", OLD}, {"Shared/Shared.csproj", OLD}, {"Shared/Reference.cs", REFERENCE},
        {"Client/app.config", app}, {"Client/P.cs", program}},
       {}},
  };
  for (const auto& [inputs, want] : cases) EXPECT_EQ(calls_in(inputs), want) << inputs[0].text << inputs.size();
}

TEST(LegacyProxies, OneCallReachedByTwoEndpoints) {
  // Two contracts of the same service file, both with GetOrder; the call is listed once.
  const std::string_view reference = R"(
[ServiceContract] public interface IA { string GetOrder(int id); }
[ServiceContract] public interface IB { string GetOrder(int id); }
public class Both : ClientBase<IA> { }
public class BothToo : ClientBase<IB> { }
class P { void M() { Both c = new Both(); BothToo c = new BothToo(); c.GetOrder(1); } })";
  const std::string app = R"(<endpoint address="http://h/S.svc" contract="IA" /><endpoint address="http://h/S.svc" contract="IB" />)";
  const std::vector<Input> inputs{{"C/C.csproj", OLD}, {"C/R.cs", reference}, {"C/app.config", app}};
  EXPECT_EQ(calls_in(inputs), std::vector<std::string>{"1:S.svc/GetOrder @GetOrder"});
}

}  // namespace
}  // namespace tiravelon::legacy
