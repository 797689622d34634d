"""The worker's health and queue endpoints, served beside the job loop."""

import threading

import uvicorn
from fastapi import FastAPI

app = FastAPI()


@app.get("/health")
def health() -> dict[str, str]:
    return {"status": "ok"}


@app.get("/queues/{name}")
def queue(name: str) -> dict[str, str]:
    return {"queue": name}


def serve_status(port: int = 8000) -> None:
    """Starts the status server on a background thread."""
    threading.Thread(
        target=uvicorn.run, args=(app,), kwargs={"host": "0.0.0.0", "port": port}, daemon=True
    ).start()
