#!/usr/bin/env python3
"""Halves a game screenshot (8-bit RGB or RGBA PNG, as the game writes them) by averaging each 2x2
block, and writes it as a compact RGB PNG. Standard library only.

usage: shrink_png.py IN.png OUT.png [--factor N]
"""
import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError(f"{path}: no header")
    w, h, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB/RGBA, non-interlaced PNGs are read")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        elif kind != 0:
            raise ValueError(f"{path}: bad row filter {kind}")
        rows.append(line)
        prev = line
    # Drop alpha: screenshots are opaque.
    if bpp == 4:
        rows = [bytearray(b for i, b in enumerate(r) if i % 4 != 3) for r in rows]
    return w, h, rows


def shrink(w, h, rows, factor):
    nw, nh = w // factor, h // factor
    n = factor * factor
    out = []
    for y in range(nh):
        src = rows[y * factor:(y + 1) * factor]
        line = bytearray(nw * 3)
        for x in range(nw):
            for c in range(3):
                s = 0
                for r in src:
                    base = x * factor * 3 + c
                    for k in range(factor):
                        s += r[base + k * 3]
                line[x * 3 + c] = (s + n // 2) // n
        out.append(line)
    return nw, nh, out


def write_png(path, w, h, rows):
    # Each row with the filter that leaves the smallest sum of magnitudes (the usual heuristic).
    raw = bytearray()
    prev = bytearray(w * 3)
    for line in rows:
        sub = bytearray((line[i] - (line[i - 3] if i >= 3 else 0)) & 255 for i in range(len(line)))
        up = bytearray((line[i] - prev[i]) & 255 for i in range(len(line)))
        best = min(((0, line), (1, sub), (2, up)), key=lambda f: sum(v if v < 128 else 256 - v for v in f[1]))
        raw.append(best[0])
        raw += best[1]
        prev = line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--factor", type=int, default=2)
    a = ap.parse_args()
    try:
        w, h, rows = read_png(a.src)
    except (OSError, ValueError, zlib.error) as e:
        print(f"shrink_png: {e}", file=sys.stderr)
        return 1
    write_png(a.dst, *shrink(w, h, rows, max(1, a.factor)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
