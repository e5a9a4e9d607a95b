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

After the rounds, unless --no-independent: what the machine gives eight threads that share
nothing, for the text row. Eight Python threads each run the one-thread get_text_plain loop on
a document of their own (the method releases the interpreter lock for all its native work),
against the same loop alone; eight times the lone loop's time over the eight's wall time is
about the most the workers could reach if nothing they share cost anything. On a virtual
machine whose cores slow each other down it is well under 8. It runs after the rounds because
eight documents' worth of memory churn changes the timings that follow it. There is no such
line for JSON: get_json builds its JSON holding the interpreter lock, so eight threads would
take turns.

Run it with the interpreter the module was built for (Debian's python3 and build/py311). The
last lines read `<file> <row>: speedup workers/one thread: min X median Y`, then
`<file> get_text_plain: eight independent loops/one: min X median Y`.
"""
import os
import pathlib
import resource
import statistics
import sys
import threading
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


def independent_ratio(korvane_core, path, one_page):
    """Eight times one loop's wall time over that of eight loops at once, each on its own
    document; results are dropped as they come."""
    def loop(doc):
        for i in range(doc.page_count()):
            one_page(doc, i)

    doc = korvane_core.Document(str(path))
    alone, _, _ = timed(lambda: loop(doc))
    docs = [korvane_core.Document(str(path)) for _ in range(8)]
    threads = [threading.Thread(target=loop, args=(d,)) for d in docs]

    def run_all():
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    together, _, _ = timed(run_all)
    return 8 * alone / together


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--rows", default="get_all_text,get_all_dicts_json",
                        help="comma-separated rows to run")
    parser.add_argument("--no-independent", action="store_true",
                        help="skip the eight independent one-thread text loops")
    args = parser.parse_args()
    files = bench_files(args)
    sys.path.insert(0, str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])))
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
            ratio = independent_ratio(korvane_core, path, lambda doc, i: doc.get_text_plain(i))
            independent.setdefault(path.name, []).append(ratio)
            print(f"{path.name:18s} get_text_plain     eight independent loops x{ratio:.2f}",
                  flush=True)
    for (name, row), values in speedups.items():
        print(f"{name} {row}: speedup workers/one thread: min {min(values):.2f} "
              f"median {statistics.median(values):.2f}")
    for name, values in independent.items():
        print(f"{name} get_text_plain: eight independent loops/one: min {min(values):.2f} "
              f"median {statistics.median(values):.2f}")


if __name__ == "__main__":
    main()
