import { useEffect, useState } from "react";
import { OrderRow } from "@shop/ui";
import { listOrders, type Order } from "@/api";

// The feeds the order list polls, kept as classes that hold the address of their requests in a
// field. This one's address never changes: every poll reads the order list.
class OrderFeed {
  private readonly url = "/api/orders";

  latest(): Promise<Response> {
    return fetch(this.url);
  }
}

// This one's address comes with the settings that billing sends once the page has loaded: known
// only at run time, so the map cannot say which route its polls reach, and shows none.
class ReceiptFeed {
  private url = "";

  constructor(settings: EventTarget) {
    settings.addEventListener("billing", (e) => {
      this.url = `${(e as CustomEvent<string>).detail}/api/receipts`;
    });
  }

  latest(): Promise<Response> {
    return fetch(this.url);
  }
}

const orderFeed = new OrderFeed();
const receiptFeed = new ReceiptFeed(window);

export function OrderList() {
  const [orders, setOrders] = useState<Order[]>([]);
  useEffect(() => {
    listOrders().then(setOrders);
    const poll = setInterval(() => {
      orderFeed.latest();
      receiptFeed.latest();
    }, 30000);
    return () => clearInterval(poll);
  }, []);
  return (
    <ul>
      {orders.map((o) => (
        <OrderRow key={o.id} id={o.id} total={o.total} />
      ))}
    </ul>
  );
}
