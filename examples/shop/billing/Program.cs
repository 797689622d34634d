var builder = WebApplication.CreateBuilder(args);
var app = builder.Build();

app.MapPost("/invoices", (Invoice invoice) => Results.Created($"/invoices/{invoice.Id}", invoice));
app.MapGet("/invoices/{id}", (string id) => Results.Ok(new Invoice(id, 0)));

app.Run();

record Invoice(string Id, decimal Total);
