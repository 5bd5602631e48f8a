#!/usr/bin/env bash
# compare.sh REGEXBENCH FILE PATTERN...
# For each pattern, in one run: the best of three timings of rg --count-matches,
# pcre2grep -c and regexbench's search (the PCRE2 path over document storage),
# the ratios regexbench/rg and regexbench/pcre2grep, and whether regexbench's
# count equals rg's. pcre2grep counts matching lines, rg and regexbench every
# match. regexbench's own load (indexing into storage) is not in its time.
set -euo pipefail
bench=$1
file=$2
shift 2
seconds() { local s; s=$(date +%s.%N); "$@" > /dev/null 2>&1 || true; echo "$(date +%s.%N) - $s" | bc; }
best() { sort -n | head -1; }
printf "%-28s %9s %9s %10s %7s %7s %12s %s\n" pattern rg pcre2grep regexbench /rg /pcre2 count same
for p in "$@"; do
  a=$(for i in 1 2 3; do seconds rg --no-config --count-matches -- "$p" "$file"; done | best)
  b=$(for i in 1 2 3; do seconds pcre2grep -c -- "$p" "$file"; done | best)
  c=$(for i in 1 2 3; do "$bench" "$p" "$file" | awk '/^seconds/{print $2}'; done | best)
  ours=$("$bench" "$p" "$file" | awk '/^matches/{print $2}')
  theirs=$(rg --no-config --count-matches -- "$p" "$file" || echo 0)
  printf "%-28s %9.3f %9.3f %10.3f %7.2f %7.2f %12s %s\n" "$p" "$a" "$b" "$c" \
    "$(echo "$c/$a" | bc -l)" "$(echo "$c/$b" | bc -l)" "$ours" "$([ "$ours" = "$theirs" ] && echo yes || echo "no (rg $theirs)")"
done
