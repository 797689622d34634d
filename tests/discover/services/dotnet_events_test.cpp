// Integration events found in C# text: which declared types are events, which units publish and
// consume them, and the pairing of publishers with the other consumers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/services/dotnet.hpp"

namespace tiravelon::services {
namespace {

UnitInfo unit(std::string repo_name, std::string dir, uint64_t repo) {
  return UnitInfo{.dir = dir, .id = "unit:" + repo_name + ":" + dir, .projects = {}, .repo = repo, .dockerfile = false};
}

Ctx run(const std::vector<Source>& sources, const std::vector<UnitInfo>& units) {
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  events(ctx);
  return ctx;
}

std::vector<std::string> topic_names(const Ctx& ctx) {
  std::vector<std::string> out;
  for (const Node& n : ctx.nodes) out.push_back(n.name);
  return out;
}

// kind from to rule, then each evidence as source@line:column
std::vector<std::string> summary(const Ctx& ctx) {
  std::vector<std::string> out;
  for (const Link& l : ctx.links) {
    EXPECT_EQ(l.confidence, Confidence::haute);
    std::string s = std::string(name_of(l.kind)) + " " + l.from + " " + l.to + " " + std::string(l.rule);
    for (const Place& p : l.evidence) {
      s += " " + std::to_string(p.source) + "@" + std::to_string(p.line) + ":" + std::to_string(p.column);
    }
    if (l.kind == EdgeType::calls_async) s += " via=" + l.attrs.at("via").get<std::string>();
    else EXPECT_TRUE(l.attrs.empty());
    out.push_back(s);
  }
  return out;
}

TEST(IntegrationEvents, WhichDeclaredTypesAreEvents) {
  std::string chain = "class C0 : IntegrationEvent {}\n";
  for (int i = 1; i <= 8; ++i) chain += "class C" + std::to_string(i) + " : C" + std::to_string(i - 1) + " {}\n";
  std::vector<Source> sources = {
      {"r", "lib/Events.cs",
       "public record Positional(string Id) : IntegrationEvent;\n"
       "public class Generic : BaseIntegrationEvent<int> { }\n"
       "public class Derived : Positional { }\n"
       "public class Mixed : IHandler, IntegrationEvent { }\n"
       "public class IntegrationEvent { }\n"
       "public class Marked : IIntegrationEvent { }\n"
       "public class Twice : IntegrationEvent { }\n"
       "// class Commented : IntegrationEvent { }\n"
       "public class Subclass : Derived { }\n"
       "public class Loop : Loop { }\n"
       "xclass Glued : IntegrationEvent { }\n"
       "class\n  Spaced : IntegrationEvent { }\n",
       0},
      {"r", "lib/Chain.cs", chain, 0},
      {"r", "lib/Again.cs", "public class Twice : Other { }\npublic class Marked : IntegrationEvent { }\n", 0},
      {"r", "svc/Handler.cs",
       "IConsumer<Positional> IConsumer<Generic> IConsumer<Derived> IConsumer<Mixed> IConsumer<IntegrationEvent>\n"
       "IConsumer<Marked> IConsumer<Twice> IConsumer<Commented> IConsumer<Subclass> IConsumer<Loop> IConsumer<Glued>\n"
       "IConsumer<Spaced> IConsumer<C7> IConsumer<C8>\n",
       0},
  };
  Ctx ctx = run(sources, {unit("r", "svc", 0)});
  // C7 needs eight look-ups, C8 a ninth; Twice keeps the base of its last declaration; the
  // keyword must stand on its own and be followed by a space.
  EXPECT_EQ(topic_names(ctx), (std::vector<std::string>{"C7", "Derived", "Generic", "Marked", "Positional", "Subclass"}));
  // Marked is declared first in lib/Events.cs: its topic belongs to that file's repository.
  EXPECT_EQ(ctx.nodes[3].id, "topic:r:Marked");
  EXPECT_EQ(ctx.nodes[3].parent, "repo:r");
  EXPECT_EQ(ctx.nodes[3].attrs, (Attrs{{"kind", "integration-event"}}));
}

TEST(IntegrationEvents, PublishersConsumersAndPairing) {
  std::vector<Source> sources = {
      {"shared", "contracts/OrderPaid.cs",
       "public record OrderPaid(string Id) : IntegrationEvent\n{\n  public static OrderPaid Make() => new OrderPaid(\"x\");\n}\n"
       "public record Refunded(string Id) : IntegrationEvent;\npublic record Quiet : IntegrationEvent;\n",
       0},
      {"orders", "billing/Pay.cs",
       "bus.Publish(new OrderPaid(id));\nbus.Publish(new OrderPaid(id2));\n"
       "var a = new List<Refunded>(); var b = new Events.Refunded(); var c = new  Refunded();\n",
       1},
      {"orders", "billing/Handler.cs", "class H : IIntegrationEventHandler<OrderPaid> { }\n", 1},
      {"orders", "billing/tests/PayTests.cs", "new Refunded(\"t\"); IConsumer<OrderPaid>\n", 1},
      {"orders", "mail/Subscribe.cs", "eventBus.AddSubscription<OrderPaid, H>();\nIConsumer<Refunded>\n", 1},
      {"orders", "outside/X.cs", "new OrderPaid(\"no owner\");\n", 1},
  };
  std::vector<UnitInfo> units = {unit("shared", "contracts", 0), unit("orders", "billing", 1), unit("orders", "mail", 1)};
  Ctx ctx = run(sources, units);
  EXPECT_EQ(topic_names(ctx), (std::vector<std::string>{"OrderPaid", "Refunded"}));
  EXPECT_EQ(ctx.nodes[0].id, "topic:shared:OrderPaid");
  EXPECT_EQ(ctx.nodes[0].parent, "repo:shared");
  const std::string T = "topic:shared:OrderPaid";
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{
                              // Made in its declaring file, in test files or outside any unit: no publication.
                              "publishes unit:orders:billing " + T + " dotnet.integration-event@1 1@1:17",
                              "publishes unit:orders:billing " + T + " dotnet.integration-event@1 1@2:17",
                              "consumes unit:orders:billing " + T + " dotnet.integration-event@1 2@1:36",
                              "consumes unit:orders:mail " + T + " dotnet.integration-event@1 4@1:26",
                              // No pairing of billing with itself; one per publication with mail.
                              "calls_async unit:orders:billing unit:orders:mail topic.pairing@1 1@1:17 4@1:26 via=" + T,
                              "calls_async unit:orders:billing unit:orders:mail topic.pairing@1 1@2:17 4@1:26 via=" + T,
                              // Only consumed: a topic and a consumer, nothing to pair.
                              "consumes unit:orders:mail topic:shared:Refunded dotnet.integration-event@1 4@2:11",
                          }));
}

TEST(IntegrationEvents, NoEventNoTopic) {
  std::vector<Source> sources = {{"r", "a/A.cs", "class A : B { } new A(); IConsumer<A>", 0},
                                 {"r", "a/E.cs", "record E : IntegrationEvent;", 0},
                                 {"r", "a/x.txt", "new E(); IConsumer<E>", 0}};
  Ctx ctx = run(sources, {unit("r", "a", 0)});
  EXPECT_TRUE(ctx.nodes.empty());
  EXPECT_TRUE(ctx.links.empty());
}

TEST(IntegrationEvents, HeadersWithoutAnEndOfTheirOwn) {
  // Thousands of headers with neither ';' nor '{' before the end of the text, with and without a
  // base list, ahead of the declarations that count.
  std::string many;
  for (int i = 0; i < 8'000; ++i) many += "class X : a.b.c\nrecord Y\n";
  // A's header runs on to the '{' and takes the colon of B's; C has its own.
  const std::string declarations = many + "class A\nclass B : IntegrationEvent\nclass C : D {}\nrecord P : B;\n" + many;
  std::vector<Source> sources = {
      {"r", "lib/Events.cs", declarations, 0},
      {"r", "svc/H.cs", "IConsumer<A> IConsumer<B> IConsumer<C> IConsumer<P> IConsumer<X> IConsumer<Y>\n", 0},
  };
  Ctx ctx = run(sources, {unit("r", "svc", 0)});
  EXPECT_EQ(topic_names(ctx), (std::vector<std::string>{"A", "B", "P"}));
}

}  // namespace
}  // namespace tiravelon::services
