REFUND_WINDOW_DAYS = 14


def refundable(age_days: int) -> bool:
    return age_days <= REFUND_WINDOW_DAYS
