namespace Shop.Billing.Core;

public record TaxRate(decimal Value)
{
    public static TaxRate Standard { get; } = new(0.2m);
}
