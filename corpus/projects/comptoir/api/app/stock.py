"""Stock levels, read from the stock service over gRPC."""

import os

import grpc

# Generated from stock/Protos/stock.proto by grpc_tools.protoc.
from . import stock_pb2, stock_pb2_grpc

STOCK = os.environ.get("STOCK_GRPC", "stock:8080")


def level(sku: str) -> int:
    with grpc.insecure_channel(STOCK) as channel:
        stub = stock_pb2_grpc.StockStub(channel)
        return stub.GetLevel(stock_pb2.LevelRequest(sku=sku), timeout=5).units
