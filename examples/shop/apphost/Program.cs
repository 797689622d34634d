// Runs the .NET part of the shop on a developer's machine: billing with its database, and the
// notifications service that tells customers when their order is paid.
var builder = DistributedApplication.CreateBuilder(args);

var postgres = builder.AddPostgres("postgres");
var billingDb = postgres.AddDatabase("billing-db");
var rabbitmq = builder.AddRabbitMQ("rabbitmq");

var billing = builder.AddProject<Projects.Billing>("billing")
    .WithReference(billingDb)
    .WithReference(rabbitmq);

builder.AddProject<Projects.Notifications>("notifications")
    .WithReference(rabbitmq)
    .WithReference(billing);

builder.Build().Run();
