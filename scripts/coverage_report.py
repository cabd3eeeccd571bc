#!/usr/bin/env python3
"""What a run took of the program's own code, from gcov's data in a build tree.

Usage: coverage_report.py BUILD_TREE SOURCE_ROOT GCOV [FOLDER...]

Reads every object of the program's layers (the ostrevane_* libraries and the
program's main) with the MinGW gcov, merges what the translation units say of
each line (a header's inline functions are counted in every unit that uses
them), and prints the lines and branches taken per file, per folder and in
all, then each branch not taken and each run of lines never run. Branches on
the paths of exceptions (gcov's "throw" branches, an allocation that fails)
are counted apart and left out of the figures. A header's inline functions
count wherever the linker kept their copy, a test's unit included.
"""
import glob
import json
import os
import subprocess
import sys
from collections import defaultdict


def gcov_json(gcov, gcno):
    # gcov reads NAME.gcno and NAME.gcda beside it; a unit never run has no
    # .gcda, and gcov gives its lines with a count of 0.
    result = subprocess.run(
        [gcov, "--json-format", "--stdout", "--branch-probabilities", gcno],
        cwd=os.path.dirname(gcno),
        capture_output=True,
        text=True,
    )
    documents = []
    decoder = json.JSONDecoder()
    text = result.stdout
    at = 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            break
        document, at = decoder.raw_decode(text, at)
        documents.append(document)
    return documents


def main():
    tree, source_root, gcov = sys.argv[1:4]
    folders = sys.argv[4:] or ["process", "ui", "app"]
    source_root = os.path.realpath(source_root)
    program = sorted(
        glob.glob(os.path.join(tree, "CMakeFiles", "ostrevane_*.dir", "**", "*.gcno"), recursive=True)
        + glob.glob(os.path.join(tree, "CMakeFiles", "Ostrevane.dir", "**", "*.gcno"), recursive=True)
    )
    program = [os.path.abspath(g) for g in program if "_link_check.dir" not in g]
    if not program:
        sys.exit(f"coverage_report: no gcov notes in {tree}: is it a coverage build?")
    # An inline function of a header is compiled into every unit that calls
    # it, and the linker keeps one copy, maybe a test's: a header's counts are
    # in whichever unit that was, so every unit of the tree counts for headers
    # (and calls that the tests make themselves count with them).
    tests = sorted(
        os.path.abspath(g)
        for g in glob.glob(os.path.join(tree, "tests", "CMakeFiles", "**", "*.gcno"), recursive=True)
    )
    gcnos = [(g, True) for g in program] + [(g, False) for g in tests]

    # file -> line -> count; file -> line -> [branch counts]; throw branches apart.
    line_counts = defaultdict(dict)
    branch_counts = defaultdict(dict)
    throw_branches = defaultdict(int)
    for gcno, own in gcnos:
        for document in gcov_json(gcov, gcno):
            for entry in document["files"]:
                path = os.path.realpath(entry["file"])
                if not path.startswith(source_root + os.sep):
                    continue
                relative = os.path.relpath(path, source_root)
                if relative.split(os.sep)[0] not in folders or not (own or relative.endswith(".h")):
                    continue
                lines = line_counts[relative]
                branches = branch_counts[relative]
                for line in entry["lines"]:
                    number = line["line_number"]
                    lines[number] = lines.get(number, 0) + line["count"]
                    counted = [b["count"] for b in line["branches"] if not b.get("throw")]
                    throw_branches[relative] += sum(1 for b in line["branches"] if b.get("throw"))
                    if not counted:
                        continue
                    known = branches.get(number)
                    if known is None or len(known) != len(counted):
                        # Units that disagree on a line's branches: the larger
                        # set counts, merged where they agree.
                        if known is None or len(counted) > len(known):
                            branches[number] = counted
                    else:
                        branches[number] = [a + b for a, b in zip(known, counted)]

    def figures(files):
        lines = sum(len(line_counts[f]) for f in files)
        lines_run = sum(1 for f in files for c in line_counts[f].values() if c > 0)
        branches = sum(len(b) for f in files for b in branch_counts[f].values())
        taken = sum(1 for f in files for b in branch_counts[f].values() for c in b if c > 0)
        return lines_run, lines, taken, branches

    def percent(part, whole):
        return f"{100.0 * part / whole:5.1f} %" if whole else "    - "

    def row(label, files):
        lines_run, lines, taken, branches = figures(files)
        return (f"{label:<40} {lines_run:5d}/{lines:<5d} {percent(lines_run, lines)}   "
                f"{taken:5d}/{branches:<5d} {percent(taken, branches)}")

    files = sorted(f for f in line_counts if line_counts[f])
    print(f"{'file':<40} {'lines run':>17}   {'branches taken':>19}")
    for folder in folders:
        mine = [f for f in files if f.split(os.sep)[0] == folder]
        for f in mine:
            print(row(f, [f]))
        print(row(f"{folder}/ in all", mine))
        print()
    print(row("process/, ui/ and app/ in all" if folders == ["process", "ui", "app"] else "in all", files))
    print(f"(branches on exception paths, left out: {sum(throw_branches[f] for f in files)})")

    sources = {}

    def source_line(f, number):
        if f not in sources:
            try:
                with open(os.path.join(source_root, f), encoding="utf-8", errors="replace") as text:
                    sources[f] = text.read().splitlines()
            except OSError:
                sources[f] = []
        text = sources[f]
        return text[number - 1].strip() if 0 < number <= len(text) else ""

    print()
    print("Branches not taken (file:line, not taken of the line's branches, times the line ran, the line):")
    for f in files:
        for number in sorted(branch_counts[f]):
            counts = branch_counts[f][number]
            missed = sum(1 for c in counts if c == 0)
            if missed:
                print(f"  {f}:{number}: {missed} of {len(counts)}, line run {line_counts[f].get(number, 0)}"
                      f" times | {source_line(f, number)}")

    print()
    print("Lines never run (file: lines, the first line of each run):")
    for f in files:
        never = sorted(n for n, c in line_counts[f].items() if c == 0)
        if not never:
            continue
        runs = []
        start = previous = never[0]
        for n in never[1:]:
            # Lines that gcov counts are not every line: a run goes on over
            # lines that have no count of their own.
            if all(m not in line_counts[f] for m in range(previous + 1, n)):
                previous = n
                continue
            runs.append((start, previous))
            start = previous = n
        runs.append((start, previous))
        for a, b in runs:
            where = f"{a}" if a == b else f"{a}-{b}"
            print(f"  {f}:{where} | {source_line(f, a)}")


if __name__ == "__main__":
    main()
