#!/usr/bin/env python3
"""Instructions per run per function, from two block-count runs.

Each run is a block-counts.c output (ADDRESS INSTRUCTIONS EXECUTIONS SYMBOL)
and the guest loader's LD_DEBUG=files log of the same run, which gives each
shared library's base address. A block the emulator named counts to that
symbol; any other to the symbol around it in its library (the library's own
table, else its dynamic one), or to the library as a whole when no symbol
covers it (the hidden functions of a stripped library). The figure per
function is (count of the long run - count of the short run) / (runs of the
long - runs of the short), so that loading, the warm-up run and exit cancel.

Usage: hot-functions.py SHORT_RUNS SHORT_BLOCKS SHORT_LOG LONG_RUNS LONG_BLOCKS LONG_LOG [TOP]
"""

import bisect
import collections
import re
import subprocess
import sys

LIBRARY_BASE = re.compile(r"base: 0x([0-9a-f]+)\s+size: 0x([0-9a-f]+)")
LIBRARY_INIT = re.compile(r"file=(\S+) \[0\];  generating link map")
LIBRARY_PATH = re.compile(r"calling init: (\S+)")


def libraries(log_path):
    """(base, end, path) of each shared library the guest loader mapped."""
    names, spans, paths = [], [], {}
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if match := LIBRARY_INIT.search(line):
                names.append(match.group(1))
            elif (match := LIBRARY_BASE.search(line)) and len(spans) < len(names):
                base, size = int(match.group(1), 16), int(match.group(2), 16)
                spans.append((base, base + size))
            elif match := LIBRARY_PATH.search(line):
                paths[match.group(1).rsplit("/", 1)[-1]] = match.group(1)
    return [(b, e, paths.get(n, n)) for n, (b, e) in zip(names, spans)]


symbol_tables = {}


def symbols(path):
    """Sorted (offset, end, name) of a library's functions."""
    if path not in symbol_tables:
        table = []
        for extra in ([], ["-D"]):
            result = subprocess.run(
                ["aarch64-linux-gnu-nm", "--defined-only", "-S", *extra, path],
                capture_output=True, text=True, check=False)
            for line in result.stdout.splitlines():
                fields = line.split()
                if len(fields) == 4 and fields[2] in "tTWiu":
                    start = int(fields[0], 16)
                    table.append((start, start + int(fields[1], 16), fields[3]))
            if table:
                break
        table.sort()
        symbol_tables[path] = table
    return symbol_tables[path]


def counts_per_function(blocks_path, log_path):
    maps = libraries(log_path)
    per_function = collections.Counter()
    with open(blocks_path, encoding="utf-8") as blocks:
        for line in blocks:
            address, instructions, executions, name = line.split(maxsplit=3)
            name = name.strip()
            if name == "-":
                pc = int(address, 16)
                name = "(unknown code)"
                for base, end, path in maps:
                    if base <= pc < end:
                        library = path.rsplit("/", 1)[-1]
                        table = symbols(path)
                        offset = pc - base
                        i = bisect.bisect_right(table, (offset, offset, "\uffff")) - 1
                        inside = i >= 0 and offset < table[i][1]
                        # A library's hidden functions are in neither table.
                        name = (f"{table[i][2]} [{library}]" if inside
                                else f"hidden functions [{library}]")
                        break
            per_function[name] += int(instructions) * int(executions)
    return per_function


def readable(names):
    """Demangled names without their parameter lists."""
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                            text=True, check=True)
    out = []
    for name in result.stdout.splitlines():
        name = name.replace("(anonymous namespace)::", "").replace("hwy::N_NEON::", "")
        name = name.replace("fx::N_NEON::", "").replace("fx::", "")
        depth, kept = 0, []
        for ch in name:
            if ch == "(":
                depth += 1
            elif ch == ")":
                depth -= 1
            elif depth == 0:
                kept.append(ch)
        name = re.sub(r"\s+", " ", "".join(kept)).replace(" const", "")
        name = re.sub(r"^auto |^void ", "", name)
        if "::{lambda" in name:
            name = name[:name.index("::{lambda")] + " (a lambda in it)"
        out.append(re.sub(r"(\d)ul\b", r"\1", name)[:110])
    return out


def main(argv):
    if len(argv) not in (7, 8):
        sys.exit(__doc__)
    short_runs, long_runs = int(argv[1]), int(argv[4])
    short = counts_per_function(argv[2], argv[3])
    long = counts_per_function(argv[5], argv[6])
    top = int(argv[7]) if len(argv) == 8 else 10
    per_run = {name: (long[name] - short[name]) / (long_runs - short_runs)
               for name in set(long) | set(short)}
    total = sum(per_run.values())
    hottest = sorted(per_run, key=per_run.get, reverse=True)[:top]
    print(f"{'instructions per run':>20}  share  function")
    for name, shown in zip(hottest, readable(hottest)):
        print(f"{per_run[name]:>20,.0f}  {100 * per_run[name] / total:4.1f} %  {shown}")
    print(f"{total:>20,.0f}  all functions")


if __name__ == "__main__":
    main(sys.argv)
