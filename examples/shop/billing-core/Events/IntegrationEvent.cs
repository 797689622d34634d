namespace Shop.Billing.Core.Events;

/// A fact one service tells the others through the message bus.
public abstract record IntegrationEvent
{
    public Guid Id { get; init; } = Guid.NewGuid();
    public DateTime CreatedAt { get; init; } = DateTime.UtcNow;
}

public interface IEventBus
{
    Task Publish(IntegrationEvent e);
}

public interface IIntegrationEventHandler<in TEvent> where TEvent : IntegrationEvent
{
    Task Handle(TEvent e);
}
