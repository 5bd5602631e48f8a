#!/usr/bin/env bash
# compare.sh REGEXBENCH FILE PATTERN...
# For each pattern, in one run: the best of three timings of rg --count-matches,
# pcre2grep -c and regexbench's search (the PCRE2 path over document storage),
# the ratios regexbench/rg and regexbench/pcre2grep, and whether regexbench's
# count equals rg's. pcre2grep counts matching lines, rg and regexbench every
# match. regexbench's own load (indexing into storage) is not in its time.
#
# compare.sh --engine REGEXBENCH [DIR]
# The regex engine (regexbench --engine) against the PCRE2 interpreter
# (pcre2grep --no-jit -o, every match, output to /dev/null) over the pattern
# set below, on a generated 64 MiB text and its UTF-8 variant (made in DIR,
# default /tmp/regex-compare, once). Best of three for each side; the
# engine's time is its search alone, the peer's the whole process. Counts
# compare the engine's matches with the peer's printed matches (no pattern
# of the set matches across a line end or matches empty).
echo "# load: $(cut -d' ' -f1-3 /proc/loadavg)"
set -euo pipefail
seconds() { local s; s=$(date +%s.%N); "$@" > /dev/null 2>&1 || true; echo "$(date +%s.%N) - $s" | bc; }
best() { sort -n | head -1; }

if [ "${1:-}" = "--engine" ]; then
  bench=$2
  dir=${3:-/tmp/regex-compare}
  here=$(cd "$(dirname "$0")" && pwd)
  mkdir -p "$dir"
  ascii=$dir/text64
  utf8=$dir/text64-utf8
  [ -s "$ascii" ] || python3 "$here/../make-corpus.py" "$ascii" 64
  # The same prose with words in other scripts and with folds that change
  # length: sharp s, dotted capital I, final sigma.
  [ -s "$utf8" ] || python3 - "$ascii" "$utf8" <<'PY'
import sys
text = open(sys.argv[1], encoding="ascii").read()
for a, b in (("storage", "Straße"), ("token", "ΣΟΦΟΣ σοφος"), ("index", "İndex"),
             ("column", "日本語"), ("window", "fenêtre"), ("stream", "STRASSE")):
    text = text.replace(" " + a + " ", " " + b + " ")
open(sys.argv[2], "w", encoding="utf-8").write(text)
PY
  # mode pattern: a = ASCII text (US-ASCII engine), u = UTF-8 text (UTF-8 engine, pcre2grep -u)
  set_=(
    'a|[^a-z \n]+' 'a|[(){};=]+' 'a|[[:punct:]]+' 'a|[[:upper:]][[:lower:]]+' 'a|[A-Z][a-z]+'
    'a|[0-9]+' 'a|[^\s\w]+' 'a|"[^"]*"'
    'a|(?i)sherlock|moriarty' 'a|(?i)holmes|watson' 'a|(?i)matching' 'a|(?i)the'
    'a|Holmes' 'a|haystack' 'a|Watson|Holmes'
    'a|\bthe\b' 'a|\b\w+ing\b' 'a|\bW\w+'
    'a|(\w)\1' 'a|\b(\w+) \1\b'
    'a|(?<=@)\w+' 'a|\w+(?=@)' 'a|(?<!\w)to(?!\w)'
    'a|^Holmes' 'a|[0-9]+$' 'a|^\w+$' 'a|\w+@\w+\.com' 'a|(?=Holmes)\w+'
    'a|ing$' 'a|Holmes$' 'a|\w\w[#@]'
    'u|Straße' 'u|(?i)straße' 'u|(?i)σοφος' 'u|İndex' 'u|[^\x00-\x7f]+' 'u|[à-ÿ]+' 'u|(?i)fenêtre|strasse'
    'u|\bthe\b' 'u|[[:punct:]]+' 'u|^Holmes' 'u|^\w+$'
  )
  printf "%-28s %4s %9s %9s %7s %10s %s\n" pattern text ours peer ratio count same
  for entry in "${set_[@]}"; do
    mode=${entry%%|*}
    p=${entry#*|}
    if [ "$mode" = u ]; then file=$utf8; ours=(--engine --utf8); peer=(-u); else file=$ascii; ours=(--engine); peer=(); fi
    a=$(for i in 1 2 3; do "$bench" "${ours[@]}" "$p" "$file" | awk '/^seconds/{print $2}'; done | best)
    b=$(for i in 1 2 3; do seconds pcre2grep --no-jit -o "${peer[@]}" -- "$p" "$file"; done | best)
    mine=$("$bench" "${ours[@]}" "$p" "$file" | awk '/^matches/{print $2}')
    theirs=$({ pcre2grep --no-jit -o "${peer[@]}" -- "$p" "$file" || true; } | wc -l)
    printf "%-28s %4s %9.3f %9.3f %7.2f %10s %s\n" "$p" "$mode" "$a" "$b" "$(echo "$a/$b" | bc -l)" "$mine" \
      "$([ "$mine" = "$theirs" ] && echo yes || echo "no (peer $theirs)")"
  done
  exit 0
fi

bench=$1
file=$2
shift 2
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
