# Sourced by run.sh and test.sh: installs, from Debian's packages, whatever
# the build needs and this machine lacks. Progress goes to standard error.
kiv_packages=(
    cmake ninja-build g++ python3
    clang-14 lld-14 llvm-14 clang-format-14 libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libcli11-dev libfmt-dev libvalijson-dev
    pev uefitool-cli dpkg-dev
    qemu-system-x86 ovmf mtools sbsigntool openssl
    chromium
)
# Only scripts/coverage.sh needs these.
kiv_coverage_packages=(gcovr)

kiv_ensure_tools() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "kiv: installing ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq >&2
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# How many build and test jobs run at once: KIV_JOBS, else CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL, else every core.
kiv_jobs() {
    local jobs=${KIV_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-}}
    if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
        [ -n "$jobs" ] && echo "kiv: ignoring job count '$jobs' (not a positive number)" >&2
        jobs=$(nproc 2>/dev/null || echo 2)
    fi
    echo "$jobs"
}
