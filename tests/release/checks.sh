# Sourced by the release checks: counts failed checks and names the release.
# shellcheck shell=bash

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }

# Ends the check: its status says whether any check failed; $1 adds a hint.
finish() {
    [ "$failures" = 0 ] || { echo "$failures check(s) failed${1:+; $1}"; exit 1; }
}

# The release is named after the 64-bit build's version.
release_version() {
    sed -n '/^#ifdef _WIN64/,/^#else/s/^#define LUMIVANE_VERSION_TEXT "\(.*\)"/\1/p' "$1/common/version.h"
}
