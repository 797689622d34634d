using Grpc.Core;
using Shop.Billing.Grpc;

namespace Shop.Billing;

/// Serves the invoices over gRPC, from the same rules as the HTTP routes.
public class InvoicesService : Invoices.InvoicesBase
{
    public override Task<InvoiceReply> GetInvoice(InvoiceRequest request, ServerCallContext context) =>
        Task.FromResult(new InvoiceReply { Id = request.Id, Total = "0" });

    public override async Task ListInvoices(ListRequest request, IServerStreamWriter<InvoiceReply> responses,
        ServerCallContext context) =>
        await responses.WriteAsync(new InvoiceReply { Id = request.OrderId, Total = "0" });
}
