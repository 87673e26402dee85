#!/usr/bin/env python3
"""A read-only NBD server on a unix socket that answers reads in chunks the
test chooses, including answers that do not cover the whole request, which
no ordinary server sends.

    nbd_chunk_server.py SOCKET FILE MODE FROM

The export is FILE. Reads that begin before byte FROM are answered whole;
from there on, MODE says how:
  half       one data chunk for the first half, then the end of the reply
  tail       one data chunk for the second half only
  hole-half  one hole chunk for the first half
  none       no chunk at all: only the end of the reply
  overlap    data for the first three quarters, then for the last three
  pieces     the second half as data, then the first half as a hole (whole)
  simple     no structured replies at all: every read answered whole
It serves one connection at a time until killed, or until its parent ends.
"""
import os
import socket
import struct
import sys

NBDMAGIC = 0x4E42444D41474943
IHAVEOPT = 0x49484156454F5054
REPLY_MAGIC = 0x3E889045565A9
REQUEST_MAGIC = 0x25609513
SIMPLE_MAGIC = 0x67446698
STRUCTURED_MAGIC = 0x668E33EF

OPT_ABORT, OPT_GO, OPT_STRUCTURED_REPLY = 2, 7, 8
REP_ACK, REP_INFO, REP_ERR_UNSUP = 1, 3, 0x80000001
INFO_EXPORT = 0
FLAG_HAS_FLAGS, FLAG_READ_ONLY = 1, 2
CMD_READ, CMD_DISC = 0, 2
REPLY_FLAG_DONE = 1
TYPE_NONE, TYPE_OFFSET_DATA, TYPE_OFFSET_HOLE = 0, 1, 2
EINVAL = 22


def receive(conn, size):
    data = b""
    while len(data) < size:
        part = conn.recv(size - len(data))
        if not part:
            raise EOFError
        data += part
    return data


def option_reply(conn, option, kind, payload=b""):
    conn.sendall(struct.pack(">QIII", REPLY_MAGIC, option, kind, len(payload)) + payload)


def handshake(conn, size, structured_allowed):
    conn.sendall(struct.pack(">QQH", NBDMAGIC, IHAVEOPT, 3))  # fixed newstyle, no zeroes
    receive(conn, 4)
    structured = False
    while True:
        _, option, length = struct.unpack(">QII", receive(conn, 16))
        receive(conn, length)
        if option == OPT_STRUCTURED_REPLY and structured_allowed:
            structured = True
            option_reply(conn, option, REP_ACK)
        elif option == OPT_GO:
            info = struct.pack(">HQH", INFO_EXPORT, size, FLAG_HAS_FLAGS | FLAG_READ_ONLY)
            option_reply(conn, option, REP_INFO, info)
            option_reply(conn, option, REP_ACK)
            return structured
        elif option == OPT_ABORT:
            raise EOFError
        else:
            option_reply(conn, option, REP_ERR_UNSUP)


def chunk(conn, cookie, kind, payload, done):
    flags = REPLY_FLAG_DONE if done else 0
    conn.sendall(struct.pack(">IHHQI", STRUCTURED_MAGIC, flags, kind, cookie, len(payload)) + payload)


def data_chunk(conn, cookie, export, offset, length, done):
    chunk(conn, cookie, TYPE_OFFSET_DATA, struct.pack(">Q", offset) + os.pread(export, length, offset), done)


def hole_chunk(conn, cookie, offset, length, done):
    chunk(conn, cookie, TYPE_OFFSET_HOLE, struct.pack(">QI", offset, length), done)


def answer_read(conn, export, mode, structured, cookie, offset, length):
    if not structured:
        conn.sendall(struct.pack(">IIQ", SIMPLE_MAGIC, 0, cookie) + os.pread(export, length, offset))
        return
    half, quarter = length // 2, length // 4
    if mode == "whole":
        data_chunk(conn, cookie, export, offset, length, True)
    elif mode == "half":
        data_chunk(conn, cookie, export, offset, half, True)
    elif mode == "tail":
        data_chunk(conn, cookie, export, offset + half, length - half, True)
    elif mode == "hole-half":
        hole_chunk(conn, cookie, offset, half, True)
    elif mode == "none":
        chunk(conn, cookie, TYPE_NONE, b"", True)
    elif mode == "overlap":
        data_chunk(conn, cookie, export, offset, length - quarter, False)
        data_chunk(conn, cookie, export, offset + quarter, length - quarter, True)
    elif mode == "pieces":
        data_chunk(conn, cookie, export, offset + half, length - half, False)
        hole_chunk(conn, cookie, offset, half, True)


def serve(conn, export, size, mode, start):
    structured = handshake(conn, size, mode != "simple")
    while True:
        _, _, command, cookie, offset, length = struct.unpack(">IHHQQI", receive(conn, 28))
        if command == CMD_DISC:
            return
        if command != CMD_READ:
            conn.sendall(struct.pack(">IIQ", SIMPLE_MAGIC, EINVAL, cookie))
            continue
        answer_read(conn, export, mode if offset >= start else "whole", structured, cookie, offset, length)


def main():
    path, file, mode, start = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    export = os.open(file, os.O_RDONLY)
    size = os.fstat(export).st_size
    # Listening before the socket has its name: once the name is there, a
    # connection to it is taken.
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path + ".new")
    listener.listen(4)
    os.rename(path + ".new", path)
    # Ends with the test that started it, even one that was killed.
    parent = os.getppid()
    listener.settimeout(0.5)
    while os.getppid() == parent:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.settimeout(None)
        try:
            serve(conn, export, size, mode, start)
        except (EOFError, OSError):
            pass
        conn.close()


if __name__ == "__main__":
    main()
