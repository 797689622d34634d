export interface Order {
  id: string;
  total: number;
}

export async function listOrders(): Promise<Order[]> {
  const res = await fetch("/api/orders");
  return res.json();
}

export async function totalsOf(ids: string[], total: (id: string) => Promise<number>): Promise<number[]> {
  const out: number[] = [];
  for (const id of ids) out.push(await total(id));
  return out;
}
