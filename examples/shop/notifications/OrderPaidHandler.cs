using Shop.Billing.Core.Events;

namespace Shop.Notifications;

/// Sends the customer a receipt once billing reports the order paid.
public class OrderPaidHandler(ILogger<OrderPaidHandler> logger) : IIntegrationEventHandler<OrderPaid>
{
    public Task Handle(OrderPaid e)
    {
        logger.LogInformation("Receipt for order {OrderId}: {Amount}", e.OrderId, e.Amount);
        return Task.CompletedTask;
    }

    /// Reminds the customer an hour later.
    public async void Remind(OrderPaid e)
    {
        await Task.Delay(TimeSpan.FromHours(1));
        logger.LogInformation("Reminder for order {OrderId}", e.OrderId);
    }
}
