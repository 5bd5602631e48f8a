#!/usr/bin/env bash
# A comment line
set -euo pipefail

readonly NAME="world"
count=0
path='/usr/local/bin'
export PATH="$path:$PATH"

greet() {
    local who=${1:-$NAME}
    echo "Hello, ${who}!" >&2
    return 0
}

function cleanup {
    rm -f "$tmp" 2>/dev/null || true
}
trap cleanup EXIT

if [[ -n "$NAME" && $count -eq 0 ]]; then
    greet "$NAME"
elif [ -f /etc/passwd ]; then
    echo 'single quoted $NAME'
else
    exit 1
fi

for file in *.txt; do
    echo "$file: $(wc -l < "$file") lines"
done

while read -r line; do count=$((count + 1)); done < /etc/hostname

case "$1" in
    start|run) echo starting ;;
    *) echo "unknown: $1" ;;
esac

tmp=$(mktemp)
echo `date +%s` | tee "$tmp" > /dev/null
arr=(one two "three four")
echo "${arr[@]} ${#arr[@]}"
