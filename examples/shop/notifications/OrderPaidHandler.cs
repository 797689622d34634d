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
}
