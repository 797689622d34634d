from . import rules
from ..jobs import ship


def refund(order_id: str, age_days: int) -> bool:
    if not rules.refundable(age_days):
        return False
    ship(order_id)
    return True
