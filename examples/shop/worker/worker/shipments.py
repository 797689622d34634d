"""Shipments to prepare, written to the shop's PostgreSQL database with a DB-API cursor."""

import os

import psycopg2


def record_shipment(order_id: str) -> None:
    with psycopg2.connect(os.environ["DATABASE_URL"]) as conn:
        with conn.cursor() as cur:
            cur.execute("INSERT INTO shipments (order_id, status) VALUES (%s, 'pending')", (order_id,))
