#!/usr/bin/env bash
# `cmake --install` into a fresh prefix, as `make install PREFIX=...` does, then the layout.
set -euo pipefail
build=$1
scratch=$2
. "$(dirname "$0")/layout.sh"
need desktop-file-validate appstreamcli python3

rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/root/usr" >"$scratch/install.log" ||
    fail "cmake --install: $(cat "$scratch/install.log")"
check_layout "$scratch/root"
echo "installed layout: fine"
