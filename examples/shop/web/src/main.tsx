import { createRoot } from "react-dom/client";
import { formatTotal } from "@shop/ui/format";
import { OrderList } from "@/components/OrderList";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import { Checkout } from "@/pages/Checkout";
import { OrderPage } from "@/pages/OrderPage";

function App() {
  return (
    <BrowserRouter>
      <main>
        <h1>Orders (minimum {formatTotal(500)})</h1>
        <Routes>
          <Route path="/" element={<OrderList />} />
          <Route path="/orders/:id" element={<OrderPage />} />
          <Route path="/checkout" element={<Checkout />} />
        </Routes>
      </main>
    </BrowserRouter>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
