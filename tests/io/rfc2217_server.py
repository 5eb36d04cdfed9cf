#!/usr/bin/python3
"""An RFC 2217 server for the tests: pyserial's port manager over a fake serial port that carries
the serial loopback plug (RTS -> CTS; DTR -> DSR, DCD, RI), or a server that misbehaves on purpose.

    rfc2217_server.py [--mode=MODE] [--host=127.0.0.1] [--port=0]

Listens on PORT of HOST (0: a free one) and writes that port number on standard output, one line, then
serves one connection after another until it is killed (or its standard input closes). MODE:
  serve        pyserial's serial.rfc2217.PortManager (the default);
  chatty       the same, plus port data (bytes 0xFF included) and offers of other options;
  silent       accepts and never says anything;
  garbage      accepts and answers with a broken Telnet stream;
  close        accepts and closes at once;
  refuse       answers every request with DONT / WONT (no COM-PORT-OPTION);
  mute         negotiates, then never answers a command;
  stale        negotiates and answers SET-CONTROL, answers the first request for the modem
               state (CTS and DSR on), then never another.
"""

import os
import select
import socket
import sys
import threading

import serial.rfc2217 as rfc2217

IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
COM_PORT = 44


class LoopbackPort:
    """The serial port of the test: its outputs looped back to its inputs by the plug."""

    def __init__(self):
        self.dtr = False
        self.rts = False
        self.baudrate = 9600

    @property
    def cts(self):
        return self.rts

    @property
    def dsr(self):
        return self.dtr

    @property
    def ri(self):
        return self.dtr

    @property
    def cd(self):
        return self.dtr

    def reset_input_buffer(self):
        pass

    def reset_output_buffer(self):
        pass


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve_port_manager(sock, chatty):
    manager = rfc2217.PortManager(LoopbackPort(), Connection(sock))
    if chatty:
        # Offers the client does not use, and port data, some of it an escaped 0xFF.
        sock.sendall(bytes([IAC, WILL, 1, IAC, DO, 24, IAC, WILL, 31]) + b"data\xff\xff")
    while True:
        ready, _, _ = select.select([sock], [], [], 0.05)
        if ready:
            data = sock.recv(4096)
            if not data:
                return
            for _ in manager.filter(data):
                pass  # what the client writes to the port: dropped
            if chatty:
                sock.sendall(b"x\xff\xffy")
        manager.check_modem_lines()


def serve_scripted(sock, mode):
    """The misbehaving servers: they read what the client says and answer as their mode says."""
    if mode == "close":
        return
    if mode == "garbage":
        sock.sendall(bytes([IAC, SB, COM_PORT, 107, IAC, 7]) + b"HTTP/1.0 400\r\n")
    notified = False
    pending = b""
    while True:
        data = sock.recv(4096)
        if not data:
            return
        if mode in ("silent", "garbage"):
            continue
        pending += data
        while len(pending) >= 3 and pending[0] == IAC and pending[1] in (WILL, WONT, DO, DONT):
            verb, option = pending[1], pending[2]
            pending = pending[3:]
            if mode == "refuse":
                sock.sendall(bytes([IAC, DONT if verb in (WILL, WONT) else WONT, option]))
            elif verb == WILL:
                sock.sendall(bytes([IAC, DO, option]))
            elif verb == DO:
                sock.sendall(bytes([IAC, WILL, option]))
        while len(pending) >= 6 and pending[0] == IAC and pending[1] == SB:
            end = pending.find(bytes([IAC, SE]))
            if end < 0:
                break
            command, value = pending[3], pending[4:end]
            pending = pending[end + 2:]
            if mode == "stale" and command == 5:
                sock.sendall(bytes([IAC, SB, COM_PORT, 105]) + value + bytes([IAC, SE]))
            if mode == "stale" and command == 7 and not notified:
                sock.sendall(bytes([IAC, SB, COM_PORT, 107, 0x30, IAC, SE]))
                notified = True
        if pending and pending[0] != IAC:
            pending = b""


def main():
    mode = "serve"
    host = "127.0.0.1"
    port = 0
    for argument in sys.argv[1:]:
        if argument.startswith("--mode="):
            mode = argument[len("--mode="):]
        elif argument.startswith("--host="):
            host = argument[len("--host="):]
        elif argument.startswith("--port="):
            port = int(argument[len("--port="):])
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((host, port))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)

    # Ends with its parent: when the test's end of standard input closes.
    def watch_parent():
        sys.stdin.read()
        listener.close()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    while True:
        try:
            sock, _ = listener.accept()
        except OSError:
            return
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            if mode in ("serve", "chatty"):
                serve_port_manager(sock, mode == "chatty")
            else:
                serve_scripted(sock, mode)
        except OSError:
            pass
        finally:
            sock.close()


if __name__ == "__main__":
    main()
