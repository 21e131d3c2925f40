#!/usr/bin/env python3
"""Display servers that misbehave, for the end-to-end tests. Each prints
what to connect to (a display number, "ready", or for the flood the processor
the client is to run on) once it listens, and ends
by itself after 30 seconds at most (STAND_IN_LIFETIME seconds, when set).

  stand_in_server.py full unix PATH   a listener whose backlog is full
  stand_in_server.py full x11-unix    the same as a local X display
  stand_in_server.py full x11-tcp     the same as an X display over TCP
  stand_in_server.py flood unix PATH  a compositor that floods events
  stand_in_server.py drip x11-tcp     an X server dripping its setup reply
  stand_in_server.py garbled x11-tcp  an X server whose setup lists more
                                      screens than it holds
  stand_in_server.py overrun x11-tcp  an X server whose monitor list claims
                                      more monitors than it holds
  stand_in_server.py bloat x11-tcp    an X server whose monitor list claims
                                      2 GiB, and sends zeros for it
  stand_in_server.py nameless x11-tcp an X server with a wide monitor and a
                                      tall one, whose names claim bytes they
                                      do not hold
  stand_in_server.py dns              a name server that never answers, on
                                      port 53 of the loopback address printed

Session buses that answer and then stall, each ending by itself too:

  stand_in_server.py rejected unix PATH     answers AUTH with REJECTED
                                            EXTERNAL, then nothing
  stand_in_server.py unterminated unix PATH answers AUTH with 5000 bytes and
                                            no CR LF
  stand_in_server.py silent tcp             takes connections on a port of
                                            127.0.0.1 (printed), and is silent
  stand_in_server.py silent tcp6 PORT       the same on [::1]:PORT
  stand_in_server.py after-ok unix PATH BUS PID   passes connections on to the
                                            real bus at BUS, and stops its
                                            daemon (PID) once it said OK
  stand_in_server.py after-hello unix PATH BUS    passes connections on to the
                                            real bus at BUS until its answer
                                            to Hello, then passes nothing

And an application that D-Bus starts (with Debian's python3 and GLib):

  stand_in_server.py application NAME RECORD [DELAY]  owns NAME (after
                                            DELAY seconds, as a slow start)
                                            and writes each
                                            org.freedesktop.Application call
                                            (its name, then its URIs) to RECORD
"""
import os
import signal
import socket
import struct
import sys
import time

LIFETIME = int(os.environ.get("STAND_IN_LIFETIME", "30"))
deadline = time.monotonic() + LIFETIME
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
signal.signal(signal.SIGALRM, lambda *_: sys.exit(0))
signal.alarm(LIFETIME)
mode, where = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
cleanup = []


def listen(backlog):
    if where in ("tcp", "tcp6"):
        server = socket.socket(socket.AF_INET6 if where == "tcp6" else socket.AF_INET)
        server.bind(("::1", int(sys.argv[3])) if where == "tcp6" else ("127.0.0.1", 0))
        server.listen(backlog)
        return server, "ready" if where == "tcp6" else str(server.getsockname()[1]), None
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


def x11_setup(vendor_length=0, roots=1):
    """A successful setup reply with one 640x480 screen and no depths, whose
    counts may claim more than it holds."""
    fixed = struct.pack("=IIIIHHBBBBBBBBI", 0, 0x200000, 0x1FFFFF, 0, vendor_length,
                        65535, roots, 0, 0, 0, 32, 32, 8, 255, 0)
    screen = struct.pack("=IIIIIHHHHHHIBBBB", 0x100, 0x20, 0xFFFFFF, 0, 0, 640, 480,
                         170, 130, 1, 1, 0x21, 0, 0, 24, 0)
    return struct.pack("=BBHHH", 1, 0, 11, 0, (len(fixed) + len(screen)) // 4) + fixed + screen


RANDR = 140  # the major opcode given to RandR


def x11_reply(sequence, body=b"", words=None):
    """A reply: its header, claiming `words` words beyond 32 bytes, then body."""
    body = body + bytes(max(0, 24 - len(body)))
    length = (len(body) - 24) // 4 if words is None else words
    return struct.pack("=BBHI", 1, 0, sequence, length) + body


def monitor(atom, width, height):
    return struct.pack("=IBBHhhHHII", atom, 0, 1, 0, 0, 0, width, height, 0, 0)


def serve_x11(connection):
    """The setup, then RandR 1.5 with a monitor list as the mode has it."""
    requests, sequence, set_up = b"", 0, False
    while True:
        data = connection.recv(65536)
        if not data:
            return
        requests += data
        if not set_up:  # the setup's fixed part, then its cookie
            if len(requests) < 12:
                continue
            name_length, data_length = struct.unpack("=HH", requests[6:10])
            setup_size = 12 + (name_length + 3) // 4 * 4 + (data_length + 3) // 4 * 4
            if len(requests) < setup_size:
                continue
            requests, set_up = requests[setup_size:], True  # requests may follow at once
            connection.sendall(x11_setup(65535, 255) if mode == "garbled" else x11_setup())
        while len(requests) >= 4:
            opcode, minor, words = struct.unpack("=BBH", requests[:4])
            if len(requests) < words * 4:
                break
            requests = requests[max(4, words * 4):]
            sequence += 1
            if opcode == 98:  # QueryExtension: RandR is there
                connection.sendall(x11_reply(sequence, struct.pack("=BBBB", 1, RANDR, 90, 150)))
            elif opcode == RANDR and minor == 0:  # QueryVersion
                connection.sendall(x11_reply(sequence, struct.pack("=II", 1, 5)))
            elif opcode == RANDR and minor == 42:  # GetMonitors
                if mode == "overrun":
                    connection.sendall(x11_reply(sequence, struct.pack("=II", 0, 65535)))
                elif mode == "bloat":
                    connection.sendall(x11_reply(sequence, struct.pack("=II", 0, 1), 0x1FFFFF00))
                    zeros = bytes(1 << 20)
                    while time.monotonic() < deadline:
                        connection.sendall(zeros)
                else:
                    monitors = monitor(500, 1920, 1080) + monitor(501, 800, 1280)
                    connection.sendall(x11_reply(sequence, struct.pack("=III", 0, 2, 2)
                                                 + bytes(12) + monitors))
            elif opcode == 17:  # GetAtomName: a name of 5 bytes, without them
                connection.sendall(x11_reply(sequence, struct.pack("=H", 5)))


def serve_application(name, record, delay):
    """An application D-Bus starts: it answers Activate, Open and
    ActivateAction at the object path its name gives, records each call, and
    ends a moment after the last."""
    from gi.repository import Gio, GLib
    interface = Gio.DBusNodeInfo.new_for_xml("""<node>
      <interface name="org.freedesktop.Application">
        <method name="Activate"><arg type="a{sv}" direction="in"/></method>
        <method name="Open"><arg type="as" direction="in"/>
          <arg type="a{sv}" direction="in"/></method>
        <method name="ActivateAction"><arg type="s" direction="in"/>
          <arg type="av" direction="in"/><arg type="a{sv}" direction="in"/></method>
      </interface></node>""").interfaces[0]
    loop = GLib.MainLoop()
    ending = []
    time.sleep(delay)

    def called(connection, sender, path, interface_name, method, parameters, invocation):
        uris = parameters.unpack()[0] if method == "Open" else []
        with open(record + ".part", "w") as part:
            part.write("\n".join([method] + uris) + "\n")
        os.rename(record + ".part", record)
        invocation.return_value(None)
        for source in ending:
            GLib.source_remove(source)
        ending[:] = [GLib.timeout_add(500, loop.quit)]

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.register_object("/" + name.replace(".", "/"), interface, called)
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, None,
                                   lambda *_: loop.quit())
    GLib.timeout_add(LIFETIME * 1000, loop.quit)
    loop.run()


def bus_message_size(header):
    """The whole size of a D-Bus message from its first 16 bytes."""
    order = "<" if header[:1] == b"l" else ">"
    body, fields = struct.unpack(order + "I4xI", header[4:16])
    return 16 + fields + (-fields % 8) + body


def relay_bus(client, bus_path, stop_after):
    """Passes one connection on to the real bus, until the point given:
    "ok", its OK line (its daemon is then stopped), or "hello", its first
    message after the client's BEGIN (the answer to Hello)."""
    import select
    bus = socket.socket(socket.AF_UNIX)
    bus.connect(bus_path)
    from_bus, from_client, begun = b"", b"", False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([client, bus], [], [], max(0, deadline - time.monotonic()))
        for side in ready:
            data = side.recv(65536)
            if not data:
                return
            if side is client:
                from_client += data
                begun = begun or b"BEGIN\r\n" in from_client
                bus.sendall(data)
            elif stop_after == "ok":
                client.sendall(data)
                from_bus += data
                if b"\r\nOK " in b"\r\n" + from_bus and from_bus.endswith(b"\r\n"):
                    os.kill(int(sys.argv[5]), signal.SIGSTOP)
                    return
            elif begun:
                # The answer to Hello, and not a byte more.
                from_bus += data
                if len(from_bus) >= 16 and len(from_bus) >= bus_message_size(from_bus[:16]):
                    client.sendall(from_bus[:bus_message_size(from_bus[:16])])
                    return
            else:
                client.sendall(data)


if mode == "application":
    serve_application(sys.argv[2], sys.argv[3], float(sys.argv[4]) if len(sys.argv) > 4 else 0)
    sys.exit(0)

if mode == "dns":
    # An address of its own, so that other runs' servers may stand beside it.
    for host in range(1, 255):
        where = "127.45.0.%d" % host
        silent = [socket.socket(socket.AF_INET, kind)
                  for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM)]
        try:
            for listener in silent:
                listener.bind((where, 53))
            break
        except OSError:
            for listener in silent:
                listener.close()
    else:
        sys.exit("no free address")
    silent[1].listen(16)
    print(where, flush=True)
    time.sleep(max(0, deadline - time.monotonic()))
    sys.exit(0)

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
    elif mode in ("rejected", "unterminated", "silent", "after-ok", "after-hello"):
        # Each connection in a thread of its own, held until the end.
        import threading

        def answer(connection):
            try:
                if mode in ("rejected", "unterminated"):
                    connection.recv(4096)
                    connection.sendall(b"REJECTED EXTERNAL\r\n" if mode == "rejected"
                                       else b"x" * 5000)
                elif mode.startswith("after-"):
                    relay_bus(connection, sys.argv[4], mode[len("after-"):])
                while connection.recv(4096):
                    pass
            except OSError:
                pass

        server.listen(16)
        print(name, flush=True)
        while time.monotonic() < deadline:
            connection, _ = server.accept()
            threading.Thread(target=answer, args=(connection,), daemon=True).start()
    elif mode in ("garbled", "overrun", "bloat", "nameless"):
        print(name, flush=True)
        while time.monotonic() < deadline:
            connection, _ = server.accept()
            try:
                serve_x11(connection)
            except (BrokenPipeError, ConnectionResetError):
                pass
            connection.close()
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
