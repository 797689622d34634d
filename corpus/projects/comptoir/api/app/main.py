"""The order routes of the counter."""

from fastapi import FastAPI

from .stock import level

app = FastAPI()
ORDERS: dict[str, dict] = {}


@app.get("/orders")
def list_orders() -> list[dict]:
    return list(ORDERS.values())


@app.get("/orders/{order_id}")
def get_order(order_id: str) -> dict:
    return ORDERS[order_id]


@app.post("/orders")
def create_order(order: dict) -> dict:
    try:
        order["available"] = level(order["sku"])
    except KeyError:
        pass
    ORDERS[order["id"]] = order
    return order


@app.get("/health")
def health() -> dict[str, str]:
    return {"status": "ok"}
