namespace Shop.Billing.Core;

public static class Invoices
{
    public static decimal Total(decimal amount, TaxRate rate) => amount * (1 + rate.Value);
}
