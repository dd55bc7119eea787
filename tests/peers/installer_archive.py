#!/usr/bin/python3
"""Independent reader and writer of Kwinstall archives, built on struct and zlib only.

  installer_archive.py list ARCHIVE [--offset N]
  installer_archive.py extract ARCHIVE DESTDIR [--offset N]
  installer_archive.py write ARCHIVE LAYOUT LEVEL [--disk-size N] FILE...

An archive: int32 file count, one flag byte (0: header, data, header, data...; 1: all headers,
then all data, possibly spread over disk files NAME.1, NAME.2 ...), then 172-byte headers.
"""
import datetime
import json
import os
import struct
import sys
import time
import zlib

HEADER = struct.Struct("<i d B 3x i 101s 3x i i i i B 3x i 21s 3x")
assert HEADER.size == 172
EPOCH = datetime.datetime(1899, 12, 30)


def short_string(raw):
    return raw[1:1 + raw[0]].decode("utf-8")


def pack_short(text, limit):
    data = text.encode("utf-8")
    assert len(data) <= limit
    return bytes([len(data)]) + data


def date_number(mtime):
    t = time.localtime(mtime)
    stepped = datetime.datetime(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
    return (stepped - EPOCH) / datetime.timedelta(days=1)


def mtime_of_number(number):
    stamp = EPOCH + datetime.timedelta(days=number)
    stamp = (stamp + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
    return time.mktime(stamp.timetuple())


def disk_path(archive, disk):
    return os.path.splitext(archive)[0] + "." + str(disk)


def read_headers(archive, offset):
    with open(archive, "rb") as f:
        f.seek(offset)
        count, flag = struct.unpack("<iB", f.read(5))
        headers = []
        position = offset + 5
        for _ in range(count):
            f.seek(position)
            (number, date, last_disk, data_end, name, next_header, size, data_start, compressed,
             first_disk, file_id, version) = HEADER.unpack(f.read(HEADER.size))
            headers.append(dict(FileNumber=number, FileDate=date, LastDisk=last_disk, DataEnd=data_end,
                                FileName=short_string(name), NextHeader=next_header, FileSize=size,
                                DataStart=data_start, CompressedSize=compressed, FirstDisk=first_disk,
                                FileID=file_id, FileVersion=short_string(version)))
            position = offset + next_header
    return flag, headers


def stored_data(archive, offset, flag, h):
    if flag == 0 or h["FirstDisk"] == 0:
        with open(archive, "rb") as f:
            f.seek(offset + h["DataStart"])
            return f.read(h["DataEnd"] - h["DataStart"] + 1)
    parts = []
    for disk in range(h["FirstDisk"], h["LastDisk"] + 1):
        with open(disk_path(archive, disk), "rb") as f:
            data = f.read()
        start = h["DataStart"] if disk == h["FirstDisk"] else 0
        end = h["DataEnd"] + 1 if disk == h["LastDisk"] else len(data)
        parts.append(data[start:end])
    return b"".join(parts)


def extract(archive, dest, offset):
    flag, headers = read_headers(archive, offset)
    for h in headers:
        data = stored_data(archive, offset, flag, h)
        assert len(data) == h["CompressedSize"], (h["FileName"], len(data), h["CompressedSize"])
        inflater = zlib.decompressobj()
        content = inflater.decompress(data)
        assert inflater.eof and not inflater.unused_data, h["FileName"]
        assert len(content) == h["FileSize"], h["FileName"]
        target = os.path.join(dest, h["FileName"].replace("\\", "/").rsplit("/", 1)[-1])
        with open(target, "wb") as f:
            f.write(content)
        stamp = mtime_of_number(h["FileDate"])
        os.utime(target, (stamp, stamp))
    return flag, headers


def write(archive, layout, level, files, disk_size):
    entries = []
    for number, path in enumerate(files, 1):
        with open(path, "rb") as f:
            content = f.read()
        deflater = zlib.compressobj(level)
        data = deflater.compress(content) + deflater.flush()
        entries.append(dict(number=number, name=path, size=len(content), data=data,
                            date=date_number(os.stat(path).st_mtime)))

    def header(e, next_header, data_start, data_end, first_disk, last_disk):
        return HEADER.pack(e["number"], e["date"], last_disk, data_end, pack_short(e["name"], 100),
                           next_header, e["size"], data_start, len(e["data"]), first_disk,
                           100 + e["number"], pack_short("", 20))

    if layout == 0:
        out = bytearray(struct.pack("<iB", len(entries), 0))
        for e in entries:
            start = len(out) + HEADER.size
            end = start + len(e["data"])
            out += header(e, end, start, end - 1, 0, 0) + e["data"]
        with open(archive, "wb") as f:
            f.write(out)
        return
    # Layout 1: headers first, data spread over disks of disk_size bytes.
    base = 5 + HEADER.size * len(entries)
    disks = [bytearray(base)]
    placed = []
    for e in entries:
        first, start = len(disks), len(disks[-1])
        rest = e["data"]
        while True:
            room = disk_size - len(disks[-1])
            disks[-1] += rest[:room]
            rest = rest[room:]
            if not rest:
                break
            disks.append(bytearray())
        placed.append((first, start, len(disks), len(disks[-1]) - 1))
    head = bytearray(struct.pack("<iB", len(entries), 1))
    for i, (e, (first, start, last, end)) in enumerate(zip(entries, placed)):
        head += header(e, 5 + HEADER.size * (i + 1), start, end, first, last)
    disks[0][:base] = head
    for number, content in enumerate(disks, 1):
        with open(disk_path(archive, number), "wb") as f:
            f.write(content)


def main(argv):
    offset = 0
    disk_size = 1 << 30
    args = []
    it = iter(argv[1:])
    for a in it:
        if a == "--offset":
            offset = int(next(it))
        elif a == "--disk-size":
            disk_size = int(next(it))
        else:
            args.append(a)
    command = args[0]
    if command == "list":
        flag, headers = read_headers(args[1], offset)
        print(json.dumps(dict(HeadersFirst=flag, Headers=headers)))
    elif command == "extract":
        flag, headers = extract(args[1], args[2], offset)
        print(json.dumps(dict(HeadersFirst=flag, Headers=headers)))
    elif command == "write":
        write(args[1], int(args[2]), int(args[3]), args[4:], disk_size)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
