import { createRoot } from "react-dom/client";
import { formatTotal } from "@shop/ui/format";
import { OrderList } from "@/components/OrderList";

function App() {
  return (
    <main>
      <h1>Orders (minimum {formatTotal(500)})</h1>
      <OrderList />
    </main>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
