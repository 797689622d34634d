import os

import redis

from worker.payments import refunds

from .events import watch_created
from .jobs import ship
from .status import serve_status


def main() -> None:
    serve_status()
    watch_created()
    queue = redis.Redis.from_url(os.environ.get("REDIS_URL", "redis://redis:6379/0"))
    while True:
        channel, order_id = queue.blpop(["orders:paid", "orders:refund"])
        if channel == b"orders:refund":
            refunds.refund(order_id.decode(), 0)
        else:
            ship(order_id.decode())


if __name__ == "__main__":
    main()
