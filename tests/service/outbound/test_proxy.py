#!/usr/bin/env python3
"""A proxy for the outbound tests, on 127.0.0.1 with an ephemeral port.

Prints its port, then serves for at most 30 seconds. An absolute-form
request is answered by the proxy itself: the body is the request line and
the Proxy-Authorization header it saw. CONNECT opens a tunnel to
127.0.0.1:<tunnel port> (the first argument) whatever host it names.
"""
import select
import socket
import sys
import threading
import time

TUNNEL_PORT = int(sys.argv[1])


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def relay(a, b):
    sockets = [a, b]
    while True:
        readable, _, _ = select.select(sockets, [], [], 10)
        if not readable:
            return
        for s in readable:
            data = s.recv(65536)
            if not data:
                return
            (b if s is a else a).sendall(data)


def serve(conn):
    with conn:
        conn.settimeout(10)
        head, rest = read_head(conn)
        if head is None:
            return
        lines = head.split("\r\n")
        auth = ""
        for line in lines[1:]:
            if line.lower().startswith("proxy-authorization:"):
                auth = line.split(":", 1)[1].strip()
        if lines[0].startswith("CONNECT "):
            upstream = socket.create_connection(("127.0.0.1", TUNNEL_PORT), timeout=10)
            with upstream:
                conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                if rest:
                    upstream.sendall(rest)
                relay(conn, upstream)
            return
        body = (lines[0] + "\n" + auth + "\n").encode("latin-1")
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(body)).encode()
                     + b"\r\nConnection: close\r\n\r\n" + body)


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    end = time.time() + 30
    listener.settimeout(0.2)
    while time.time() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
