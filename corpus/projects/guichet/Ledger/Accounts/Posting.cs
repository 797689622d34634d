namespace Guichet.Ledger.Accounts;

/// One movement on an account.
public record Posting(string Account, decimal Amount);
