#!/usr/bin/env python3
"""Starts a program waiting in a tmux pane and times it until the statistics panel shows a count.

    screenwait.py SOCKET CONF PID COUNT TIMEOUT [TREE]

The pane (session "t" of the server on SOCKET) runs a shell waiting for a line before it execs
the program; PID is that shell. One control-mode client of the server is the only process here:
once it is attached it notes the clock and sends the line (Enter), then sleeps until the pane
writes something, and only then (at most every 2 ms) asks the server for the pane's text through
the same connection. Starting a tmux client, grep and sed for every look, as a polling loop does,
takes a processor from the program being timed; and a watcher started after the program would
still be starting (the interpreter, the attach) while a short run ends.

Prints "SECONDS CPU FRAME TREE" once the number below "Logged" equals COUNT and the tree shows:
the time from the Enter until the count showed and the processor time of PID (the program, once
exec'd) at that moment; the time until the screen's frame first showed (the statistics panel's
"Logged"); and the time until the tree first showed (a branch line of the tree window, "├──name"
or "└──name" behind the window's left edge, where the logo stood while the log ran). With TREE 0 (a tree without folders) the tree is
not waited for and its time is "-". A capture is asked for at most every 2 ms after
the pane wrote, so each time is late by up to that much.
"""
import os
import re
import select
import subprocess
import sys
import time

socket, conf, pid, want, timeout = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], float(sys.argv[5])
wait_tree = len(sys.argv) < 7 or sys.argv[6] != "0"
ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks


def logged(lines):
    for i, line in enumerate(lines[:-1]):
        if "Logged" in line:
            m = re.search(r"Files +([0-9,]+)", lines[i + 1])
            if m:
                return m.group(1)
    return None


client = subprocess.Popen(["tmux", "-L", socket, "-f", conf, "-C", "attach", "-f", "ignore-size", "-t", "t"],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)
out = client.stdout.fileno()
deadline = time.time() + timeout
started = None  # the clock when the Enter went
last_ask = 0.0
asking = False  # a capture was asked for and its reply has not ended
dirty = False   # the pane wrote something since the last capture was asked for
block = None
pending = b""
count_at = frame_at = tree_at = None  # the times these first showed
count_cpu = None


def tree_shown(lines):
    return any(re.match(r"[░▓] [│ ]*[├└]──[^─\s]", line) for line in lines)


def send(command):
    client.stdin.write(command.encode() + b"\n")
    client.stdin.flush()


def ask():
    global asking, dirty, last_ask
    asking, dirty, last_ask = True, False, time.time()
    send("capture-pane -p -t t")


try:
    while True:
        now = time.time()
        if now > deadline:
            sys.exit("screenwait.py: gave up")
        wait = None if not dirty or asking else max(0.0, last_ask + 0.002 - now)
        if wait == 0.0:
            ask()
            continue
        ready, _, _ = select.select([out], [], [], wait if wait is not None else deadline - now)
        if not ready:
            continue
        data = os.read(out, 65536)
        if not data:
            sys.exit("screenwait.py: the server went away")
        pending += data
        *lines, pending = pending.split(b"\n")
        for raw in lines:
            line = raw.decode("utf-8", "replace")
            if line.startswith("%begin"):
                block = []
            elif line.startswith("%end") or line.startswith("%error"):
                captured, block = block or [], None
                if started is None:  # the attach's own reply: attached, so start the program
                    started = time.time()
                    send("send-keys -t t Enter")
                elif asking:
                    asking = False
                    seen = time.time() - started
                    if frame_at is None and any("Logged" in line for line in captured):
                        frame_at = seen
                    if tree_at is None and tree_shown(captured):
                        tree_at = seen
                    if count_at is None and logged(captured) == want:
                        count_at, count_cpu = seen, cpu_seconds()
                    if count_at is not None and (tree_at is not None or not wait_tree):
                        tree = f"{tree_at:.3f}" if tree_at is not None else "-"
                        print(f"{count_at:.3f} {count_cpu:.3f} {frame_at:.3f} {tree}")
                        sys.exit(0)
            elif block is not None:
                block.append(line)
            elif started is not None:  # output of the pane, or a notice of the server
                dirty = True
finally:
    client.terminate()
