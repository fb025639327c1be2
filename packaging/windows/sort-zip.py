#!/usr/bin/env python3
"""Rewrites a zip with its entries in name order, each with its date, mode and contents only.

CPack writes a zip's entries in the order the file system lists its folders, which differs from
one checkout to another, and dates them in the local time zone; this order does not, and with
SOURCE_DATE_EPOCH set every entry is dated by it in UTC.
    sort-zip.py ZIP
"""
import os
import shutil
import sys
import tempfile
import time
import zipfile


def main():
    path = sys.argv[1]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    date = time.gmtime(int(epoch))[:6] if epoch else None
    with zipfile.ZipFile(path) as source, tempfile.NamedTemporaryFile(
            dir=".", suffix=".zip", delete=False) as output:
        with zipfile.ZipFile(output, "w") as target:
            for entry in sorted(source.infolist(), key=lambda entry: entry.filename):
                copy = zipfile.ZipInfo(entry.filename, date or entry.date_time)
                copy.external_attr = entry.external_attr
                copy.create_system = 3  # Unix, whose mode bits external_attr carries
                copy.compress_type = zipfile.ZIP_STORED if entry.is_dir() else zipfile.ZIP_DEFLATED
                target.writestr(copy, source.read(entry), compresslevel=9)
    shutil.move(output.name, path)


if __name__ == "__main__":
    main()
