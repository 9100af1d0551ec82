#!/usr/bin/env bash
# Builds the setup programs the installer test runs, then runs the test.
# The 64-bit tree's test also gets an older and a newer setup built from the
# same script, whose "plug-ins" are short texts, so that a replaced file is
# told apart from a kept one, the setup with its test points
# (installer/test_points.nsh), and an ARM64 program (the arm64 tree's
# hostsim.exe) to stand in for a host's. A setup that cannot be built stops
# the test at once.
# usage: check_installer.sh <source> <build> <arch> <folder> <wine> <test program> [test arguments]
set -euo pipefail
root=$1 build=$2 arch=$3 out=$4 wine=$5 program=$6
shift 6
source "$root/scripts/lib/architectures.sh"
rm -rf "$out"
mkdir -p "$out"
# Every build goes into the setup: --<name> <file> of each.
plugins=()
for a in $(lumivane_archs); do
    f=$build/$a/$(lumivane_arch "$a" file)
    [ -f "$f" ] || { echo "FAIL: no $f: build every architecture first ($(lumivane_archs))"; exit 1; }
    plugins+=("--$a" "$f")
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
    setup current-setup.exe --target amd64 "${plugins[@]}"
    setup points-setup.exe --target amd64 --test-points "${plugins[@]}"
    for which in older newer; do
        texts=()
        for a in $(lumivane_archs); do
            printf '%s %s build\n' $which "$a" > "$out/$which-$a.8bf"
            texts+=("--$a" "$out/$which-$a.8bf")
        done
        version=1.0
        [ $which = older ] || version=99.0
        setup $which-setup.exe --target amd64 --version $version "${texts[@]}"
    done
    export LUMIVANE_SETUP_OLDER=$out/older-setup.exe LUMIVANE_SETUP_NEWER=$out/newer-setup.exe
    export LUMIVANE_SETUP_WITH_POINTS=$out/points-setup.exe
    # A real ARM64 program, for a host's Photoshop.exe.
    arm64_program=$build/arm64/hostsim.exe
    [ -f "$arm64_program" ] || { echo "FAIL: no $arm64_program: build the arm64 tree first"; exit 1; }
    export LUMIVANE_SETUP_ARM64_PROGRAM=$arm64_program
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
    setup current-setup.exe "${plugins[@]}"
fi
export LUMIVANE_SETUP=$out/current-setup.exe
LUMIVANE_SETUP_VERSION=$(sed -n '/^#ifdef _WIN64/,/^#else/s/^#define LUMIVANE_VERSION_TEXT "\(.*\)"/\1/p' "$root/common/version.h")
export LUMIVANE_SETUP_VERSION
exec "$wine" "$program" "$@"
