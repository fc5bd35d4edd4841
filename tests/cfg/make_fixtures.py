#!/usr/bin/env python3
"""Writes the QDR.INI fixtures of the option editor's tests (run once; the files are kept).

Each expected file is the input with the changes the test makes spelled out here, independently
of the editor's code: a record of 280 bytes, then length-prefixed strings."""
import struct

def record(version, **fields):
    r = bytearray(280)
    r[0:2] = b"QT"
    r[2] = ord(version)
    for off, val in fields.get("bytes", {}).items():
        r[off] = val
    for off, val in fields.get("words", {}).items():
        struct.pack_into("<H", r, off, val)
    return r

def strings(*texts):
    out = bytearray()
    for t in texts:
        out.append(len(t))
        out += t
    return out

colours = {0x20: 0x1E, 0x21: 0x1B, 0x22: 0x70, 0x24: 0x1A, 0x25: 0x18, 0x26: 0x1F, 0x27: 0x1F,
           0x29: 0x3E, 0x2A: 0x3E, 0x2F: 0x1E, 0x30: 0x70, 0x31: 0x3F, 0x49: 0x70}

# A file of the current version that loads without any change: every value in range.
cur = dict(colours)
cur.update({0x0A: 176, 0x10: 3, 0x11: 1, 0x19: 2, 0x1C: 1, 0x1D: 1, 0x23: ord(','), 0x6C: 1, 0x6D: 1,
            0x70: 1, 0x75: ord('C'), 0x76: ord('R'), 0x74: 2, 0xFC: 0x12, 0x104: 1, 0x3B: 1, 0x3C: 1})
current = record('?', bytes=cur, words={0x04: 50, 0x06: 2, 0x08: 5, 0x100: 120, 0x7E: 200, 0x110: 3})
current_strings = strings(b"vim [SINGLE]", b"", b"less", b"", b"", b"", b"C:\\tools")
open("current.ini", "wb").write(current + current_strings)

# One change on each page: date format 5 -> 0, condensed tree on, sort order descending, quit
# confirmation off, history wraps, Recycle Bin None, ignore 2 seconds on.
changed = bytearray(current)
struct.pack_into("<H", changed, 0x08, 0)
changed[0x35] = 1
struct.pack_into("<H", changed, 0x114, 1)
changed[0x11] = 0
changed[0x2D] = 1
changed[0x10] = 0
changed[0x109] = 1
open("current_changed.ini", "wb").write(changed + current_strings)

# Version '4': four strings, old compare settings, a hit offset, an error time-out and text left in
# the legacy areas.
v4 = dict(colours)
v4.update({0x0A: 179, 0x10: 1, 0x11: 1, 0x23: ord('.'), 0x44: 50, 0x74: 3, 0x6B: 3, 0x6C: 0, 0x70: 0,
           0x71: 2, 0x77: 2, 0x7A: 1, 0x68: 1, 0x7D: 9, 0xFC: 0x21, 0x104: 2})
v4_rec = record('4', bytes=v4, words={0x04: 40, 0x100: 100, 0x7E: 77})
v4_rec[0x80:0x87] = b"OLDEDIT"
v4_strings = strings(b"ed", b"START ed", b"more", b"")
open("v4.ini", "wb").write(v4_rec + v4_strings)

up = bytearray(v4_rec)
up[2] = ord('?')
up[0x74] = 0                      # no time-out before '9'
up[0x75] = up[0x76] = ord('C')    # default answers
for off, val in {0x69: 0, 0x6A: 0, 0x6B: 0, 0x6C: 1, 0x6D: 1, 0x6E: 0, 0x6F: 0, 0x70: 1, 0x71: 0,
                 0x72: 0, 0x73: 0, 0x77: 0, 0x79: 0, 0x7A: 0}.items():
    up[off] = val                 # compare defaults before '<'
up[0x44] = 0                      # hit offset before '>'
up[0x68] = up[0x7D] = 0           # before '?'
struct.pack_into("<H", up, 0x7E, 200)
up[0x80:0x80 + 55] = bytes(55)    # legacy areas written as zeros
up[0xB7:0xB7 + 64] = bytes(64)
up[0x4A:0x4A + 28] = bytes(28)
open("v4_upgraded.ini", "wb").write(up + v4_strings + strings(b"", b"", b""))

# Version '1': the commands live in the record.
v1 = record('1', bytes=dict(colours))
v1[0x80:0x86] = b"EDIT.X"
v1[0xB7:0xBD] = b"VIEW.Y"
v1[0x4A:0x4F] = b"ALTVW"
v1[0x1B] = 2
v1[0x2B] = 2
open("v1.ini", "wb").write(v1)

# Not an option file at all.
open("foreign.ini", "wb").write(b"MZ" + bytes(range(256)) + b"tail" * 20)

# A current record whose strings are cut short: the second string claims more than is there.
open("damaged.ini", "wb").write(current + strings(b"vim") + bytes([200]) + b"short")
