using Shop.Billing;
using Shop.Billing.Core;

var builder = WebApplication.CreateBuilder(args);
builder.Services.AddGrpc();
builder.Services.AddControllers();
var app = builder.Build();
app.MapGrpcService<InvoicesService>();
app.MapControllers();
app.MapPost("/invoices", (Invoice invoice) => Results.Created($"/invoices/{invoice.Id}", invoice));
app.MapGet("/invoices/{id}", (string id) => Results.Ok(new Invoice(id, 0)));
app.MapGet("/invoices/{id}/total", (string id, decimal amount) =>
    Results.Ok(Invoices.Total(amount, TaxRate.Standard)));

app.Run();

record Invoice(string Id, decimal Total);
