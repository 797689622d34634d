// Calls through generated gRPC stubs: stub forms per language and their resolution to one proto
// service and its rpcs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "discover/clients/clients.hpp"

namespace tiravelon::clients {
namespace {

using endpoints::Family;

const endpoints::ProtoMap PROTOS = {
    {"Invoices", {{"shop.billing.Invoices", {"GetInvoice", "ListInvoices"}}}},
    {"Twice", {{"a.Twice", {"Run"}}, {"b.Twice", {"Run"}}}},
};

// "label @name" per call, name being the text at the call's offset up to the next '('.
std::vector<std::string> calls(Family family, const std::string& text, const endpoints::ProtoMap& protos = PROTOS) {
  std::vector<std::string> out;
  for (const GrpcCall& c : grpc_calls(text, family, protos)) {
    std::string_view rest = std::string_view(text).substr(c.offset);
    out.push_back(fmt::format("{} @{}", c.label, rest.substr(0, rest.find('('))));
  }
  return out;
}

using Want = std::vector<std::string>;

TEST(GrpcCalls, CSharpConstructedClient) {
  EXPECT_EQ(calls(Family::csharp,
                  "var client = new Shop.Invoices.InvoicesClient(channel);\n"
                  "var r = await client.GetInvoiceAsync(req);\nclient.Dispose();"),
            Want{"shop.billing.Invoices/GetInvoice @GetInvoiceAsync"});
  EXPECT_EQ(calls(Family::csharp, "var c = new Invoices.OrdersClient(ch);\nc.GetInvoice(r);"), Want{});
}

TEST(GrpcCalls, CSharpFieldAndAssignmentCountOnce) {
  EXPECT_EQ(calls(Family::csharp,
                  "Invoices.InvoicesClient _c;\n_c = new Invoices.InvoicesClient(ch);\n_c.ListInvoices(r);"),
            Want{"shop.billing.Invoices/ListInvoices @ListInvoices"});
}

TEST(GrpcCalls, CSharpAlias) {
  EXPECT_EQ(calls(Family::csharp, "using Inv = Invoices.InvoicesClient;\nclass A { Inv inv; void F() { inv.GetInvoice(r); } }"),
            Want{"shop.billing.Invoices/GetInvoice @GetInvoice"});
}

TEST(GrpcCalls, GoPythonJava) {
  // A factory used directly needs no variable.
  EXPECT_EQ(calls(Family::go, "r, err := pb.NewInvoicesClient(conn).GetInvoice(ctx, req)"),
            Want{"shop.billing.Invoices/GetInvoice @GetInvoice"});
  // A call through the variable before the stub is made counts too.
  EXPECT_EQ(calls(Family::python, "def f():\n    stub.GetInvoice(r)\nstub = invoices_pb2_grpc.InvoicesStub(ch)\n"),
            Want{"shop.billing.Invoices/GetInvoice @GetInvoice"});
  // ASCII case is ignored between the method and the rpc.
  EXPECT_EQ(calls(Family::java, "var stub = InvoicesGrpc.newBlockingStub(ch);\nstub.listInvoices(r);"),
            Want{"shop.billing.Invoices/ListInvoices @listInvoices"});
}

TEST(GrpcCalls, UnknownOrAmbiguousServicesAndOtherMethods) {
  EXPECT_EQ(calls(Family::python, "s = OrdersStub(ch)\ns.Place(r)"), Want{});
  EXPECT_EQ(calls(Family::python, "s = TwiceStub(ch)\ns.Run(r)"), Want{});
  EXPECT_EQ(calls(Family::python, "s = InvoicesStub(ch)\ns.GetInvoice(r)", {}), Want{});
  EXPECT_EQ(calls(Family::csharp, "var c = new Invoices.InvoicesClient(ch);\nc.Async();\nc.ShutdownAsync();"), Want{});
  EXPECT_EQ(calls(Family::javascript, "const s = new InvoicesClient(addr); s.getInvoice(r);"), Want{});
}

}  // namespace
}  // namespace tiravelon::clients
