"""The orders the API announces on RabbitMQ, each recorded as a shipment to prepare."""

import os
import threading

import pika

from .shipments import record_shipment


def _on_created(channel, method, properties, body: bytes) -> None:
    record_shipment(body.decode())


def watch_created() -> None:
    """Consumes the API's order announcements on a background thread."""

    def consume() -> None:
        params = pika.URLParameters(os.environ.get("RABBITMQ_URL", "amqp://rabbitmq:5672"))
        channel = pika.BlockingConnection(params).channel()
        channel.queue_declare(queue="orders.created")
        channel.basic_consume(queue="orders.created", on_message_callback=_on_created, auto_ack=True)
        channel.start_consuming()

    threading.Thread(target=consume, daemon=True).start()
