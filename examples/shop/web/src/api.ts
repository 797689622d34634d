export interface Order {
  id: string;
  total: number;
}

export async function listOrders(): Promise<Order[]> {
  const res = await fetch("/api/orders");
  return res.json();
}
