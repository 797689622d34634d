"""Invoice totals, read from billing's gRPC service."""

import os

import grpc

# Generated from billing/Protos/invoices.proto by grpc_tools.protoc.
from . import invoices_pb2, invoices_pb2_grpc

BILLING = os.environ.get("BILLING_GRPC", "billing:8080")


def invoice_total(order_id: str) -> str:
    with grpc.insecure_channel(BILLING) as channel:
        stub = invoices_pb2_grpc.InvoicesStub(channel)
        reply = stub.GetInvoice(invoices_pb2.InvoiceRequest(id=order_id), timeout=5)
        return reply.total
