using Shop.Billing.Core.Events;

namespace Shop.Billing;

/// Records a payment and tells the other services that the order is paid.
public class Payments(IEventBus bus)
{
    public Task Settle(string orderId, decimal amount) => bus.Publish(new OrderPaid(orderId, amount));
}
