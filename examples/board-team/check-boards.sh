#!/usr/bin/env bash
# Checks every board of this repository against its golden file: each
# boards/NAME.json is booted by `kivsim check` and compared with
# expected/NAME.json, and a summary names the boards that differ.
#
#   ./check-boards.sh                   every board in boards/
#   ./check-boards.sh boards/NAME.json  the boards named (paths from this directory)
#   ./check-boards.sh --update [BOARD...]
#                                       write the golden files from this boot
#                                       (for a change the driver is meant to make)
#
# kivsim is taken from PATH, or from $KIVSIM. Exit status: 0 every board
# matches (or every golden file was written); 1 a board differs from its
# golden file; 2 a board or golden file kivsim cannot use, or no kivsim.
set -uo pipefail
cd "$(dirname "$0")" || exit 2

kivsim=${KIVSIM:-kivsim}
if ! command -v "$kivsim" >/dev/null 2>&1; then
    echo "check-boards: $kivsim not found: put kivsim on PATH or name it in KIVSIM" >&2
    exit 2
fi

update=()
if [ "${1:-}" = "--update" ]; then
    update=(--update)
    shift
fi
boards=("$@")
if [ ${#boards[@]} -eq 0 ]; then
    shopt -s nullglob
    boards=(boards/*.json)
fi
if [ ${#boards[@]} -eq 0 ]; then
    echo "check-boards: no boards in boards/" >&2
    exit 2
fi

match=0
differ=()
unusable=()
for board in "${boards[@]}"; do
    name=$(basename "$board" .json)
    "$kivsim" check "$board" "expected/$name.json" "${update[@]}"
    case $? in
        0) match=$((match + 1)) ;;
        1) differ+=("$name") ;;
        *) unusable+=("$name") ;;
    esac
done

summary="check-boards: ${#boards[@]} board(s), $match "
summary+=$([ ${#update[@]} -gt 0 ] && echo "written" || echo "match")
summary+=", ${#differ[@]} differ"
[ ${#differ[@]} -gt 0 ] && summary+=" (${differ[*]})"
[ ${#unusable[@]} -gt 0 ] && summary+=", ${#unusable[@]} could not be checked (${unusable[*]})"
echo "$summary"
[ ${#unusable[@]} -gt 0 ] && exit 2
[ ${#differ[@]} -gt 0 ] && exit 1
exit 0
