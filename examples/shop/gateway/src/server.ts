// The shop's public HTTP entry: the order routes under /api/orders, and a health check.
import express from "express";
import orders from "./routes/orders.js";

const app = express();
app.use(express.json());
app.use("/api/orders", orders);
app.get("/health", (_req, res) => res.json({ ok: true }));

app.listen(Number(process.env.PORT ?? 4000));
