#!/usr/bin/env python3
"""Adds one fuzzing run of a target to the table of cumulative fuzzing time.

    log_fuzz_time.py DOC TARGET CPU_SECONDS CORPUS_FILES CORPUS_BYTES

The table sits under the heading "## Fuzzing time" of DOC; a target's row
keeps its CPU seconds and runs summed over every `./dev fuzz`, and shows the
corpus as it was left by the latest one. Rows stay sorted by target name.
"""
import re
import sys

HEADING = "## Fuzzing time"
HEADER = [
    "| target | CPU time, all runs | runs | corpus kept (fuzz/corpus/) |",
    "|---|---|---|---|",
]
ROW = re.compile(r"^\| `([^`]+)` \| ([0-9,]+) s \| ([0-9,]+) \| .* \|$")


def number(text):
    return int(text.replace(",", ""))


def main():
    doc, target, cpu, files, size = sys.argv[1:6]
    cpu_seconds = round(float(cpu))
    with open(doc, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if HEADING not in lines:
        sys.exit(f"{doc}: no '{HEADING}' heading to log under")
    start = lines.index(HEADING) + 1
    # The table is the first block of lines starting with '|' after the heading.
    while start < len(lines) and not lines[start].startswith("|"):
        if lines[start].startswith("## "):
            break
        start += 1
    end = start
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    rows = {}
    for line in lines[start:end]:
        m = ROW.match(line)
        if m:
            rows[m.group(1)] = [number(m.group(2)), number(m.group(3)), line]
    seconds, runs = (rows[target][0], rows[target][1]) if target in rows else (0, 0)
    seconds += cpu_seconds
    runs += 1
    kept = f"{int(files):,} files, {max(1, round(int(size) / 1024)):,} KB"
    rows[target] = [seconds, runs, f"| `{target}` | {seconds:,} s | {runs:,} | {kept} |"]
    table = HEADER + [rows[name][2] for name in sorted(rows)]
    if start == end:  # no table yet: one blank line apart from the text above
        table = table + [""]
    lines[start:end] = table
    with open(doc, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
