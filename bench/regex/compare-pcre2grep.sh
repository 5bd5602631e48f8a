#!/usr/bin/env bash
# compare-pcre2grep.sh REGEXBENCH FILE PATTERN...
# For each pattern, in one run: the best of three timings of pcre2grep -c,
# regexbench (the PCRE2 path over storage runs), pcre2grep --no-jit -c and
# regexbench --engine, then the ratios regexbench/pcre2grep and
# engine/no-JIT. pcre2grep counts matching lines, regexbench every match.
set -euo pipefail
bench=$1
file=$2
shift 2
seconds() { local s; s=$(date +%s.%N); "$@" > /dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc; }
best() { sort -n | head -1; }
printf "%-32s %10s %10s %10s %10s %8s %8s\n" pattern pcre2grep regexbench no-jit engine ratio ratio
for p in "$@"; do
  a=$(for i in 1 2 3; do seconds pcre2grep -c "$p" "$file"; done | best)
  b=$(for i in 1 2 3; do "$bench" "$p" "$file" | awk '/^seconds/{print $2}'; done | best)
  c=$(for i in 1 2 3; do seconds pcre2grep --no-jit -c "$p" "$file"; done | best)
  d=$(for i in 1 2 3; do "$bench" --engine "$p" "$file" | awk '/^seconds/{print $2}'; done | best)
  printf "%-32s %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f\n" "$p" "$a" "$b" "$c" "$d" \
    "$(echo "$b/$a" | bc -l)" "$(echo "$d/$c" | bc -l)"
done
