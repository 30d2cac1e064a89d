#!/usr/bin/env python3
"""Load on a running service: many clients protecting a small file over HTTPS
for a while. Reports the answers by status, the latency percentiles and the
resident memory of the service process at the start and the end.

    bench/http_load.py --port 8444 --cacert PATH [--clients 200] [--seconds 30]
                       [--pid PID] [--file PATH]
"""
import argparse
import http.client
import ssl
import threading
import time
from collections import Counter


def rss_kib(pid):
    if not pid:
        return None
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=8444)
    parser.add_argument("--cacert", required=True)
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--pid", type=int, default=0)
    parser.add_argument("--file")
    args = parser.parse_args()

    body = (open(args.file, "rb").read() if args.file else
            b"Dear Claire Dubois, call +33 1 42 68 53 00 or write to claire.dubois@example.org.\n")
    context = ssl.create_default_context(cafile=args.cacert)
    statuses = Counter()
    latencies = []
    lock = threading.Lock()
    end = time.monotonic() + args.seconds

    def client():
        connection = None
        while time.monotonic() < end:
            started = time.monotonic()
            try:
                if connection is None:
                    connection = http.client.HTTPSConnection("localhost", args.port, context=context, timeout=90)
                connection.request("POST", "/v1/anonymize?record=false&name=load.txt", body=body,
                                   headers={"Content-Type": "text/plain"})
                answer = connection.getresponse()
                answer.read()
                status = answer.status
                if answer.getheader("Connection", "").lower() == "close":
                    connection.close()
                    connection = None
            except Exception as failure:  # a failed connection counts as a failure
                status = type(failure).__name__
                if connection is not None:
                    connection.close()
                connection = None
            elapsed = time.monotonic() - started
            with lock:
                statuses[status] += 1
                latencies.append(elapsed)
        if connection is not None:
            connection.close()

    memory_start = rss_kib(args.pid)
    threads = [threading.Thread(target=client) for _ in range(args.clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    memory_end = rss_kib(args.pid)

    latencies.sort()

    def percentile(p):
        return latencies[min(len(latencies) - 1, int(len(latencies) * p))] * 1000 if latencies else 0

    print(f"requests: {len(latencies)} in {args.seconds:.0f} s by {args.clients} clients")
    print("answers: " + ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items(), key=str)))
    print(f"latency ms: p50 {percentile(0.50):.1f}, p90 {percentile(0.90):.1f}, p99 {percentile(0.99):.1f}")
    if memory_start is not None:
        print(f"service memory KiB: {memory_start} at the start, {memory_end} at the end")
    failed = sum(v for k, v in statuses.items() if k not in (200, 503))
    return 1 if failed else 0


if __name__ == "__main__":
    raise SystemExit(main())
