#!/usr/bin/env bash
# compare-wc.sh TEXTBENCH FILE: in one run, the best of three timings of
# wc -l and of textbench's indexing on FILE (warm page cache), their ratio, and
# textbench's memory and random line-query figures from its best run.
set -euo pipefail
bench=$1
file=$2
cat "$file" > /dev/null
seconds() { local s; s=$(date +%s.%N); "$@" > /dev/null; echo "$(date +%s.%N) - $s" | bc; }
w=$(for i in 1 2 3; do seconds wc -l "$file"; done | sort -n | head -1)
best=""
for i in 1 2 3; do
  out=$("$bench" "$file")
  s=$(echo "$out" | awk '/^seconds/{print $2}')
  if [ -z "$best" ] || [ "$(echo "$s < $bestS" | bc)" = 1 ]; then best=$out; bestS=$s; fi
done
echo "wc_l_seconds $w"
echo "$best"
echo "ratio_to_wc $(echo "$bestS/$w" | bc -l | cut -c1-5)"
