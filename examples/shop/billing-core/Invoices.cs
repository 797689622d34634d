namespace Shop.Billing.Core;

public static class Invoices
{
    public static decimal Total(decimal amount, decimal taxRate) => amount * (1 + taxRate);
}
