// Prints an invoice receipt in the browser; left over from the first billing screens.
export function printReceipt(invoice) {
  const lines = [`Invoice ${invoice.id}`, `Total: ${invoice.total.toFixed(2)}`];
  window.print(lines.join("\n"));
}
