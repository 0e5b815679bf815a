#!/usr/bin/env bash
# The board team's template run as a team would run it, in a copy: every
# board matches its golden file (exit 0); a board changed is a failure that
# names the board and the fact (exit 1); after `kivsim check --update` it
# matches again (exit 0); a missing golden file is exit 2.
# Usage: check_board_team.sh TEMPLATE_DIR KIVSIM_DIR
set -uo pipefail
template=$1
export PATH="$(cd "$2" && pwd):$PATH"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$template" "$scratch/team"
cd "$scratch/team" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

out=$(./check-boards.sh 2>&1); rc=$?
[ $rc -eq 0 ] || fail "the template's boards: exit $rc, not 0"$'\n'"$out"
grep -qx 'check-boards: 2 board(s), 2 match, 0 differ' <<<"$out" || fail "no summary of two matches"$'\n'"$out"

# The SATA board's devices on ports 0 to 3: the controller keeps ports 2 and
# 3 implemented, which the golden file does not hold.
sed -i 's/"present": \[0, 1\]/"present": [0, 1, 2, 3]/' boards/sata-two-ports.json
grep -q '"present": \[0, 1, 2, 3\]' boards/sata-two-ports.json || fail "the board was not changed"
out=$(./check-boards.sh 2>&1); rc=$?
[ $rc -eq 1 ] || fail "a changed board: exit $rc, not 1"$'\n'"$out"
grep -q '^kivsim check: board "sata-two-ports" differs from expected/sata-two-ports.json' <<<"$out" \
    || fail "the changed board is not named"$'\n'"$out"
grep -q 'SATA AHCI registers: PI' <<<"$out" || fail "the fact that differs (PI) is not named"$'\n'"$out"
grep -q '^kivsim check: board "raid-hpet-off" matches' <<<"$out" || fail "the other board no longer matches"
grep -qx 'check-boards: 2 board(s), 1 match, 1 differ (sata-two-ports)' <<<"$out" \
    || fail "the summary does not name the board"$'\n'"$out"

out=$(kivsim check boards/sata-two-ports.json expected/sata-two-ports.json --update 2>&1) \
    || fail "--update: $out"
out=$(./check-boards.sh 2>&1); rc=$?
[ $rc -eq 0 ] || fail "after --update: exit $rc, not 0"$'\n'"$out"

# A missing golden file is exit 2, with the command that writes it.
rm expected/raid-hpet-off.json
out=$(./check-boards.sh 2>&1); rc=$?
[ $rc -eq 2 ] || fail "a missing golden file: exit $rc, not 2"
grep -q 'could not be checked (raid-hpet-off)' <<<"$out" || fail "the missing golden file's board is not named"$'\n'"$out"

[ $failed -eq 0 ] && echo "board team template: matches, a changed board fails naming it, --update accepts it"
exit $failed
