export interface Order {
  id: string;
  total: number;
}

export async function listOrders(): Promise<Order[]> {
  const res = await fetch("/api/orders");
  return res.json();
}

// The orders of a basket, one request after another.
export async function loadOrders(ids: string[]): Promise<Order[]> {
  const orders: Order[] = [];
  for (const id of ids) {
    const res = await fetch(`/api/orders/${encodeURIComponent(id)}`);
    orders.push(await res.json());
  }
  return orders;
}
