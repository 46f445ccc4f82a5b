#!/usr/bin/env python3
# Supports: tests/obs/obs_program_test.cpp.
"""One request to a running OBS Studio through its own websocket server
(obs-websocket 5, no authentication), as a remote-control tool sends it.

Usage: obs_websocket_request.py --port PORT [--wait SECONDS] REQUEST [JSON]
                                [--image FILE]

Connects to ws://127.0.0.1:PORT, trying again while OBS is still starting
(connection refused) for up to --wait seconds (60 unless given), identifies
(RPC version 1), sends REQUEST with JSON as its request data and prints the
response's data as one line of JSON. With --image, the response's
"imageData" (a data URL, as GetSourceScreenshot answers) is decoded and
written to FILE instead of being printed. Exits 1, with OBS's status code and
comment, when the request fails; 2 when OBS cannot be reached.
"""

import argparse
import base64
import json
import os
import sys
import time

import websocket

OP_HELLO, OP_IDENTIFY, OP_IDENTIFIED, OP_REQUEST, OP_RESPONSE = 0, 1, 2, 6, 7
RPC_VERSION = 1
# A response OBS gives within this long once it answers at all; the screenshot
# of a large source on a software renderer takes the longest.
RESPONSE_SECONDS = 60


def connect(port, wait):
    deadline = time.monotonic() + wait
    while True:
        try:
            return websocket.create_connection(
                f"ws://127.0.0.1:{port}", timeout=RESPONSE_SECONDS)
        except (ConnectionRefusedError, ConnectionResetError,
                websocket.WebSocketException) as error:
            if time.monotonic() >= deadline:
                raise SystemExit(
                    f"no websocket server on port {port} after {wait} s: {error}"
                ) from None
            time.sleep(0.25)


def receive(socket, op):
    while True:
        message = json.loads(socket.recv())
        if message.get("op") == op:
            return message.get("d", {})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--wait", type=float, default=60.0)
    parser.add_argument("--image")
    parser.add_argument("request")
    parser.add_argument("data", nargs="?", default="{}")
    args = parser.parse_args()

    try:
        socket = connect(args.port, args.wait)
    except SystemExit as error:
        print(error, file=sys.stderr)
        return 2
    try:
        hello = receive(socket, OP_HELLO)
        if "authentication" in hello:
            print("the server asks for a password", file=sys.stderr)
            return 1
        socket.send(json.dumps({"op": OP_IDENTIFY, "d": {"rpcVersion": RPC_VERSION}}))
        receive(socket, OP_IDENTIFIED)
        socket.send(json.dumps({"op": OP_REQUEST,
                                "d": {"requestType": args.request, "requestId": "1",
                                      "requestData": json.loads(args.data)}}))
        response = receive(socket, OP_RESPONSE)
    finally:
        socket.close()

    status = response.get("requestStatus", {})
    if not status.get("result"):
        print(f"{args.request} failed: code {status.get('code')}: {status.get('comment', '')}",
              file=sys.stderr)
        return 1
    data = response.get("responseData", {})
    if args.image:
        header, _, encoded = data.get("imageData", "").partition(",")
        if not header.endswith(";base64") or not encoded:
            print(f"{args.request} gave no image: {header!r}", file=sys.stderr)
            return 1
        partial = args.image + ".part"
        with open(partial, "wb") as out:
            out.write(base64.b64decode(encoded))
        os.replace(partial, args.image)
    else:
        print(json.dumps(data, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
