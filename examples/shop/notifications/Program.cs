using Shop.Notifications;

var builder = Host.CreateApplicationBuilder(args);
builder.Services.AddSingleton<OrderPaidHandler>();
builder.Build().Run();
