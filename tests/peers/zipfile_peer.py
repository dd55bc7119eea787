#!/usr/bin/python3
"""python3's zipfile as a zip peer for the tests.

  zipfile_peer.py list ARCHIVE          one JSON object per entry (infolist), then {"comment": hex}
  zipfile_peer.py make ARCHIVE FOLDER METHOD
                                        writes FOLDER's files (METHOD stored, deflated, bzip2 or
                                        lzma), entry comments, a UTF-8 name and an archive comment;
                                        METHOD streamed64 writes the files deflated through an
                                        output that cannot seek, each with zip64 records (data
                                        descriptors with 8-byte sizes)
"""
import json
import os
import sys
import zipfile


def list_archive(path):
    with zipfile.ZipFile(path) as z:
        for i in z.infolist():
            print(json.dumps({
                "filename": i.filename, "date_time": list(i.date_time), "compress_type": i.compress_type,
                "comment": i.comment.hex(), "create_system": i.create_system, "create_version": i.create_version,
                "extract_version": i.extract_version, "flag_bits": i.flag_bits, "volume": i.volume,
                "internal_attr": i.internal_attr, "external_attr": i.external_attr, "header_offset": i.header_offset,
                "CRC": i.CRC, "compress_size": i.compress_size, "file_size": i.file_size, "extra_len": len(i.extra),
                "raw_name": i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437").hex()}))
        print(json.dumps({"comment": z.comment.hex()}))


METHODS = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2,
           "lzma": zipfile.ZIP_LZMA}


def make_archive(path, folder, method):
    with zipfile.ZipFile(path, "w", METHODS[method]) as z:
        for root, dirs, files in sorted(os.walk(folder)):
            dirs.sort()
            rel_root = os.path.relpath(root, os.path.dirname(folder))
            if not files and not dirs:
                z.write(root, rel_root + "/")
            for name in sorted(files):
                full = os.path.join(root, name)
                z.write(full, os.path.join(rel_root, name))
        z.getinfo(z.namelist()[0]).comment = b"first entry comment"
        z.comment = b"archive comment from python"


class Unseekable:
    def __init__(self, f):
        self.f = f

    def write(self, data):
        return self.f.write(data)

    def flush(self):
        self.f.flush()


def stream_archive(path, folder):
    with open(path, "wb") as f, zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in sorted(os.walk(folder)):
            dirs.sort()
            if not files and not dirs:
                z.write(root, os.path.relpath(root, os.path.dirname(folder)) + "/")
            for name in sorted(files):
                full = os.path.join(root, name)
                info = zipfile.ZipInfo.from_file(full, os.path.relpath(full, os.path.dirname(folder)))
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(full, "rb") as src, z.open(info, "w", force_zip64=True) as dest:
                    dest.write(src.read())


if __name__ == "__main__":
    if sys.argv[1] == "list":
        list_archive(sys.argv[2])
    elif sys.argv[4] == "streamed64":
        stream_archive(sys.argv[2], sys.argv[3])
    else:
        make_archive(sys.argv[2], sys.argv[3], sys.argv[4])
