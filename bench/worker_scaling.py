#!/usr/bin/env python3
"""How well the whole-document workers scale, and how often they wait on each other.

For each file and row, in one process and alternating: the single-page method page by page on
one thread, then the whole-document method on its workers, each on a freshly opened document
so both start with cold caches. Rows: get_all_text against get_text_plain, and
get_all_dicts_json against get_json. Per round it prints the wall times, the speedup (sequential / workers), the CPU time of the
workers over their wall time (near the thread count when nothing waits) and the voluntary
context switches of the call per page (a thread that blocks on a lock switches voluntarily; one that the
loaded machine preempts does not).

    bench/worker_scaling.py [--build BUILD_DIR] [--corpus DIR] [--rounds N] [--rows A,B]
                            [--no-independent]
                            [FILE.pdf ...]

After the rounds, unless --no-independent: what this machine gives eight cores that share
nothing. Eight processes each run a row's one-thread loop on the file, started together once
each has run it once and opened the document anew, against one such process alone: eight
times the lone loop's time over the wall time until the last of the eight ends. Where the
workers' speedup is near or above it, what they share costs them little and the rest of the
way to 8 is the machine's (eight copies also hold eight times the caches, so it is no strict
bound). It runs after the rounds because eight processes' memory churn changes the timings
that follow it. Each page's result is dropped as it comes, so the JSON row's loops make no
one large str as get_all_dicts_json must.

Run it with the interpreter the module was built for (Debian's python3 and build/py311). The
last lines read `<file> <row>: speedup workers/one thread: min X median Y`, then
`<file> <row>: eight independent processes/one: min X median Y`.
"""
import os
import pathlib
import resource
import statistics
import sys
import subprocess
import time

from extract_bench import bench_arguments, bench_files


def timed(call):
    before = resource.getrusage(resource.RUSAGE_SELF)
    start = time.perf_counter()
    call()
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, after.ru_nvcsw - before.ru_nvcsw


# One process's part of the independent reference: run the row's one-thread loop once so that
# the process's heap is no longer fresh (as in the rounds, which reuse one process), open the
# document anew, say so, wait for the word, run the loop, print its time.
INDEPENDENT_LOOP = """
import sys, time
sys.path.insert(0, sys.argv[1])
import korvane_core
def loop(doc):
    for i in range(doc.page_count()):
        if sys.argv[3] == "get_all_text":
            doc.get_text_plain(i)
        else:
            doc.get_json(i, False, False)
loop(korvane_core.Document(sys.argv[2]))
doc = korvane_core.Document(sys.argv[2])
print("ready", flush=True)
sys.stdin.readline()
start = time.perf_counter()
loop(doc)
print(time.perf_counter() - start, flush=True)
"""


def loops_together(module_dir, path, row, count):
    """Wall time of count processes running the one-thread loop at once, from the moment all
    have opened their documents until the last ends."""
    procs = [subprocess.Popen([sys.executable, "-c", INDEPENDENT_LOOP, str(module_dir), str(path),
                               row], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
             for _ in range(count)]
    try:
        for p in procs:
            if p.stdout.readline().strip() != "ready":
                raise RuntimeError(f"independent loop on {path} did not start")
        start = time.perf_counter()
        for p in procs:
            p.stdin.write("go\n")
            p.stdin.flush()
        for p in procs:
            p.stdout.readline()
        return time.perf_counter() - start
    finally:
        for p in procs:
            p.stdin.close()
            if p.wait() != 0:
                raise RuntimeError(f"independent loop on {path} failed")


def independent_ratio(module_dir, path, row):
    """Eight times one loop's wall time over that of eight loops in processes of their own."""
    alone = loops_together(module_dir, path, row, 1)
    return 8 * alone / loops_together(module_dir, path, row, 8)


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--rows", default="get_all_text,get_all_dicts_json",
                        help="comma-separated rows to run")
    parser.add_argument("--no-independent", action="store_true",
                        help="skip the eight independent one-thread loops")
    args = parser.parse_args()
    files = bench_files(args)
    module_dir = pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])
    sys.path.insert(0, str(module_dir))
    import korvane_core

    print(f"python {sys.version.split()[0]}, {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.1f}")
    rows = {
        "get_all_text": (lambda doc, i: doc.get_text_plain(i), lambda doc: doc.get_all_text()),
        "get_all_dicts_json": (lambda doc, i: doc.get_json(i, False, False),
                               lambda doc: doc.get_all_dicts_json(False, False)),
    }
    rows = {name: calls for name, calls in rows.items() if name in args.rows.split(",")}
    speedups = {}
    independent = {}
    for _ in range(args.rounds):
        for path in files:
            for row, (one_page, whole) in rows.items():
                doc = korvane_core.Document(str(path))
                pages = doc.page_count()
                seq_wall, _, _ = timed(lambda: [one_page(doc, i) for i in range(pages)])
                doc = korvane_core.Document(str(path))
                all_wall, all_cpu, switches = timed(lambda: whole(doc))
                speedups.setdefault((path.name, row), []).append(seq_wall / all_wall)
                print(f"{path.name:18s} {row:18s} {pages:5d} pages  one thread {seq_wall:7.3f} s  "
                      f"workers {all_wall:7.3f} s  cpu/wall {all_cpu / all_wall:5.2f}  "
                      f"voluntary switches {switches:6d} ({switches / max(pages, 1):.2f}/page)",
                      flush=True)
    for _ in range(0 if args.no_independent else args.rounds):
        for path in files:
            for row in rows:
                ratio = independent_ratio(module_dir, path, row)
                independent.setdefault((path.name, row), []).append(ratio)
                print(f"{path.name:18s} {row:18s} eight independent processes x{ratio:.2f}",
                      flush=True)
    for (name, row), values in speedups.items():
        print(f"{name} {row}: speedup workers/one thread: min {min(values):.2f} "
              f"median {statistics.median(values):.2f}")
    for (name, row), values in independent.items():
        print(f"{name} {row}: eight independent processes/one: min {min(values):.2f} "
              f"median {statistics.median(values):.2f}")

if __name__ == "__main__":
    main()
