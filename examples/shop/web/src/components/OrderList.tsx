import { useEffect, useState } from "react";
import { OrderRow } from "@shop/ui";
import { listOrders, type Order } from "@/api";

export function OrderList() {
  const [orders, setOrders] = useState<Order[]>([]);
  useEffect(() => {
    listOrders().then(setOrders);
  }, []);
  return (
    <ul>
      {orders.map((o) => (
        <OrderRow key={o.id} id={o.id} total={o.total} />
      ))}
    </ul>
  );
}
