import requests

from .invoices import invoice_total

API = "http://api:8080"


def ship(order_id: str) -> None:
    order = requests.get(f"{API}/orders/{order_id}", timeout=5).json()
    print("shipping", order["id"], "invoiced", invoice_total(order_id))


async def notify(order_id: str) -> None:
    requests.post(f"{API}/orders/{order_id}/shipped", timeout=5)


def ship_all(order_ids: list[str]) -> None:
    for order_id in order_ids:
        try:
            ship(order_id)
        except requests.RequestException:
            pass
