using Shop.Billing.Core;
using Xunit;

namespace Shop.Billing.Core.Tests;

public class InvoicesTests
{
    [Fact]
    public void TotalAddsTheStandardTax() => Assert.Equal(120m, Invoices.Total(100m, TaxRate.Standard));
}
