#!/usr/bin/env python3
"""Every state that a loss of power can leave a board in, replayed from a run's recorded calls.

  crash_states.py scan BOARD >STATE         the board's files and folders before the run
  crash_states.py check STATE TRACE ARGS    replays the trace (strace -f -y -xx -s 65536) and
                                            judges every state at every crash point

A descriptor may be a look at a file (O_PATH), through which the file is dated as a path, or a
folder's, opened to sync its file system. The model is strict POSIX: of what a file or a folder went through since its last sync, any part
may have reached the disk, in any combination. Only this is certain: a file's data and times up
to its last fsync (its data alone up to an fdatasync), a folder's entries up to its last fsync,
and everything on a file system up to its last syncfs, or a sync. At each crash point (before each
call that changes or syncs a file or a folder, and after the last) every state must have:

  - under the log's name the old log, whole, or the complete new log;
  - under each upload's name its own bytes, or nothing for one that the run makes;
  - where the log is the new one, every upload re-dated for good: its new date certain to be
    there, and a file that the run made there under its name. No later run would date it again.

After the last call, that is after a run that exited 0, every state must have the new log and
every new date. ARGS: --log NAME --temporary NAME --new FILE [--upload NAME]...
[--drop-syncs-before-copy], names relative to the board as they are on disk, FILE the log that a
clean run makes; the last leaves out every sync made before the copy's own, as a program that
syncs only its copy and the log's folder would.
"""
import argparse
import itertools
import json
import os
import re
import sys
from collections import Counter

OLD, NEW = "old", "new"  # a file's date: as it was, or the date of the run


def scan(board):
    """Every folder and file under the board, by path relative to it."""
    entries = []
    for folder, names, files in os.walk(board):
        for name in [""] + names + files if folder == board else names + files:
            path = os.path.join(folder, name) if name else folder
            status = os.lstat(path)
            kind = "dir" if os.path.isdir(path) and not os.path.islink(path) else "file"
            content = open(path, "rb").read().hex() if kind == "file" else None
            entries.append({"path": os.path.relpath(path, board), "ino": status.st_ino,
                            "dev": status.st_dev, "kind": kind, "content": content})
    return {"board": os.path.realpath(board), "entries": entries}


class Node:
    """A file or a folder: what it was, what happened to it since, and how much of that is certain."""

    def __init__(self, kind, dev, base, time=OLD):
        self.kind, self.dev, self.base, self.time = kind, dev, base, time
        self.ops = []
        self.synced = 0       # ops certain, data and times
        self.data_synced = 0  # ops whose data is certain (fdatasync)

    def sync(self, data_only=False):
        self.data_synced = len(self.ops)
        if not data_only:
            self.synced = len(self.ops)


def apply_file(content, op):
    if op[0] == "write":
        _, offset, data = op
        content = content.ljust(offset, b"\0")
        return content[:offset] + data + content[offset + len(data):]
    if op[0] == "truncate":
        return content[:op[1]].ljust(op[1], b"\0")
    return content


def apply_dir(entries, op):
    entries = dict(entries)
    if op[0] == "link":
        entries[op[1]] = op[2]
    elif op[0] == "unlink":
        entries.pop(op[1], None)
    elif op[0] == "move" and op[1] in entries:
        entries[op[2]] = entries.pop(op[1])
    elif op[0] == "exchange" and op[1] in entries and op[2] in entries:
        entries[op[1]], entries[op[2]] = entries[op[2]], entries[op[1]]
    return entries


def subsets(items):
    for count in range(len(items) + 1):
        yield from itertools.combinations(items, count)


def file_options(node):
    """Counter of (content, date) over every state the file can be left in."""
    certain_data = node.ops[:node.data_synced]
    maybe = node.ops[node.data_synced:]
    if len(maybe) > 14:
        sys.exit(f"crash_states: {len(maybe)} unsynced changes of one file are too many to try")
    dated = lambda ops: any(op[0] in ("write", "truncate", "times") for op in ops)
    options = Counter()
    for chosen in subsets(maybe):
        content = node.base
        for op in certain_data + list(chosen):
            content = apply_file(content, op)
        if node.time == NEW or dated(node.ops[:node.synced]) or dated(chosen):
            options[(content, NEW)] += 1
        elif dated(certain_data):  # written for good, its date not
            options[(content, NEW)] += 1
            options[(content, OLD)] += 1
        else:
            options[(content, OLD)] += 1
    return options


def dir_options(node):
    maybe = node.ops[node.synced:]
    options = []
    for chosen in subsets(maybe):
        entries = node.base
        for op in node.ops[:node.synced] + list(chosen):
            entries = apply_dir(entries, op)
        options.append(entries)
    return options


class Board:
    def __init__(self, state):
        self.root = state["board"]
        self.nodes = {}
        self.at_path = {}
        for entry in state["entries"]:
            key = ("ino", entry["ino"])
            base = bytes.fromhex(entry["content"]) if entry["kind"] == "file" else {}
            self.nodes[key] = Node(entry["kind"], entry["dev"], base)
            self.at_path[entry["path"]] = key
        for path, key in self.at_path.items():
            if path != ".":
                self.nodes[self.at_path[os.path.dirname(path) or "."]].base[os.path.basename(path)] = key
        self.made = 0
        self.made_at = {}  # the path at which each file that the run made was made

    def entries(self, key):
        """A folder's entries as they are now, everything applied."""
        entries = self.nodes[key].base
        for op in self.nodes[key].ops:
            entries = apply_dir(entries, op)
        return entries

    def lookup(self, path):
        """The node that an absolute path leads to now, the folder that holds it and its last part."""
        if path != self.root and not path.startswith(self.root + "/"):
            return None, None, None
        key, folder, name = self.at_path["."], None, None
        for part in [p for p in path[len(self.root):].split("/") if p]:
            if key is None or self.nodes[key].kind != "dir":
                return None, None, None
            folder, name = key, part
            key = self.entries(key).get(part)
        return key, folder, name

    def make(self, folder, name, path):
        self.made += 1
        key = ("made", self.made)
        self.nodes[key] = Node("file", self.nodes[folder].dev, b"", time=NEW)
        self.nodes[folder].ops.append(("link", name, key))
        self.made_at[key] = os.path.relpath(path, self.root)
        return key


# One call of the trace: pid, name, arguments, result.
LINE = re.compile(r"^(\d+)\s+(?:[\d:.]+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+)(.*)$")
STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')
ANNOTATED = re.compile(r"(-?\d+|AT_FDCWD)<((?:\\x[0-9a-f]{2})*)>")


def unhex(text):
    return bytes(int(text[i + 2:i + 4], 16) for i in range(0, len(text), 4))


def calls(trace):
    pending = {}
    for line in open(trace, encoding="latin-1"):
        line = line.rstrip("\n")
        if line.endswith("<unfinished ...>"):
            pid = line.split()[0]
            pending[pid] = line[: -len("<unfinished ...>")]
            continue
        resumed = re.match(r"^(\d+)\s+(?:[\d:.]+\s+)?<\.\.\. \w+ resumed>(.*)$", line)
        if resumed:
            line = pending.pop(resumed.group(1), "") + resumed.group(2)
        match = LINE.match(line)
        if match:
            yield match.group(1), match.group(2), match.group(3), match.group(4), match.group(5)


class Replay:
    CHANGES = {"openat", "open", "creat", "write", "pwrite64", "ftruncate", "utimensat",
               "renameat2", "renameat", "rename", "unlinkat", "unlink"}
    SYNCS = {"fsync", "fdatasync", "syncfs", "sync"}

    def __init__(self, board, temporary):
        self.board = board
        self.fds = {}  # (pid, fd) -> [node key, position], shared by duplicates
        self.temporary = temporary
        self.copy = None

    def path_of(self, annotated):
        match = ANNOTATED.match(annotated.strip())
        return unhex(match.group(2)).decode("latin-1") if match else None

    def fd(self, pid, annotated):
        match = ANNOTATED.match(annotated.strip())
        return self.fds.get((pid, match.group(1))) if match else None

    def step(self, pid, name, args, result, rest):
        """Applies one call; true when it changed or synced anything."""
        board, nodes = self.board, self.board.nodes
        if result.startswith("-1"):
            return False
        parts = [p.strip() for p in re.split(r",\s*(?![^<]*>)", args)]
        if name in ("openat", "open", "creat"):
            flags = parts[2] if name == "openat" else parts[1] if name == "open" else "O_CREAT"
            path = self.path_of(result + rest)
            key, folder, last = board.lookup(path) if path else (None, None, None)
            changed = False
            if key is None and folder is not None and "O_CREAT" in flags:
                key = board.make(folder, last, path)
                if last == self.temporary:
                    self.copy = key
                changed = True
            elif key is not None and "O_TRUNC" in flags and nodes[key].kind == "file":
                nodes[key].ops.append(("truncate", 0))
                changed = True
            self.fds[(pid, result)] = [key, 0]
            return changed
        if name in ("dup", "dup2", "dup3") or (name == "fcntl" and "F_DUPFD" in parts[1]):
            if (pid, ANNOTATED.match(parts[0]).group(1)) in self.fds:
                self.fds[(pid, result)] = self.fd(pid, parts[0])
            return False
        if name == "close":
            self.fds.pop((pid, ANNOTATED.match(parts[0]).group(1)), None)
            return False
        if name == "sync":
            for node in nodes.values():
                node.sync()
            return True
        opened = self.fd(pid, parts[0]) if parts and ANNOTATED.match(parts[0]) else None
        if name in ("read", "lseek") and opened:
            opened[1] = int(result) if name == "lseek" else opened[1] + int(result)
            return False
        if name in ("fsync", "fdatasync", "syncfs"):
            if not opened or opened[0] is None:
                return False
            node = nodes[opened[0]]
            targets = [n for n in nodes.values() if n.dev == node.dev] if name == "syncfs" else [node]
            for target in targets:
                target.sync(data_only=name == "fdatasync" and target.kind == "file")
            return True
        if name in ("write", "pwrite64") and opened and opened[0] is not None:
            data = unhex(STRING.match(parts[1]).group(1))[: int(result)]
            offset = int(parts[3]) if name == "pwrite64" else opened[1]
            nodes[opened[0]].ops.append(("write", offset, data))
            if name == "write":
                opened[1] += len(data)
            return True
        if name == "ftruncate" and opened and opened[0] is not None:
            nodes[opened[0]].ops.append(("truncate", int(parts[1])))
            return True
        if name == "utimensat":
            # futimens is utimensat(fd, NULL, ...), and a date set through a look at the file
            # (O_PATH) is utimensat(fd, "", ..., AT_EMPTY_PATH): both date the descriptor's file.
            through_descriptor = parts[1] == "NULL" or (
                self.string(parts[1]) == "" and "AT_EMPTY_PATH" in parts[3])
            if through_descriptor and opened and opened[0] is not None:
                nodes[opened[0]].ops.append(("times",))
                return True
            if not through_descriptor:
                key, _, _ = board.lookup(os.path.join(self.path_of(parts[0]), self.string(parts[1])))
                if key is not None:
                    nodes[key].ops.append(("times",))
                    return True
            return False
        if name in ("renameat2", "renameat", "rename"):
            if name == "rename":
                old, new = self.string(parts[0]), self.string(parts[1])
                flags = ""
            else:
                old = os.path.join(self.path_of(parts[0]), self.string(parts[1]))
                new = os.path.join(self.path_of(parts[2]), self.string(parts[3]))
                flags = parts[4] if len(parts) > 4 else ""
            moved, old_folder, old_name = board.lookup(old)
            _, new_folder, new_name = board.lookup(new)
            if moved is None or new_folder is None:
                return False
            if old_folder == new_folder:
                kind = "exchange" if "RENAME_EXCHANGE" in flags else "move"
                nodes[old_folder].ops.append((kind, old_name, new_name))
            else:  # a step of each folder of its own: neither waits for the other
                nodes[old_folder].ops.append(("unlink", old_name))
                nodes[new_folder].ops.append(("link", new_name, moved))
            return True
        if name in ("unlinkat", "unlink"):
            path = (self.string(parts[0]) if name == "unlink"
                    else os.path.join(self.path_of(parts[0]), self.string(parts[1])))
            key, folder, last = board.lookup(path)
            if key is not None:
                nodes[folder].ops.append(("unlink", last))
                return True
        return False

    @staticmethod
    def string(text):
        return unhex(STRING.match(text).group(1)).decode("latin-1")


def judge(board, log_name, old_log, new_log, upload_names, finished):
    """(states, bad states, what a bad one looks like) at this crash point."""
    nodes = board.nodes
    folders = [k for k, n in nodes.items() if n.kind == "dir"]
    files = [k for k, n in nodes.items() if n.kind == "file"]
    file_opts = {k: file_options(nodes[k]) for k in files}
    folder_opts = {k: dir_options(nodes[k]) for k in folders}
    originals = {name: nodes[board.at_path[name]].base if name in board.at_path else b""
                 for name in upload_names}
    total = bad = 0
    example = None
    for chosen in itertools.product(*(folder_opts[k] for k in folders)):
        entries_of = dict(zip(folders, chosen))

        def at(name):
            key = board.at_path["."]
            for part in name.split("/"):
                key = entries_of[key].get(part) if key in entries_of else None
                if key is None:
                    return None
            return key

        log_key = at(log_name)
        uploads = {name: at(name) for name in upload_names}
        related = {log_key} | set(uploads.values())
        others = 1
        for key in files:
            if key not in related:
                others *= sum(file_opts[key].values())
        log_opts = file_opts.get(log_key, Counter()) if log_key else Counter()
        log_total = sum(log_opts.values()) or 1
        as_old = sum(c for (content, _), c in log_opts.items() if content == old_log)
        as_new = sum(c for (content, _), c in log_opts.items() if content == new_log)
        kept_bytes = redated = all_uploads = 1
        for name, key in uploads.items():
            if key is None:  # only a file that the run makes may be missing, and only in the old log
                redated = 0
                if name in board.at_path:
                    kept_bytes = 0
                continue
            opts = file_opts[key]
            all_uploads *= sum(opts.values())
            kept_bytes *= sum(c for (content, _), c in opts.items() if content == originals[name])
            redated *= sum(c for (content, date), c in opts.items()
                           if content == originals[name] and date == NEW)
        states = log_total * all_uploads * others
        good = ((0 if finished else as_old * kept_bytes) + as_new * redated) * others
        total += states
        bad += states - good
        if states > good and example is None:
            example = describe(log_key, log_opts, old_log, new_log, uploads, file_opts, originals)
    return total, bad, example


def describe(log_key, log_opts, old_log, new_log, uploads, file_opts, originals):
    contents = {("old log" if c == old_log else "new log" if c == new_log else f"{len(c)} other bytes")
                for (c, _), n in log_opts.items()} if log_key else {"nothing"}
    words = ["the log's name may hold: " + ", ".join(sorted(contents))]
    for name, key in uploads.items():
        if key is None:
            words.append(f"{name}: missing")
        else:
            dates = sorted({d for (c, d) in file_opts[key] if c == originals[name]})
            words.append(f"{name}: date {'/'.join(dates)}")
    return "; ".join(words)


def check(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("state")
    parser.add_argument("trace")
    parser.add_argument("--log", required=True)
    parser.add_argument("--temporary", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--upload", action="append", default=[])
    parser.add_argument("--drop-syncs-before-copy", action="store_true")
    options = parser.parse_args(arguments)
    board = Board(json.load(open(options.state)))
    old_log = board.nodes[board.at_path[options.log]].base
    new_log = open(options.new, "rb").read()
    replay = Replay(board, os.path.basename(options.temporary))
    points = states = bad = bad_points = 0
    trace = list(calls(options.trace))
    before = "the start of the run"
    copy_synced = False
    changed = True  # the state before the first call
    for index, call in enumerate(trace + [("", "", "", "", "")]):
        pid, name, args, result, rest = call
        finished = index == len(trace)
        if not finished and name not in Replay.CHANGES | Replay.SYNCS:
            if name in ("dup", "dup2", "dup3", "fcntl", "close", "read", "lseek"):
                replay.step(pid, name, args, result, rest)
            continue
        # A crash here, before the call; where nothing changed since the last one, the same.
        if changed or finished:
            changed = False
            points += 1
            total, wrong, example = judge(board, options.log, old_log, new_log, options.upload,
                                          finished)
            states += total
            bad += wrong
            if wrong:
                bad_points += 1
                print(f"after {before}: {wrong} of {total} states wrong: {example}")
        if finished:
            break
        if name in Replay.SYNCS and is_copy_sync(replay, pid, name, args):
            copy_synced = True
        if options.drop_syncs_before_copy and name in Replay.SYNCS and not copy_synced:
            continue
        if replay.step(pid, name, args, result, rest):
            before = f"call {index + 1} ({name} {names_in(args)})"
            changed = True
    print(f"{points} crash points, {states} states, {bad} wrong at {bad_points} of them")
    return 1 if bad else 0


def is_copy_sync(replay, pid, name, args):
    match = ANNOTATED.match(args.strip())
    opened = replay.fds.get((pid, match.group(1))) if match else None
    return name == "fsync" and opened is not None and opened[0] == replay.copy


def names_in(args):
    """The names and the files of descriptors in a call's arguments, readable."""
    found = [unhex(m.group(1) if m.group(1) is not None else m.group(2)).decode("latin-1")
             for m in re.finditer(r'<((?:\\x[0-9a-f]{2})*)>|"((?:\\x[0-9a-f]{2})*)"', args)]
    return " ".join(os.path.basename(name) or name for name in found)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "scan":
        json.dump(scan(sys.argv[2]), sys.stdout)
        sys.exit(0)
    if len(sys.argv) >= 2 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2:]))
    sys.exit(__doc__)
