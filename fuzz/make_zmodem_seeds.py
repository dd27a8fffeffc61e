#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_zmodem_receive: sender streams, good and
damaged, each behind the fuzz target's option byte.

The framing here is written out from the protocol itself (CRC-16/XMODEM,
zlib's CRC-32, ZDLE escaping), not taken from the program, so that a fault
in the program's own framing cannot make its seeds agree with it.

    make_zmodem_seeds.py OUT_FOLDER          the synthetic streams
    make_zmodem_seeds.py --sz OUT_FOLDER     also what Debian's lrzsz sz
                                             sends on a pty to a scripted
                                             receiver (needs sz installed)
Run once; the output is committed.
"""
import os
import select
import subprocess
import sys
import tempfile
import time
import tty
import zlib

ZPAD, ZDLE, XON = 0x2A, 0x18, 0x11
ZRQINIT, ZRINIT, ZSINIT, ZACK, ZFILE, ZSKIP, ZFIN, ZRPOS, ZDATA, ZEOF = 0, 1, 2, 3, 4, 5, 8, 9, 10, 11
ZCOMMAND = 18
ZCRCE, ZCRCG, ZCRCQ, ZCRCW = b"h", b"i", b"j", b"k"
ESCAPED = {0x0D, 0x8D, 0x10, 0x90, 0x11, 0x91, 0x13, 0x93, ZDLE}

# Option byte: bit 0 error limit 1, bit 1 resume off, bits 2-3 feeding
# (0 whole, 1 short gaps, 2 gaps up to 3 s, 3 gaps near the time-outs),
# bits 4-7 seed of the cuts.
WHOLE, SHORT_GAPS, LONG_GAPS, TIMEOUT_GAPS = 0, 4, 8, 12
LIMIT_1, NO_RESUME = 1, 2


def crc16(data, crc=0):
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def escape(data):
    out = bytearray()
    for byte in data:
        if byte in ESCAPED:
            out += bytes([ZDLE, byte ^ 0x40])
        else:
            out.append(byte)
    return bytes(out)


def position(value):
    return value.to_bytes(4, "little")


def flags(zf0=0, zf1=0, zf2=0, zf3=0):
    # Flags run the other way round from positions: ZF0 is the fourth byte.
    return bytes([zf3, zf2, zf1, zf0])


def hex_header(kind, data=bytes(4), line_end=b"\r\n", bad_crc=False, xon=True):
    body = bytes([kind]) + data
    crc = crc16(body) ^ (1 if bad_crc else 0)
    text = b"**" + bytes([ZDLE]) + b"B" + body.hex().encode() + b"%04x" % crc + line_end
    if xon and kind not in (ZACK, ZFIN):
        text += bytes([XON])
    return text


def bin_header(kind, data=bytes(4), crc32=True):
    body = bytes([kind]) + data
    if crc32:
        return bytes([ZPAD, ZDLE]) + b"C" + escape(body + zlib.crc32(body).to_bytes(4, "little"))
    return bytes([ZPAD, ZDLE]) + b"A" + escape(body + crc16(body).to_bytes(2, "big"))


def subpacket(data, end, crc32=True, bad_crc=False):
    covered = data + end
    if crc32:
        check = zlib.crc32(covered).to_bytes(4, "little")
    else:
        check = crc16(covered).to_bytes(2, "big")
    if bad_crc:
        check = bytes([check[0] ^ 0x01]) + check[1:]
    out = escape(data) + bytes([ZDLE]) + end + escape(check)
    if end == ZCRCW:
        out += bytes([XON])
    return out


def offer(name, size, mtime=0, extra=b""):
    return name + b"\0" + b"%d %o" % (size, mtime) + extra + b"\0"


def content(length, seed):
    # Every byte value turns up, the escaped ones too.
    return bytes((i * 37 + seed) & 0xFF for i in range(length))


def session_end():
    return hex_header(ZFIN) + b"OO"


def valid_crc32():
    data = content(120, 1)
    return (hex_header(ZRQINIT) + bin_header(ZFILE) + subpacket(offer(b"R.DAT", 120), ZCRCW) +
            bin_header(ZDATA, position(0)) + subpacket(data[:64], ZCRCG) + subpacket(data[64:], ZCRCW) +
            bin_header(ZEOF, position(120)) + session_end())


def valid_crc16():
    data = content(300, 2)
    return (hex_header(ZRQINIT) + bin_header(ZSINIT, flags(0x40), crc32=False) +
            subpacket(b"\0", ZCRCW, crc32=False) + bin_header(ZFILE, crc32=False) +
            subpacket(offer(b"C:\\LOG\\R.DAT", 300, 0o15311210755, b" 100644 0 1 300"), ZCRCW, crc32=False) +
            bin_header(ZDATA, position(0), crc32=False) + subpacket(data[:200], ZCRCG, crc32=False) +
            subpacket(data[200:250], ZCRCQ, crc32=False) + subpacket(data[250:], ZCRCE, crc32=False) +
            bin_header(ZEOF, position(300), crc32=False) + session_end())


def hex_frames_two_files():
    # Hex headers throughout, with LF sent as 0x8A as common peers do; the
    # second offer has the same name, longer, so that resume continues it.
    # A hex header that a subpacket follows goes without its XON: the
    # receiver reads raw XON inside a subpacket as data.
    first, second = content(100, 3), content(160, 3)
    end = b"\r\x8a"
    return (hex_header(ZRQINIT, line_end=end) + hex_header(ZFILE, line_end=end, xon=False) +
            subpacket(offer(b"A.DAT", 100, 0o14000000000), ZCRCW, crc32=False) +
            hex_header(ZDATA, position(0), line_end=end, xon=False) + subpacket(first, ZCRCE, crc32=False) +
            hex_header(ZEOF, position(100), line_end=end) + hex_header(ZFILE, flags(3), line_end=end, xon=False) +
            subpacket(offer(b"A.DAT", 160, 0o14000000000), ZCRCW, crc32=False) +
            hex_header(ZDATA, position(100), line_end=end, xon=False) + subpacket(second[100:], ZCRCW, crc32=False) +
            hex_header(ZEOF, position(160), line_end=end) + hex_header(ZFIN) + b"OO")


def bad_crc():
    data = content(200, 4)
    return (hex_header(ZRQINIT) + bin_header(ZFILE) + subpacket(offer(b"B.DAT", 200), ZCRCW) +
            bin_header(ZDATA, position(0)) + subpacket(data[:100], ZCRCG) +
            subpacket(data[100:], ZCRCW, bad_crc=True) + hex_header(ZDATA, position(100), bad_crc=True) +
            bin_header(ZDATA, position(100)) + subpacket(data[100:], ZCRCW) + bin_header(ZEOF, position(200)) +
            session_end())


def five_cans():
    data = content(80, 5)
    return (hex_header(ZRQINIT) + bin_header(ZFILE) + subpacket(offer(b"C.DAT", 400), ZCRCW) +
            bin_header(ZDATA, position(0)) + escape(data) + bytes([ZDLE] * 5) + bytes([8] * 10))


def cans_in_pad_search():
    # Four CANs and something else are garbage; five end the session.
    return hex_header(ZRQINIT) + bytes([ZDLE] * 4) + b"x" + hex_header(ZRQINIT) + bytes([ZDLE] * 10)


def wrong_position():
    data = content(150, 6)
    return (hex_header(ZRQINIT) + bin_header(ZFILE) + subpacket(offer(b"D.DAT", 150), ZCRCW) +
            bin_header(ZDATA, position(500)) + subpacket(data[:50], ZCRCG) + bin_header(ZDATA, position(0)) +
            subpacket(data[:100], ZCRCE) + bin_header(ZEOF, position(150)) + bin_header(ZDATA, position(100)) +
            subpacket(data[100:], ZCRCW) + bin_header(ZEOF, position(150)) + session_end())


def unsafe_names():
    stream = hex_header(ZRQINIT)
    for name in (b"../x", b"..", b".", b"/tmp/x", b"a/b/", b"..\\..\\y", b"C:", b"N" * 150, b"ok.dat"):
        stream += bin_header(ZFILE) + subpacket(offer(name, 10), ZCRCW)
        stream += bin_header(ZDATA, position(0)) + subpacket(content(10, 7), ZCRCE)
        stream += bin_header(ZEOF, position(10))
    return stream + session_end()


def overlong_subpacket():
    return (hex_header(ZRQINIT) + bin_header(ZFILE) + subpacket(offer(b"E.DAT", 1100), ZCRCW) +
            bin_header(ZDATA, position(0)) + subpacket(content(1100, 8), ZCRCW) +
            bin_header(ZDATA, position(0)) + subpacket(content(1024, 8), ZCRCG) +
            subpacket(content(76, 9), ZCRCW) + bin_header(ZEOF, position(1100)) + session_end())


def eof_at_wrong_position():
    data = content(90, 10)
    return (hex_header(ZRQINIT) + bin_header(ZFILE, flags(0, 4)) + subpacket(offer(b"F.DAT", 90), ZCRCW) +
            bin_header(ZDATA, position(0)) + subpacket(data[:40], ZCRCE) + bin_header(ZEOF, position(90)) +
            bin_header(ZDATA, position(40)) + subpacket(data[40:], ZCRCE) + bin_header(ZEOF, position(90)) +
            bin_header(ZCOMMAND) + subpacket(b"rm -rf /\0", ZCRCW) + session_end())


SEEDS = {
    "valid-crc32": (WHOLE, valid_crc32),
    "valid-crc32-timeouts": (TIMEOUT_GAPS | 0x30, valid_crc32),
    "valid-crc16-zsinit": (SHORT_GAPS | LIMIT_1 | NO_RESUME | 0x50, valid_crc16),
    "hex-two-files-resume": (WHOLE, hex_frames_two_files),
    "bad-crc": (SHORT_GAPS, bad_crc),
    "bad-crc-long-gaps": (LONG_GAPS | 0x20, bad_crc),
    "five-cans": (WHOLE | LIMIT_1, five_cans),
    "cans-in-pad-search": (SHORT_GAPS, cans_in_pad_search),
    "wrong-position": (WHOLE, wrong_position),
    "unsafe-names": (WHOLE | NO_RESUME, unsafe_names),
    "overlong-subpacket": (SHORT_GAPS | 0x70, overlong_subpacket),
    "eof-wrong-position": (WHOLE, eof_at_wrong_position),
}


def capture_sz(folder, options=()):
    """What sz sends for one file to a receiver scripted from the protocol:
    ZRINIT at once and for its ZRQINIT, ZACK for a ZSINIT, ZRPOS(0) after
    the offer, ZRINIT after ZEOF, ZFIN for its ZFIN."""
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.path.join(folder, "R.DAT")
    with open(path, "wb") as out:
        out.write(content(1500, 11))
    os.utime(path, (1700000000, 1700000000))
    peer = subprocess.Popen(["sz", *options, "-q", "R.DAT"], cwd=folder, stdin=slave, stdout=slave,
                            stderr=subprocess.DEVNULL, close_fds=True)
    # The slave stays open here as well: when its last holder goes, the
    # pty hangs up and what sz wrote last ("OO") can be lost.
    zrinit = hex_header(ZRINIT, flags(0x27))
    # Binary headers are CRC-32 ones (the ZRINIT offers it); with -e the
    # type byte of ZFILE and ZEOF is escaped.
    answers = [(b"**\x18B00", zrinit), (b"**\x18B02", hex_header(ZACK)),
               ((b"*\x18C\x04", b"*\x18C\x18D"), hex_header(ZRPOS, position(0))),
               ((b"*\x18C\x0b", b"*\x18C\x18K"), zrinit), (b"**\x18B08", hex_header(ZFIN))]
    os.write(master, zrinit)
    seen = bytearray()
    pending = None  # an answer to send once the line is quiet
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
            continue
        if pending is not None:
            os.write(master, pending)
            pending = None
        for marker, answer in answers:
            markers = marker if isinstance(marker, tuple) else (marker,)
            if any(m in seen for m in markers):
                answers.remove((marker, answer))
                pending = answer
                break
        if peer.poll() is not None and pending is None:
            break
    peer.wait(timeout=5)
    os.close(slave)
    os.close(master)
    return bytes(seen)


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[1] != "--sz"):
        sys.exit(__doc__)
    out = argv[-1]
    os.makedirs(out, exist_ok=True)
    seeds = {name: bytes([option]) + make() for name, (option, make) in SEEDS.items()}
    if len(argv) == 3:
        with tempfile.TemporaryDirectory() as folder:
            seeds["sz-one-file"] = bytes([WHOLE]) + capture_sz(folder)
        with tempfile.TemporaryDirectory() as folder:
            # Every control character escaped, and a hex ZSINIT first.
            seeds["sz-escape-all"] = bytes([WHOLE]) + capture_sz(folder, ["-e"])
    for name, seed in seeds.items():
        assert len(seed) < 8192, name
        with open(os.path.join(out, name), "wb") as f:
            f.write(seed)
        print(f"{name}: {len(seed)} bytes")


if __name__ == "__main__":
    main(sys.argv)
