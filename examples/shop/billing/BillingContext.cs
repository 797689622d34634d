using Microsoft.EntityFrameworkCore;

namespace Shop.Billing;

/// The billing database: the invoices issued for paid orders.
public class BillingContext(DbContextOptions<BillingContext> options) : DbContext(options)
{
    public DbSet<InvoiceRecord> Invoices { get; set; }
}

public record InvoiceRecord(string Id, string OrderId, decimal Total);
