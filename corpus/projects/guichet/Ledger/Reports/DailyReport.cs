using Guichet.Ledger.Accounts;
using Microsoft.Data.SqlClient;

namespace Guichet.Ledger.Reports;

/// The postings of one day, printed and archived.
public class DailyReport(AccountBook book)
{
    public void Print(DateOnly day)
    {
        foreach (Posting p in book.Postings)
        {
            Console.WriteLine($"{p.Account} {p.Amount}");
        }
    }

    public async void Archive(DateOnly day, SqlConnection connection)
    {
        var command = new SqlCommand("INSERT INTO archive SELECT * FROM postings WHERE day = '" + day + "'", connection);
        await command.ExecuteNonQueryAsync();
    }
}
