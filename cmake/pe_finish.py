#!/usr/bin/env python3
"""Makes a linked PE file the same bytes at every link, for a linker that
cannot leave the time out: zeroes the COFF header's time stamp and those of
the export, resource and debug directories, the checksum, and the program
database's GUID (there is no program database in a release).
usage: pe_finish.py <file>"""
import struct
import sys


def main(path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"pe_finish: {path} is not a PE file")
    coff = pe + 4
    sections_count = struct.unpack_from("<H", data, coff + 2)[0]
    optional_size = struct.unpack_from("<H", data, coff + 16)[0]
    struct.pack_into("<I", data, coff + 4, 0)
    optional = coff + 20
    magic = struct.unpack_from("<H", data, optional)[0]
    plus = magic == 0x20B
    struct.pack_into("<I", data, optional + 64, 0)  # CheckSum
    directories = optional + (112 if plus else 96)
    sections = optional + optional_size

    def offset_of(rva):
        for i in range(sections_count):
            s = sections + 40 * i
            size, va, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
            if va <= rva < va + max(size, raw_size):
                return raw + rva - va
        return None

    def directory(index):
        rva, size = struct.unpack_from("<II", data, directories + 8 * index)
        return (offset_of(rva), size) if rva else (None, 0)

    export, _ = directory(0)
    if export is not None:
        struct.pack_into("<I", data, export + 4, 0)
    resource, _ = directory(2)
    if resource is not None:
        struct.pack_into("<I", data, resource + 4, 0)
    debug, debug_size = directory(6)
    if debug is not None:
        for entry in range(debug, debug + debug_size, 28):
            struct.pack_into("<I", data, entry + 4, 0)
            kind, _, _, raw = struct.unpack_from("<IIII", data, entry + 12)
            # The CodeView record's GUID is a hash of the program database,
            # which holds the build folder's paths.
            if kind == 2 and data[raw:raw + 4] == b"RSDS":
                data[raw + 4:raw + 20] = bytes(16)
    open(path, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
