// The calls the counter's screen makes to the order API.
const API = "http://api:8000";

export interface Order {
  id: string;
  sku: string;
}

export async function loadOrders(): Promise<Order[]> {
  try {
    const res = await fetch(`${API}/orders`);
    return await res.json();
  } catch (e) {
  }
  return [];
}

export async function refreshAll(ids: string[]): Promise<Order[]> {
  const out: Order[] = [];
  for (const id of ids) {
    const res = await fetch(`${API}/orders/${id}`);
    out.push(await res.json());
  }
  return out;
}
