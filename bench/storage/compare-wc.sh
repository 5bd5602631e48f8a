#!/usr/bin/env bash
# compare-wc.sh TEXTBENCH FILE [RUNS]: in one run, wc -l and textbench's
# indexing of FILE (no line queries) as whole processes on a warm page cache,
# the best of RUNS (default 7) alternating runs of each, their ratio, and
# textbench's own figures (memory, line count) from its best run.
echo "# load: $(cut -d' ' -f1-3 /proc/loadavg)"
set -euo pipefail
bench=$1
file=$2
runs=${3:-7}
cat "$file" > /dev/null
seconds() { local s; s=$(date +%s.%N); "$@" > /dev/null; echo "$(date +%s.%N) - $s" | bc; }
w=""
best=""
for ((i = 0; i < runs; i++)); do
  s=$(seconds wc -l "$file")
  if [ -z "$w" ] || [ "$(echo "$s < $w" | bc)" = 1 ]; then w=$s; fi
  start=$(date +%s.%N)
  out=$("$bench" "$file" 0)
  s=$(echo "$(date +%s.%N) - $start" | bc)
  if [ -z "$best" ] || [ "$(echo "$s < $bestS" | bc)" = 1 ]; then best=$out; bestS=$s; fi
done
echo "wc_l_seconds $w"
echo "textbench_process_seconds $bestS"
echo "$best"
echo "ratio_to_wc $(echo "$bestS/$w" | bc -l | cut -c1-5)"
