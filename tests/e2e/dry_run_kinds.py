"""The random boards of dry_run_boards.py: the kinds of record and of board, and how a board is
made. A board is the folder of a DOSBox board: FILES (the root of drive C:'s uploads), OPUS with
the log and its own FILES, run from OPUS; with a drive map half the time.
"""

import contextlib
import os
import random
from dataclasses import dataclass, field

PAST = 981173106  # 2001-02-03, the date that every upload arrives with
RECORD_PREFIX = b"= 12 Dec 10:00:00 "
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
EXTENSIONS = ("ZIP", "ARC", "TXT", "LZH", "DAT", "GIF")
TEMPORARY = "OPUS/OPUS.$$$"
COMPLETE = "OPUS/OPUS.$NL"  # a complete copy, left half way to the log's place by a stopped run


# Each kind of board, with the share of boards of that kind.
BOARD_KINDS = {
    "drive map": 0.5,
    "temporary log a folder": 0.02,
    "temporary log a link": 0.02,
    "temporary log read-only": 0.02,
    "leftover cut short": 0.02,
    "leftover with lines of its own": 0.02,
    "every kept-aside name taken": 0.02,
    "log held open": 0.02,
    "half-done copy and no log": 0.02,
    "half-done copy beside the log": 0.02,
    "half-done copy cut short": 0.02,
    "half-done copy of another log": 0.02,
    "half-done copy of another log, every kept name taken": 0.01,
    "half-done copy a folder": 0.01,
}


@dataclass
class Record:
    line: int
    name: str  # as the record writes it
    target: str | None  # the file that it leads to, from the board's folder, where known
    kind: str


@dataclass
class Entry:
    kind: str  # "file", "folder" or "link"
    content: bytes = b""
    mode: int = 0o644
    roots: bool = False  # root's, on a board user's board
    target: str = ""  # a link's


@dataclass
class Board:
    rng: random.Random
    owner: tuple | None  # (uid, gid) of the board user, or None for the runner's own
    root: str = ""
    drives: str = ""
    log_name: str = "OPUS.LOG"
    log_lines: list = field(default_factory=list)
    records: dict = field(default_factory=dict)
    entries: dict = field(default_factory=dict)
    kinds: set = field(default_factory=set)
    held_open: bool = False
    appended: bytes = b""  # what the run adds to the log from a leftover before it reads it
    premarked: set = field(default_factory=set)  # the lines that a half-done copy marks
    log_in_copy: bool = False  # the log's text only in the half-done copy, the log removed
    used: set = field(default_factory=set)  # every name given, in capitals

    log_path = "OPUS/OPUS.LOG"

    def __post_init__(self):
        self.entries.update({"FILES": Entry("folder"), "OPUS": Entry("folder"),
                             "OPUS/FILES": Entry("folder")})
        self.map = self.rng.random() < BOARD_KINDS["drive map"]
        if self.map:
            self.kinds.add("drive map")
            self.log_name = self.rng.choice(["OPUS.LOG", "C:\\OPUS\\OPUS.LOG"])
        for _ in range(self.rng.randint(1, 14)):
            self.add_line()
        for name, share in BOARD_KINDS.items():
            if name != "drive map" and self.rng.random() < share:
                self.kinds.add(name)
                BOARD_MAKERS[name](self)
                break

    @property
    def log_folder(self):
        return os.path.join(self.root, "OPUS")

    def is_run_file(self, path):
        """The temporary log and the names a leftover is kept aside under: the run's own."""
        return path in (TEMPORARY, COMPLETE) or (path.startswith("OPUS/OPUS.$") and
                                                 path[-2:].isdigit())

    def add_line(self):
        number = len(self.log_lines) + 1
        draw = self.rng.random()
        if draw < 0.2:
            self.log_lines.append(b"+ 12 Dec 10:00:00 OPUS Caller: Ann Example of Springfield")
            return
        if draw < 0.3:
            name, _ = make_upload(self, b"x")  # handled before: its upload is left alone
            self.log_lines.append(RECORD_PREFIX + b"OPUs UL-  " + name.encode("latin-1"))
            return
        kinds = [k for k in RECORD_KINDS if self.owner or k != "another user's upload"]
        kind = self.rng.choice(kinds)
        name, target = RECORD_KINDS[kind](self)
        self.kinds.add(kind)
        self.records[number] = Record(number, name, target, kind)
        self.log_lines.append(RECORD_PREFIX + b"OPUS UL-  " + name.encode("latin-1"))

    def new_name(self):
        """A name that no other file of the board has, in any case."""
        while True:
            stem = "".join(self.rng.choice(LETTERS) for _ in range(self.rng.randint(1, 8)))
            name = f"{stem}.{self.rng.choice(EXTENSIONS)}"
            if name not in self.used:
                self.used.add(name)
                return name

    def spelled(self, name):
        """The name in the case that a board may write it in."""
        return self.rng.choice([name, name.lower(), name.capitalize()])

    def place(self):
        """A folder of uploads, as the board's folder has it and as a record writes it."""
        choices = [("OPUS/FILES", "FILES\\"), ("OPUS", "")]
        if self.map:
            choices += [("FILES", "\\FILES\\"), ("FILES", "C:\\FILES\\"), ("FILES", "c:files\\")]
        return self.rng.choice(choices)

    def describe(self):
        lines = [f"TOUCHLOG_DRIVES={self.drives!r} log {self.log_name!r}"]
        lines += [f"{n:3} {line.decode('latin-1')}" for n, line in
                  enumerate(self.log_lines, start=1)]
        lines += [f"    {path}: {entry.kind} {oct(entry.mode)}{' root' * entry.roots}"
                  for path, entry in sorted(self.entries.items())]
        return "\n".join(lines)


def make_upload(board, content, mode=0o644, roots=False):
    folder, written = board.place()
    name = board.new_name()
    path = f"{folder}/{name}"
    board.entries[path] = Entry("file", content, mode, roots)
    return written + board.spelled(name), path


def missing_upload(board):
    folder, written = board.place()
    name = board.spelled(board.new_name())
    return written + name, f"{folder}/{name}"


def record_again(board):
    earlier = [r for r in board.records.values() if r.kind != "again"]
    if not earlier:
        return make_upload(board, b"again")
    record = board.rng.choice(earlier)
    return record.name, record.target


def file_as_folder(board):
    name, path = make_upload(board, b"a file")
    return name + "\\" + board.new_name(), None


def folder_as_upload(board):
    folder, written = board.place()
    name = board.new_name()
    board.entries[f"{folder}/{name}"] = Entry("folder")
    return written + board.spelled(name), None


def link_to_nothing(board):
    folder, written = board.place()
    name = board.new_name()
    board.entries[f"{folder}/{name}"] = Entry("link", target="NOWHERE.ZIP")
    return written + name, None


def the_log(board):
    return board.rng.choice(["OPUS.LOG", "opus.log"] + ["C:\\OPUS\\OPUS.LOG"] * board.map), None


def the_temporary_log(board):
    return board.rng.choice(["OPUS.$$$", "opus.$$$"] + ["C:\\OPUS\\Opus.$$$"] * board.map), None


RECORD_KINDS = {
    "upload": lambda board: make_upload(board, b"PK\x03\x04 an archive"),
    "empty upload": lambda board: make_upload(board, b""),
    "missing upload": missing_upload,
    "missing folder": lambda board: ("FILES\\NOPE\\" + board.new_name(), None),
    "read-only upload": lambda board: make_upload(board, b"read-only", mode=0o444),
    "another user's upload": lambda board: make_upload(board, b"root's", roots=True),
    "folder as upload": folder_as_upload,
    "file as folder": file_as_folder,
    "name of a folder": lambda board: ("FILES\\", None),
    "no name": lambda board: ("", None),
    "link to nothing": link_to_nothing,
    "a device": lambda board: ("/dev/null", None),
    "unknown drive": lambda board: ("Q:\\" + board.new_name(), None),
    "the log": the_log,
    "the temporary log": the_temporary_log,
    "again": record_again,
}


def leftover(board, lines):
    board.entries[TEMPORARY] = Entry("file", b"".join(line + b"\r\n" for line in lines), 0o600)


def own_lines_and_names_taken(board):
    leftover(board, [b"a late line that the log lacks"])
    board.appended = b"a late line that the log lacks\r\n"  # with no name to keep it aside under
    for kept in range(1, 100):
        board.entries[f"OPUS/OPUS.${kept:02}"] = Entry("file", b"kept before", 0o600)


def mark(line):
    return line[:21] + b"s" + line[22:]


def half_done_copy(board, log_in_copy=False, cut=False):
    """The copy that a run stopped half way through its replacement by names leaves: the log's
    lines up to some line (all of them where the log was removed), some of its new records marked
    by that run and so no longer new; cut short in a line, where a run that finished it was
    stopped in its turn."""
    count = len(board.log_lines) if log_in_copy else board.rng.randint(0, len(board.log_lines))
    text = b""
    for number, line in enumerate(board.log_lines[:count], start=1):
        if number in board.records and board.rng.random() < 0.5:
            board.premarked.add(number)
            del board.records[number]
            line = mark(line)
        text += line + b"\r\n"
    if cut and count < len(board.log_lines):
        line = board.log_lines[count]
        piece = board.rng.randint(1, len(line) - 1)
        if piece > 21 and count + 1 in board.records and board.rng.random() < 0.5:
            board.premarked.add(count + 1)
            del board.records[count + 1]
            line = mark(line)
        text += line[:piece]
    board.entries[COMPLETE] = Entry("file", text, 0o644)
    board.log_in_copy = log_in_copy


def another_logs_copy(board, names_taken=False):
    board.entries[COMPLETE] = Entry("file", b"a line of another log\r\n", 0o644)
    for kept in range(1, 100 if names_taken else 0):
        board.entries[f"OPUS/OPUS.${kept:02}"] = Entry("file", b"kept before", 0o600)


BOARD_MAKERS = {
    "temporary log a folder": lambda board: board.entries.update({TEMPORARY: Entry("folder")}),
    "temporary log a link": lambda board: board.entries.update(
        {TEMPORARY: Entry("link", target="OPUS.LOG")}),
    "temporary log read-only": lambda board: board.entries.update(
        {TEMPORARY: Entry("file", b"read-only", 0o444)}),
    "leftover cut short": lambda board: leftover(
        board, board.log_lines[:board.rng.randint(0, len(board.log_lines))]),
    "leftover with lines of its own": lambda board: leftover(board, [b"a late line"]),
    "every kept-aside name taken": own_lines_and_names_taken,
    "log held open": lambda board: setattr(board, "held_open", True),
    "half-done copy and no log": lambda board: half_done_copy(board, log_in_copy=True),
    "half-done copy beside the log": half_done_copy,
    "half-done copy cut short": lambda board: half_done_copy(board, cut=True),
    "half-done copy of another log": another_logs_copy,
    "half-done copy of another log, every kept name taken":
        lambda board: another_logs_copy(board, names_taken=True),
    "half-done copy a folder": lambda board: board.entries.update({COMPLETE: Entry("folder")}),
}


@contextlib.contextmanager
def make_board(board, root):
    """Makes the board in the empty folder root, every file and folder in the past and the board
    user's, and holds the log open for writing while the board is used where its kind says."""
    board.root = root
    board.drives = f"C={root}" if board.map else ""
    os.makedirs(root)
    for path, entry in sorted(board.entries.items()):
        full = os.path.join(root, path)
        if entry.kind == "folder":
            os.makedirs(full, exist_ok=True)
        elif entry.kind == "link":
            os.symlink(entry.target, full)
        else:
            with open(full, "wb") as file:
                file.write(entry.content)
            os.chmod(full, entry.mode)
    if not board.log_in_copy:
        with open(os.path.join(root, board.log_path), "wb") as file:
            file.write(b"".join(line + b"\r\n" for line in board.log_lines))
    for folder, folders, files in os.walk(root, topdown=False):
        for name in files + folders:
            full = os.path.join(folder, name)
            entry = board.entries.get(os.path.relpath(full, root))
            if board.owner:
                owner = (0, 0) if entry and entry.roots else board.owner
                os.lchown(full, *owner)
            os.utime(full, (PAST, PAST), follow_symlinks=False)
    if board.owner:
        os.lchown(root, *board.owner)
    held = open(os.path.join(root, board.log_path), "ab") if board.held_open else None
    try:
        yield held
    finally:
        if held:
            held.close()
