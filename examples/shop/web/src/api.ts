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
