using Microsoft.EntityFrameworkCore;

namespace Shop.Billing;

/// Keeps the invoices of paid orders in the billing database.
public class InvoiceStore(BillingContext db)
{
    public Task<InvoiceRecord?> Find(string id) => db.Invoices.FirstOrDefaultAsync(i => i.Id == id);

    public async Task Issue(InvoiceRecord invoice)
    {
        db.Invoices.Add(invoice);
        await db.SaveChangesAsync();
    }
}
