#!/usr/bin/env python3
"""The cost of a protection through POST /v1/anonymize against the engine's
own time for the same file: the engine library is called in this process
(mvt_process, as the service calls it), then the same bytes go through the
route of a running service. Reports the medians and their ratio.

    bench/protect_route_cost.py --engine build/engine/libmorvantel-engine-avx2.so \
        --port 8444 --cacert PATH [--file PATH] [--rounds 7]
"""
import argparse
import ctypes
import http.client
import json
import os
import ssl
import statistics
import time


class Buffer(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_uint64)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--port", type=int, default=8444)
    parser.add_argument("--cacert", required=True)
    parser.add_argument("--file")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    if args.file:
        body = open(args.file, "rb").read()
    else:
        line = b"Claire Dubois, claire.dubois@example.org, +33 1 42 68 53 00, 14 March 2025, lorem ipsum dolor.\n"
        body = (line * (1048576 // len(line) + 1))[:1048576]

    engine = ctypes.CDLL(args.engine)
    engine.mvt_create.restype = ctypes.c_void_p
    engine.mvt_create.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_char_p, ctypes.POINTER(Buffer)]
    engine.mvt_process.restype = ctypes.c_int32
    engine.mvt_process.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_uint64,
                                   ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(Buffer),
                                   ctypes.POINTER(Buffer), ctypes.POINTER(Buffer)]
    engine.mvt_free.argtypes = [ctypes.POINTER(Buffer)]
    key = os.urandom(32)
    handle = engine.mvt_create(key, 32, None, None)
    request = json.dumps({"operation": "anonymize", "name": "bench.txt", "tags": True}).encode()

    engine_times = []
    for _ in range(args.rounds):
        result, output, error = Buffer(), Buffer(), Buffer()
        started = time.perf_counter()
        ok = engine.mvt_process(handle, request, body, len(body), None, None, None,
                                ctypes.byref(result), ctypes.byref(output), ctypes.byref(error))
        engine_times.append(time.perf_counter() - started)
        for buffer in (result, output, error):
            engine.mvt_free(ctypes.byref(buffer))
        if not ok:
            raise SystemExit("the engine refused the file")

    context = ssl.create_default_context(cafile=args.cacert)
    route_times = []
    for _ in range(args.rounds):
        connection = http.client.HTTPSConnection("localhost", args.port, context=context, timeout=120)
        started = time.perf_counter()
        connection.request("POST", "/v1/anonymize?record=false&tags=true&name=bench.txt", body=body)
        answer = connection.getresponse()
        answer.read()
        route_times.append(time.perf_counter() - started)
        connection.close()
        if answer.status != 200:
            raise SystemExit(f"the route answered {answer.status}")

    engine_median = statistics.median(engine_times)
    route_median = statistics.median(route_times)
    print(f"file: {len(body)} bytes, {args.rounds} rounds")
    print(f"engine median: {engine_median * 1000:.1f} ms")
    print(f"route median:  {route_median * 1000:.1f} ms")
    print(f"ratio: {route_median / engine_median:.3f}")


if __name__ == "__main__":
    main()
