#!/usr/bin/env bash
# Builds the host tools and runs kivsim; with no arguments it boots the
# driver on the built-in default board. Installation and build output go to
# standard error, so standard output carries only kivsim's report.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-tools.sh
kiv_ensure_tools cmake ninja-build g++ libgtest-dev libgmock-dev nlohmann-json3-dev libcli11-dev libfmt-dev \
    libvalijson-dev
{
    cmake --preset host >/dev/null
    cmake --build --preset host -j "$(kiv_jobs)" --target kivsim
} >&2
exec ./build/host/tools/kivsim/kivsim "$@"
