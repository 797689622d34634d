import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { listOrders, Order } from "./api";

function App() {
  const [orders, setOrders] = useState<Order[]>([]);
  useEffect(() => {
    listOrders().then(setOrders);
  }, []);
  return (
    <ul>
      {orders.map((o) => (
        <li key={o.id}>{o.total}</li>
      ))}
    </ul>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
