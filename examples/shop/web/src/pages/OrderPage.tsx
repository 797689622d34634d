import { useEffect, useState } from "react";
import { useParams } from "react-router-dom";
import { formatTotal } from "@shop/ui/format";
import { getOrder, type Order } from "@/api";

export function OrderPage() {
  const { id = "" } = useParams();
  const [order, setOrder] = useState<Order | null>(null);
  useEffect(() => {
    getOrder(id).then(setOrder);
  }, [id]);
  if (!order) return <p>Loading…</p>;
  return (
    <p>
      Order {order.id}: {formatTotal(order.total)}
    </p>
  );
}
