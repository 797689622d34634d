using Shop.Billing.Core.Events;

namespace Shop.Billing;

/// Records a payment and tells the other services that the order is paid.
public class Payments(IEventBus bus)
{
    public Task Settle(string orderId, decimal amount) => bus.Publish(new OrderPaid(orderId, amount));

    /// Settles a batch of orders, one at a time.
    public void SettleAll(IEnumerable<(string Id, decimal Amount)> orders)
    {
        foreach (var (id, amount) in orders)
        {
            Task settled = Settle(id, amount);
            settled.Wait();
        }
    }
}
