// The former order table, kept while the new screen settles; nothing imports it any more.
export function legacyTable(rows: string[]): string {
  return rows.map((r) => `<tr><td>${r}</td></tr>`).join("");
}
