#!/usr/bin/env bash
# The docs runner on a page of its own (fixtures/wrong.md): the blocks that
# match pass, a wrong output and a failing command fail, each named by file
# and line with what was expected and what came, and the count of blocks
# run and skipped is printed.
set -uo pipefail
python=$1
here=$2
out=$("$python" "$here/run_docs.py" --source "$here/fixtures" "$here/fixtures/wrong.md" 2>&1)
rc=$?
failed=0
expect() { grep -qF -- "$1" <<<"$out" || { echo "FAILED: no line: $1"; failed=1; }; }
[ $rc -eq 1 ] || { echo "FAILED: exit $rc, not 1"; failed=1; }
expect 'FAILED wrong.md:38: $ echo right'
expect '    |wrong'
expect '    |right'
expect 'FAILED wrong.md:46: false'
expect '  expected: exit status 0'
expect 'docs: 5 block(s) run, 2 failed; 1 skipped:'
expect '  1 skipped: an example of a skipped block'
n=$(grep -c '^FAILED' <<<"$out")
[ "$n" -eq 2 ] || { echo "FAILED: $n failures, not 2"; failed=1; }
[ $failed -eq 0 ] || echo "$out"
exit $failed
