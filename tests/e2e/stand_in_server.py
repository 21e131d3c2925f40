#!/usr/bin/env python3
"""Display servers that misbehave, for the end-to-end tests. Each prints
what to connect to (a display number, "ready", or for the flood the processor
the client is to run on) once it listens, and ends
by itself after 30 seconds at most.

  stand_in_server.py full unix PATH   a listener whose backlog is full
  stand_in_server.py full x11-unix    the same as a local X display
  stand_in_server.py full x11-tcp     the same as an X display over TCP
  stand_in_server.py flood unix PATH  a compositor that floods events
  stand_in_server.py drip x11-tcp     an X server dripping its setup reply
"""
import os
import signal
import socket
import struct
import sys
import time

LIFETIME = 30
deadline = time.monotonic() + LIFETIME
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
signal.signal(signal.SIGALRM, lambda *_: sys.exit(0))
signal.alarm(LIFETIME)
mode, where = sys.argv[1], sys.argv[2]
cleanup = []


def listen(backlog):
    if where == "unix":
        server = socket.socket(socket.AF_UNIX)
        server.bind(sys.argv[3])
        cleanup.append(sys.argv[3])
        server.listen(backlog)
        return server, "ready", sys.argv[3]
    if where == "x11-unix":
        for number in range(150, 200):
            path = "/tmp/.X11-unix/X%d" % number
            if os.path.exists(path):
                continue
            probe = socket.socket(socket.AF_UNIX)
            try:
                probe.bind("\0" + path)  # no server on the abstract name either
            except OSError:
                continue
            finally:
                probe.close()
            server = socket.socket(socket.AF_UNIX)
            os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
            try:
                server.bind(path)  # another run may have taken it meanwhile
            except OSError:
                server.close()
                continue
            cleanup.append(path)
            server.listen(backlog)
            return server, str(number), path
    for number in range(50, 100):
        server = socket.socket()
        try:
            server.bind(("127.0.0.1", 6000 + number))
        except OSError:
            server.close()
            continue
        server.listen(backlog)
        return server, str(number), ("127.0.0.1", 6000 + number)
    sys.exit("no free display")


try:
    server, name, address = listen(0)
    if mode == "flood":
        processor = min(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {processor})
        name = str(processor)
    if mode == "full":
        # Connections nobody accepts fill the backlog.
        waiting = []
        for _ in range(16):
            client = socket.socket(server.family)
            client.setblocking(False)
            try:
                client.connect(address)
            except BlockingIOError:
                if server.family == socket.AF_UNIX:
                    break
            waiting.append(client)
        print(name, flush=True)
        time.sleep(max(0, deadline - time.monotonic()))
    else:
        print(name, flush=True)
        connection, _ = server.accept()
        if mode == "flood":
            # wl_display.delete_id events, as fast as they can go.
            # Several writers on the one processor the client is to run on
            # (the number printed), with a socket buffer as large as root may
            # have: the client, given its share of the processor, never finds
            # the socket empty. Each send is a whole number of events, which
            # the kernel keeps together.
            try:
                connection.setsockopt(socket.SOL_SOCKET, 32, 1 << 26)  # SO_SNDBUFFORCE
            except OSError:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 26)
            burst = struct.pack("=III", 1, 12 << 16 | 1, 99) * 300
            for _ in range(3):
                if os.fork() == 0:
                    break
            while time.monotonic() < deadline:
                connection.sendall(burst)
        else:
            # The setup request, then a successful setup reply that claims
            # 4000 bytes, one byte every 100 ms.
            connection.recv(4096)
            reply = struct.pack("=BBHHH", 1, 0, 11, 0, 1000) + bytes(4000)
            for byte in reply:
                if time.monotonic() >= deadline:
                    break
                connection.sendall(bytes([byte]))
                time.sleep(0.1)
except (BrokenPipeError, ConnectionResetError):
    pass
finally:
    for path in cleanup:
        try:
            os.unlink(path)
        except OSError:
            pass
