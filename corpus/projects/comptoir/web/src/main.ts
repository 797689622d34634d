import { render } from "preact";
import { loadOrders, refreshAll } from "./api";

// The counter's screen: the orders of the day, refreshed on demand.
export async function start(root: HTMLElement): Promise<void> {
  const orders = await loadOrders();
  render(`${orders.length} commandes`, root);
  root.onclick = () => refreshAll(orders.map((o) => o.id));
}
