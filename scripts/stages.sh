# Sourced by test.sh: runs its stages side by side. A stage's output goes to
# a log of its own; the terminal gets one line when it ends, and its whole
# log when it fails. kiv_run_chains starts each chain (a shell function that
# runs stages one after the other) in a process group of its own and stops
# every other chain at the first that fails, so that test.sh fails with the
# failing stage's output as the last thing it prints.

kiv_t0=$SECONDS

# kiv_stage NAME LOG COMMAND...: COMMAND with its output in LOG.
kiv_stage() {
    local name=$1 log=$2 start=$SECONDS code=0
    shift 2
    mkdir -p "$(dirname "$log")"
    "$@" >"$log" 2>&1 || code=$?
    local took="$((SECONDS - start)) s, at $((SECONDS - kiv_t0)) s"
    if [ $code -eq 0 ]; then
        echo "kiv: $name: done ($took)"
        # What a suite or a fuzz run says of itself is worth a line each.
        grep -E '^(100% tests passed|[0-9]+% tests passed|Total Test time|fuzz_)' "$log" |
            sed 's/^/    /' || true
        return 0
    fi
    # The whole log but ctest's lines for the tests that passed.
    {
        echo "kiv: $name: FAILED with exit code $code ($took); its output ($log):"
        grep -vE '^ *(Start +[0-9]+: |[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )' "$log" || true
        echo "kiv: $name: FAILED (output above, in $log)"
    } >&2
    return $code
}

# kiv_done DIR / kiv_await DIR: a stage another chain waits for says so with
# a mark in its build directory.
kiv_done() { touch "$1/.kiv-stage-done"; }
kiv_await() {
    while [ ! -e "$1/.kiv-stage-done" ]; do sleep 0.2; done
}

# kiv_run_chains CHAIN...: every chain at once; fails as soon as one fails.
kiv_run_chains() {
    local pids=() p
    set -m
    for p in "$@"; do
        "$p" &
        pids+=($!)
    done
    set +m
    # Stopped or interrupted, or one chain failed: the others are stopped
    # too (each is a process group of its own, so a Ctrl-C does not reach
    # them by itself).
    kiv_stop_chains() {
        for p in "${pids[@]}"; do kill -TERM -- "-$p" 2>/dev/null || true; done
    }
    trap 'kiv_stop_chains; exit 130' INT TERM
    local left=${#pids[@]}
    while [ "$left" -gt 0 ]; do
        if ! wait -n; then
            kiv_stop_chains
            wait 2>/dev/null || true
            trap - INT TERM
            echo "kiv: stopped after a failure, at $((SECONDS - kiv_t0)) s" >&2
            return 1
        fi
        left=$((left - 1))
    done
    trap - INT TERM
    echo "kiv: every stage passed, in $((SECONDS - kiv_t0)) s"
}
