#!/usr/bin/env bash
# Runs scripts/demo on a tiny picture, in the test run's Wine prefix, and
# checks its report and that the after picture is the before picture inverted.
# usage: check_demo.sh <source> <build> <arch> <format> <output folder>
set -euo pipefail
root=$1 build=$2 arch=$3 format=$4 out=$5
: "${WINEPREFIX:?must name the Wine prefix of the test run}"
wine64=/usr/lib/wine/wine64
tools=$build/x64/hostsim.exe

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }

ini="$WINEPREFIX/drive_c/users/$(id -un)/Lumivane Desk/plugin.ini"
ini_before=$( [ -f "$ini" ] && md5sum < "$ini" || echo none)

rm -rf "$out"
set +e
LUMIVANE_DEMO_REUSE=1 LUMIVANE_BUILD=$build "$root/scripts/demo" --no-build --arch "$arch" --format "$format" \
    --size 64x48 --effect invert --out "$out" 2>&1 | tee "$out.log"
status=${PIPESTATUS[0]}
set -e
[ "$status" = 0 ] && pass "demo exit status 0" || fail "demo exit status $status"

report=$(tr -d '\r' < "$out.log")
expect_line() {  # description, extended regular expression
    grep -Eq "$2" <<<"$report" && pass "$1" || fail "$1: no line matching '$2'"
}
expect_line "document reported" "^document  $format 64 x 48, "
expect_line "result code 0 reported" "^result    0 \(success"
expect_line "timing of the three phases" "^timing    export [0-9.]+ s, application [0-9.]+ s, import [0-9.]+ s"
expect_line "before picture named" "^before    $out/before.png$"
expect_line "after picture named" "^after     $out/after.png$"

for f in sample.png before.png after.png; do
    [ -s "$out/$f" ] && pass "$f written" || fail "no $out/$f"
done
if [ -s "$out/before.png" ] && [ -s "$out/after.png" ]; then
    # Inverted within one step of the 8-bit pictures, and visibly changed.
    "$wine64" "$tools" --compare "$out/before.png" "$out/after.png" --expect invert --tolerance 1 &&
        pass "after is before inverted" || fail "after is not before inverted"
    "$wine64" "$tools" --compare "$out/before.png" "$out/after.png" --expect same --tolerance 16 >/dev/null &&
        fail "after looks like before" || pass "after differs visibly from before"
fi

ini_after=$( [ -f "$ini" ] && md5sum < "$ini" || echo none)
[ "$ini_before" = "$ini_after" ] && pass "the prefix's plugin.ini is as it was" ||
    fail "the demo changed the prefix's plugin.ini"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all demo checks passed"
