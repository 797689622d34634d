import { getJson, postJson } from "@/http";

export interface Order {
  id: string;
  total: number;
}

export function listOrders(): Promise<Order[]> {
  return getJson<Order[]>("/orders");
}

export function getOrder(id: string): Promise<Order> {
  return getJson<Order>(`/orders/${id}`);
}

export function createOrder(order: Omit<Order, "id">): Promise<Order> {
  return postJson<Order>("/orders", order);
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

export async function totalsOf(ids: string[], total: (id: string) => Promise<number>): Promise<number[]> {
  const out: number[] = [];
  for (const id of ids) out.push(await total(id));
  return out;
}
