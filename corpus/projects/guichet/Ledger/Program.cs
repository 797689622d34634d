using Guichet.Ledger.Accounts;
using Guichet.Ledger.Reports;

var book = new AccountBook();
book.Post(new Posting("FR76-0001", 120m));
new DailyReport(book).Print(DateOnly.FromDateTime(DateTime.Today));
