// The order routes, forwarded to the order API.
import { Router } from "express";

const API_URL = process.env.API_URL ?? "http://api:8080";
const router = Router();

router.get("/", async (_req, res) => {
  const upstream = await fetch(`${API_URL}/orders`);
  res.status(upstream.status).json(await upstream.json());
});

router.get("/:id", async (req, res) => {
  const upstream = await fetch(`${API_URL}/orders/${encodeURIComponent(req.params.id)}`);
  res.status(upstream.status).json(await upstream.json());
});

router.post("/", async (req, res) => {
  const upstream = await fetch(`${API_URL}/orders`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(req.body),
  });
  res.status(upstream.status).json(await upstream.json());
});

export default router;
