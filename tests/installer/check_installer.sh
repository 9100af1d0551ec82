#!/usr/bin/env bash
# Builds the setup programs the installer test runs, then runs the test.
# The 64-bit tree's test also gets an older and a newer setup built from the
# same script, whose "plug-ins" are short texts, so that a replaced file is
# told apart from a kept one, and the setup with its test points
# (installer/test_points.nsh). A setup that cannot be built stops the test
# at once.
# usage: check_installer.sh <source> <build> <arch> <folder> <wine> <test program> [test arguments]
set -euo pipefail
root=$1 build=$2 arch=$3 out=$4 wine=$5 program=$6
shift 6
rm -rf "$out"
mkdir -p "$out"
x64=$build/x64/LumivaneFilter_x64.8bf x86=$build/x86/LumivaneFilter_x86.8bf
for f in "$x64" "$x86"; do
    [ -f "$f" ] || { echo "FAIL: no $f: build both architectures first"; exit 1; }
done

setup() {  # output, then build_setup.sh's options
    local output=$1 status=0
    shift
    # grep, which finds nothing to print when makensis only warns, has no
    # say in the status: the build's decides (pipefail).
    "$root/installer/build_setup.sh" --out "$out/$output" "$@" |
        { grep -v '^warning 6012\|^  6012\|^[0-9]* warnings:$\|^$' || true; } || status=$?
    [ "$status" = 0 ] || { echo "FAIL: the setup $output could not be built (status $status)"; exit 1; }
    [ -f "$out/$output" ] || { echo "FAIL: makensis made no $output"; exit 1; }
}

if [ "$arch" = x64 ]; then
    setup current-setup.exe --target amd64 --x64 "$x64" --x86 "$x86"
    setup points-setup.exe --target amd64 --test-points --x64 "$x64" --x86 "$x86"
    for which in older newer; do
        printf '%s x64 build\n' $which > "$out/$which-x64.8bf"
        printf '%s x86 build\n' $which > "$out/$which-x86.8bf"
    done
    setup older-setup.exe --target amd64 --version 1.0 --x64 "$out/older-x64.8bf" --x86 "$out/older-x86.8bf"
    setup newer-setup.exe --target amd64 --version 99.0 --x64 "$out/newer-x64.8bf" --x86 "$out/newer-x86.8bf"
    export LUMIVANE_SETUP_OLDER=$out/older-setup.exe LUMIVANE_SETUP_NEWER=$out/newer-setup.exe
    export LUMIVANE_SETUP_WITH_POINTS=$out/points-setup.exe
    # A folder that is a link, which a Windows program under Wine cannot make:
    # a Unix symbolic link in the prefix's drive C, which Wine reports as a
    # reparse point. "ready" holds one more, for a test to move into the
    # place of a folder it has made (Wine moves a folder, not a link).
    links=${WINEPREFIX:?}/drive_c/lumivane-setup-links
    rm -rf "$links"
    mkdir -p "$links/elsewhere" "$links/ready"
    ln -s elsewhere "$links/Plug-ins"
    ln -s ../elsewhere "$links/ready/Plug-ins"
    export LUMIVANE_SETUP_LINK='C:\lumivane-setup-links\Plug-ins' LUMIVANE_SETUP_LINKED='C:\lumivane-setup-links\elsewhere'
    export LUMIVANE_SETUP_LINK_READY='C:\lumivane-setup-links\ready'
    # A share, \\lumivane-server\share, as Wine serves one from its prefix.
    share=$WINEPREFIX/dosdevices/unc/lumivane-server
    rm -rf "$share"
    mkdir -p "$share/share"
    export LUMIVANE_SETUP_SHARE='\\lumivane-server\share'
else
    setup current-setup.exe --x64 "$x64" --x86 "$x86"
fi
export LUMIVANE_SETUP=$out/current-setup.exe
LUMIVANE_SETUP_VERSION=$(sed -n '/^#ifdef _WIN64/,/^#else/s/^#define LUMIVANE_VERSION_TEXT "\(.*\)"/\1/p' "$root/common/version.h")
export LUMIVANE_SETUP_VERSION
exec "$wine" "$program" "$@"
