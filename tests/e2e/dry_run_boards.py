#!/usr/bin/env python3
"""Random boards, each run first with --dry-run and then for real, with and without --keep-going:
the dry run changes nothing on the board (bytes, dates, modes, owners, names), and each of its
lines is held against what happened to its record's upload in the run (re-dated, created, marked
only, failed with that number, not reached); the exit statuses are the same.

Usage: dry_run_boards.py TOUCHLOG SCRATCH [--boards N] [--seed S] [--owner UID:GID] [--board I]
Each board is made from its own seed (the run's seed and its number), in a folder of SCRATCH that
is removed once it is checked; a board that fails is told with its number, to be made again with
--board. Exits 1 when a board failed.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing left in the source tree
from dry_run_kinds import BOARD_KINDS, RECORD_KINDS, Board, make_board

RUN_TIMEOUT = 20
VERDICTS = ("re-date", "create empty", "mark only: the log or its temporary log", "not reached")
FAILURE_LINE = re.compile(r"^Error (\d+)  at pgm-ctr: (\d+) $")
FAILED_RECORD = re.compile(r"^touchlog: (?:.*\(line (\d+) of .*\)|line (\d+) of .*?): ")


def snapshot(root):
    """Every name under the board with what may not change: kind, mode, owner, size, dates (not
    the time of the last read) and bytes or a link's target."""
    seen = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            if os.path.islink(path):
                content = os.readlink(path)
            elif os.path.isfile(path) and status.st_mode & 0o444:
                with open(path, "rb") as file:
                    content = file.read()
            else:
                content = None
            seen[os.path.relpath(path, root)] = (status.st_mode, status.st_uid, status.st_gid,
                                                 status.st_size, status.st_mtime_ns,
                                                 status.st_ctime_ns, content)
    return seen


def run(touchlog, board, arguments):
    """Runs touchlog from the log's folder, away from any terminal (so its console is standard
    error), and returns the exit status, its lines of standard output and of standard error."""
    environment = {"PATH": "/usr/bin:/bin"}
    if board.drives:
        environment["TOUCHLOG_DRIVES"] = board.drives
    done = subprocess.run([touchlog, *arguments, board.log_name], cwd=board.log_folder,
                          env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=RUN_TIMEOUT, check=False)
    return (done.returncode, done.stdout.decode("latin-1").splitlines(),
            done.stderr.decode("latin-1").splitlines())


def verdicts_of(board, lines, problems, what, failed=False):
    """The verdict of each record's line, by the record's line number in the log; a run that failed
    as a whole (failed) stops giving them where it failed."""
    verdicts = {}
    for line in lines:
        match = re.match(r"^line (\d+): (.*)$", line)
        record = board.records.get(int(match.group(1))) if match else None
        if record is None:
            problems.append(f"{what}: a line for no new record: {line!r}")
            continue
        rest = match.group(2)
        if record.name:
            if not rest.startswith(record.name + ": "):
                problems.append(f"{what}: {line!r} does not name {record.name!r}")
                continue
            rest = rest[len(record.name) + 2:]
        if rest not in VERDICTS and not re.match(r"^\d+ ", rest):
            problems.append(f"{what}: {line!r} says no verdict")
        verdicts[record.line] = rest
    missing = set(board.records) - set(verdicts)
    if missing and not failed:
        problems.append(f"{what}: no line for the records of lines {sorted(missing)}")
    return verdicts


def failed_records(errors):
    """The failure number of each record that the run's failure lines name, by line number."""
    failed = {}
    for first, second in zip(errors, errors[1:]):
        failure = FAILURE_LINE.match(first)
        record = FAILED_RECORD.match(second)
        if failure and record:
            failed[int(record.group(1) or record.group(2))] = int(failure.group(1))
    return failed


def marked_log(board, handled):
    """The log as the run writes it, with the records of the lines given marked, and those that a
    half-done copy marks, which the run puts in the log's place first."""
    lines = []
    for number, line in enumerate(board.log_lines, start=1):
        if number in handled or number in board.premarked:
            line = line[:21] + b"s" + line[22:]
        lines.append(line + b"\r\n")
    return b"".join(lines) + board.appended


def check_lines(verdicts, outcome, what, board, problems):
    """The run's lines (--verbose) and failure lines against the dry run's, record by record: the
    records that the run reaches, each with the dry run's words, and the failures foreseen."""
    _, output, errors = outcome
    done = {n: v for n, v in verdicts.items() if v != "not reached"}
    said = verdicts_of(board, output, [], what)
    for number, verdict in done.items():
        if said.get(number) != verdict:
            problems.append(f"{what}: line {number} foreseen as {verdict!r}, "
                            f"done as {said.get(number)!r}")
    for number in set(said) - set(done):
        problems.append(f"{what}: line {number} was not to be reached, but says {said[number]!r}")
    failed = failed_records(errors)
    foreseen = {n: int(v.split()[0]) for n, v in verdicts.items() if v[0].isdigit()}
    if failed != foreseen:
        problems.append(f"{what}: records failed with {failed}, foreseen {foreseen}")


def check_effects(board, root, before, verdicts, started, keep_going, what, problems):
    """What the run did to the board: each upload that the dry run said would be re-dated or made
    is, with nothing else of it changed, and nothing else on the board changed but the log, which
    is the marked copy, or the old log where a failing record ended the run."""
    after = snapshot(root)
    reached = {n: v for n, v in verdicts.items() if v != "not reached"}
    changed = set()
    for number, verdict in reached.items():
        target = board.records[number].target
        if verdict not in ("re-date", "create empty") or target is None:
            continue
        changed.add(target)
        was, now = before.get(target), after.get(target)
        if now is None or not os.path.isfile(os.path.join(root, target)):
            problems.append(f"{what}: line {number}: {target} is not there")
        elif verdict == "create empty" and was is not None:
            problems.append(f"{what}: line {number}: {target} was there, yet made")
        elif now[4] < started:
            problems.append(f"{what}: line {number}: {target} was not re-dated")
        elif was is not None and was[:3] + was[6:] != now[:3] + now[6:]:
            problems.append(f"{what}: line {number}: {target} changed more than its date")
        elif was is None and (now[6] != b"" or board.owner and now[1:3] != board.owner):
            problems.append(f"{what}: line {number}: {target} was made with bytes, or not the "
                            f"board user's")
    ended = not keep_going and any(v[0].isdigit() for v in verdicts.values())
    handled = {n for n, v in reached.items() if not v[0].isdigit()}
    log = board.log_path
    expected = marked_log(board, set() if ended else handled)
    if after.get(log, (None,) * 7)[6] != expected:
        problems.append(f"{what}: the log is not the {'old log' if ended else 'marked copy'}")
    for path in set(before) | set(after):
        if path in changed or path == log or board.is_run_file(path):
            continue
        if path not in after or path not in before:
            problems.append(f"{what}: {path} was {'made' if path in after else 'removed'}")
        elif os.path.isdir(os.path.join(root, path)):
            if before[path][:3] != after[path][:3]:
                problems.append(f"{what}: the folder {path} changed")
        elif before[path] != after[path]:
            problems.append(f"{what}: {path} changed, and no record was to change it")


def check_board(touchlog, scratch, seed, number, owner):
    """Makes the board twice, runs each copy, and returns what went wrong, what the dry run changed
    (which nothing excuses), the board's kinds and its description."""
    problems = []
    changes = []
    board = Board(random.Random(f"{seed}/{number}"), owner)  # the same board for both runs
    root = os.path.join(scratch, f"board{number}")
    try:
        for keep_going in (False, True):
            options = ["--keep-going"] if keep_going else []
            with_options = " with --keep-going" if keep_going else ""
            shutil.rmtree(root, ignore_errors=True)
            with make_board(board, root):
                before = snapshot(root)
                dry = run(touchlog, board, ["--dry-run", *options])
                if snapshot(root) != before:
                    changes.append(f"the dry run{with_options} changed the board")
                verdicts = verdicts_of(board, dry[1], problems, "the dry run", bool(dry[2]))
                started = time.time_ns() - 10**9
                real = run(touchlog, board, ["--verbose", *options])
            if real[0] != dry[0]:
                problems.append(f"exit status {real[0]} of the run{with_options}, "
                                f"{dry[0]} foreseen")
            if dry[2] and (dry[2][:1] != real[2][:1]):
                problems.append(f"the dry run failed with {dry[2][:1]}, the run with {real[2][:1]}")
            elif not dry[2]:
                what = "the run" + with_options
                check_lines(verdicts, real, what, board, problems)
                check_effects(board, root, before, verdicts, started, keep_going, what, problems)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return problems, changes, board.kinds, board.describe()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("touchlog")
    parser.add_argument("scratch")
    parser.add_argument("--boards", type=int, default=2000)
    parser.add_argument("--seed", default="33")
    parser.add_argument("--owner", help="UID:GID of the board user who owns every board")
    parser.add_argument("--board", type=int, help="only the board of this number")
    arguments = parser.parse_args()
    owner = tuple(map(int, arguments.owner.split(":"))) if arguments.owner else None
    numbers = [arguments.board] if arguments.board is not None else range(arguments.boards)
    failed = 0
    kinds_seen = set()
    # Processes, not threads: the look at a board's every file is Python's own work.
    with concurrent.futures.ProcessPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        checks = {pool.submit(check_board, arguments.touchlog, arguments.scratch, arguments.seed,
                              n, owner): n for n in numbers}
        for done in concurrent.futures.as_completed(checks):
            number = checks[done]
            problems, changes, kinds, description = done.result()
            kinds_seen.update(kinds)
            problems = changes + problems
            if problems:
                failed += 1
                print(f"FAIL board {number} (--seed {arguments.seed} --board {number}, "
                      f"kinds {sorted(kinds)}):")
                for problem in problems[:8]:
                    print(f"  {problem}")
                print("  " + description.replace("\n", "\n  "))
    # Every kind is made where there are boards enough, so that none drops out unseen.
    unmade = (set(RECORD_KINDS) | set(BOARD_KINDS)) - kinds_seen
    if owner is None:
        unmade.discard("another user's upload")
    if arguments.board is None and arguments.boards >= 500 and unmade:
        print(f"FAIL kinds that no board had: {sorted(unmade)}")
        failed += 1
    print(f"{len(numbers) - failed} boards agreed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
