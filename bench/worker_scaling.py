#!/usr/bin/env python3
"""How well get_all_text's worker threads scale, and how often they wait on each other.

For each file, in one process and alternating: get_text_plain page by page on one thread, then
get_all_text on its workers, each on a freshly opened document so both start with cold caches.
Per round it prints the wall times, the speedup (sequential / workers), the CPU time of the
workers over their wall time (near the thread count when nothing waits) and the voluntary
context switches of the call (a thread that blocks on a lock switches voluntarily; one that the
loaded machine preempts does not).

    bench/worker_scaling.py [--build BUILD_DIR] [--corpus DIR] [--rounds N] [FILE.pdf ...]

Run it with the interpreter the module was built for (Debian's python3 and build/py311). The
last lines read `<file>: speedup workers/one thread: min X median Y`.
"""
import os
import pathlib
import resource
import statistics
import sys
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


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    files = bench_files(args)
    sys.path.insert(0, str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])))
    import korvane_core

    print(f"python {sys.version.split()[0]}, {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.1f}")
    speedups = {}
    for _ in range(args.rounds):
        for path in files:
            doc = korvane_core.Document(str(path))
            pages = doc.page_count()
            seq_wall, _, _ = timed(lambda: [doc.get_text_plain(i) for i in range(pages)])
            doc = korvane_core.Document(str(path))
            all_wall, all_cpu, switches = timed(doc.get_all_text)
            speedups.setdefault(path.name, []).append(seq_wall / all_wall)
            print(f"{path.name:18s} {pages:5d} pages  one thread {seq_wall:7.3f} s  "
                  f"workers {all_wall:7.3f} s  cpu/wall {all_cpu / all_wall:5.2f}  "
                  f"voluntary switches {switches:6d}", flush=True)
    for name, values in speedups.items():
        print(f"{name}: speedup workers/one thread: min {min(values):.2f} "
              f"median {statistics.median(values):.2f}")


if __name__ == "__main__":
    main()
