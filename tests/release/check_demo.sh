#!/usr/bin/env bash
# Runs scripts/demo on a tiny picture, in the test run's Wine prefix, and
# checks its report and that the after picture is the before picture inverted.
# The x64 build also runs the demo's failure (the application not installed)
# and checks what the user reads, which names plugin.ini by its full path: the
# host's message in Photoshop, the plug-in's own box in another host.
# Every run leaves the prefix's plugin.ini and application folder as they were.
# usage: check_demo.sh <source> <build> <arch> <format> <output folder>
set -euo pipefail
source "$(dirname "$0")/checks.sh"
root=$1 build=$2 arch=$3 format=$4 out=$5
: "${WINEPREFIX:?must name the Wine prefix of the test run}"
source "$root/scripts/lib/architectures.sh"
# The picture tool is the helper tree's, run by its Wine (the build's own
# prefix: the arm64 Wine has one of its own).
helper=$(lumivane_helper "$arch")
wine64=$(lumivane_loader "$helper" "$build")
tools=$build/$helper/hostsim.exe

ini="$WINEPREFIX/drive_c/users/$(id -un)/Lumivane Desk/plugin.ini"
app="$WINEPREFIX/drive_c/Program Files/Lumivane Studio"
prefix_state() {
    if [ -f "$ini" ]; then md5sum < "$ini"; else echo "no plugin.ini"; fi
    if [ -d "$app" ]; then (cd "$app" && find . -type f -exec md5sum {} + | sort); else echo "no application folder"; fi
}
state_before=$(prefix_state)

# Runs the demo with these options into folder $1; sets demo_status and report.
run_demo() {
    local folder=$1
    shift
    rm -rf "$folder"
    set +e
    LUMIVANE_DEMO_REUSE=1 LUMIVANE_BUILD=$build "$root/scripts/demo" --no-build --arch "$arch" --size 64x48 \
        --out "$folder" "$@" 2>&1 | tee "$folder.log"
    demo_status=${PIPESTATUS[0]}
    set -e
    report=$(tr -d '\r' < "$folder.log")
    [ "$(prefix_state)" = "$state_before" ] && pass "the prefix's plugin.ini and application folder are as they were" ||
        fail "the demo changed the prefix's plugin.ini or application folder"
}
expect_line() {  # description, extended regular expression
    grep -Eq "$2" <<<"$report" && pass "$1" || fail "$1: no line matching '$2'"
}

run_demo "$out" --format "$format" --effect invert
[ "$demo_status" = 0 ] && pass "demo exit status 0" || fail "demo exit status $demo_status"
expect_line "document reported" "^document  $format 64 x 48, "
expect_line "result code 0 reported" "^result    0 \(success"
expect_line "timing of the three phases" "^timing    export [0-9.]+ s, application [0-9.]+ s, import [0-9.]+ s"
expect_line "before picture named" "^before    $out/before.png$"
expect_line "after picture named" "^after     $out/after.png$"
grep -q "^message " <<<"$report" && fail "a message after a successful run" || pass "no message after success"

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

# The failure a user meets first, once, in the first build (the message is
# the same code in every build).
if [ "$arch" = "$(lumivane_archs | cut -d' ' -f1)" ]; then
    profile_dos=$("$wine64" cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
    ini_dos="$profile_dos\\Lumivane Desk\\plugin.ini"
    [[ $profile_dos =~ ^[A-Za-z]:\\ ]] || fail "Wine gave no profile folder (%USERPROFILE% is '$profile_dos')"
    run_demo "$out-not-installed" --fail not-installed
    [ "$demo_status" = 0 ] && pass "failure demo exit status 0" || fail "failure demo exit status $demo_status"
    expect_line "result -30904 reported" "^result    -30904 \(failure"
    expect_line "the host's message shown" "^message   Could not complete the Lumivane Studio\.\.\. command because .+"
    message=$(sed -n 's/^message   //p' <<<"$report")
    # Windows paths ignore case; the system may spell the drive either way.
    grep -qiF "$ini_dos" <<<"$message" && pass "the message names $ini_dos" ||
        fail "the message does not name '$ini_dos': $message"
    expect_line "no after picture" "^after     \(none written"
    # Another host shows nothing of the plug-in's: the plug-in's own box says it.
    expect_line "result 1 in another host" "^result    1 \(the plug-in told the user"
    expect_line "the plug-in's box shown" "^box       Lumivane Studio: Could not complete the Lumivane Studio\.\.\. command because .+"
    box=$(sed -n 's/^box       //p' <<<"$report")
    grep -qiF "$ini_dos" <<<"$box" && pass "the box names $ini_dos" || fail "the box does not name '$ini_dos': $box"
fi

finish
echo "all demo checks passed"
