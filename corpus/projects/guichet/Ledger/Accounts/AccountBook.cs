using Microsoft.Data.SqlClient;

namespace Guichet.Ledger.Accounts;

/// The accounts of the counter and their postings.
public class AccountBook
{
    private readonly List<Posting> _postings = new();

    public IReadOnlyList<Posting> Postings => _postings;

    public void Post(Posting posting)
    {
        _postings.Add(posting);
        SaveAsync(posting).Wait();
    }

    private async Task SaveAsync(Posting posting)
    {
        try
        {
            await using var connection = new SqlConnection("Server=ledger-db;Database=Ledger");
            await connection.OpenAsync();
        }
        catch (SqlException)
        {
        }
    }
}
