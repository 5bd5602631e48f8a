#!/bin/sh
# missing_input.sh BIN_DIR: every bench given a path that is not there must
# stop with status 2 and say which path and why, rather than measure nothing.
bin=$1
missing=/nonexistent-bench-input/file.txt
failed=0
check() {
  err=$("$@" 2>&1 >/dev/null)
  status=$?
  case $status:$err in
    2:*"cannot open $missing"*) ;;
    *) echo "FAIL: $* exited $status: $err"; failed=1 ;;
  esac
}
check "$bin/editoropen" "$missing"
check "$bin/editbench" lines reverse "$missing"
check "$bin/findfiles" needle "$missing"
check "$bin/docbench" find needle "$missing"
check "$bin/regexbench" needle "$missing"
check "$bin/indentbench" schemes c "$missing"
exit $failed
