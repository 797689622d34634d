import os

import redis

from .jobs import ship


def main() -> None:
    queue = redis.Redis.from_url(os.environ.get("REDIS_URL", "redis://redis:6379/0"))
    while True:
        _, order_id = queue.blpop("orders:paid")
        ship(order_id.decode())


if __name__ == "__main__":
    main()
