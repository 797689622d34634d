import requests

from .invoices import invoice_total

API = "http://api:8080"


def ship(order_id: str) -> None:
    order = requests.get(f"{API}/orders/{order_id}", timeout=5).json()
    print("shipping", order["id"], "invoiced", invoice_total(order_id))
