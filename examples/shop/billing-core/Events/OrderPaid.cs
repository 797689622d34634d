namespace Shop.Billing.Core.Events;

/// Billing has taken the payment of an order.
public record OrderPaid(string OrderId, decimal Amount) : IntegrationEvent;
