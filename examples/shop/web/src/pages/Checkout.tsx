import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { createOrder } from "@/api";

export function Checkout() {
  const [total, setTotal] = useState(0);
  const navigate = useNavigate();
  const submit = async () => {
    const order = await createOrder({ total });
    navigate(`/orders/${order.id}`);
  };
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <input type="number" value={total} onChange={(e) => setTotal(Number(e.target.value))} />
      <button type="submit">Order</button>
    </form>
  );
}
