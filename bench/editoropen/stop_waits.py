#!/usr/bin/env python3
"""stop_waits.py GROUP TAG < PERF_SCRIPT: the figures of run_stop_waits from
`perf script -F tid,time,event --show-switch-events` of its probes
(GROUP:NAMETAG at a function's entry, GROUP:NAMETAG__return at its return).

The keys are the stops after the longest spell without one (the colouring of
the whole text, which comes between the open and the first key). A pass is
running at a stop when its thread has entered a task body and not returned
from it; its wait is from the stop's entry to that body's return, split by
the thread's switches into time on a processor and time off one."""
import collections
import math
import sys


def spread(figures):
    figures = sorted(figures)
    rank = lambda share: figures[max(1, math.ceil(share * len(figures))) - 1]
    return figures, rank


def print_figures(name, waits, cores=None):
    print("stop_wait_%s_count %d" % (name, len(waits)))
    if not waits:
        return
    waits, rank = spread(waits)
    for suffix, share in (("median", 0.5), ("p90", 0.9), ("p99", 0.99)):
        print("stop_wait_%s_%s_ms %.2f" % (name, suffix, rank(share)))
    print("stop_wait_%s_max_ms %.2f" % (name, waits[-1]))
    print("stop_wait_%s_over_2ms %d" % (name, sum(1 for w in waits if w > 2.0)))
    if cores:
        cores, rank = spread(cores)
        for suffix, share in (("p90", 0.9), ("p99", 0.99)):
            print("stop_wait_%s_core_%s_ms %.2f" % (name, suffix, rank(share)))
        print("stop_wait_%s_core_max_ms %.2f" % (name, cores[-1]))


def main():
    group = sys.argv[1] + ":"
    tag = sys.argv[2]
    frames = collections.defaultdict(list)  # thread -> names of the functions it is in
    on_core = {}  # thread -> (on a processor, since when)
    stops = []
    current = None
    key_thread = None

    def account(thread, until):
        if current is None or thread not in current["running"] or thread in current["ends"]:
            return
        core, since = on_core.get(thread, (True, current["start"]))
        if core:
            current["core"][thread] += until - max(since, current["start"])

    for line in sys.stdin:
        fields = line.split()
        if len(fields) < 3:
            continue
        thread = int(fields[0])
        time = float(fields[1].rstrip(":")) * 1000.0
        if fields[2] == "PERF_RECORD_SWITCH":
            account(thread, time)
            on_core[thread] = (fields[3] == "IN", time)
            continue
        event = fields[2].rstrip(":")
        if not event.startswith(group):
            continue
        event = event[len(group):]
        returning = event.endswith("__return")
        name = event[: -len("__return")] if returning else event
        if not name.endswith(tag):
            continue
        name = name[: -len(tag)]
        if name == "stop":
            key_thread = key_thread or thread
            if thread != key_thread:
                continue
            if not returning:
                running = {}
                for other, names in frames.items():
                    tasks = [n for n in names if n.endswith("_task")]
                    if other != thread and tasks:
                        passes = [n for n in names if not n.endswith("_task")]
                        running[other] = tasks[0] + ("." + passes[-1] if passes else "")
                current = {"start": time, "running": running, "ends": {},
                           "core": collections.defaultdict(float)}
            elif current:
                for other in current["running"]:
                    if other not in current["ends"]:
                        account(other, time)
                        current["ends"][other] = time - current["start"]
                current["wait"] = time - current["start"]
                stops.append(current)
                current = None
            continue
        names = frames[thread]
        if not returning:
            names.append(name)
            continue
        while names and names[-1] != name:
            names.pop()
        if names:
            names.pop()
        if name.endswith("_task") and current and thread in current["running"] and thread not in current["ends"]:
            account(thread, time)
            current["ends"][thread] = time - current["start"]

    starts = [stop["start"] for stop in stops]
    if len(starts) > 1:
        first = max(range(1, len(starts)), key=lambda i: starts[i] - starts[i - 1])
        stops = stops[first:]
    print_figures("all", [stop["wait"] for stop in stops])
    print_figures("idle", [stop["wait"] for stop in stops if not stop["running"]])
    print_figures("busy", [stop["wait"] for stop in stops if stop["running"]])
    waits = collections.defaultdict(list)
    cores = collections.defaultdict(list)
    for stop in stops:
        for thread, name in stop["running"].items():
            waits[name].append(stop["ends"][thread])
            cores[name].append(stop["core"][thread])
    for name in sorted(waits, key=lambda n: -len(waits[n])):
        print_figures(name, waits[name], cores[name])


main()
