"""touchlog's job as a sysop might write it in Python: mark every new upload record of the log,
give each upload the current date (creating a missing one empty), and put the marked copy, synced
to the disk, in the log's place. It knows only CR LF lines and does no checks.
Usage: python3 touchlog.py LOG"""
import os
import sys
from pathlib import Path

log = sys.argv[1]
copy = log + ".new"
with open(log, "rb") as source, open(copy, "wb") as target:
    for line in source:
        line = line.rstrip(b"\r\n")
        if line[18:26] == b"OPUS UL-":
            line = line[:21] + b"s" + line[22:]
            Path(os.fsdecode(line[28:])).touch()
        target.write(line + b"\r\n")
    target.flush()
    os.fsync(target.fileno())
os.replace(copy, log)
