#!/usr/bin/env bash
# Builds the setup program with makensis: both plug-in builds in one file.
# usage: build_setup.sh --out <setup.exe> --x64 <.8bf> --x86 <.8bf>
#                       [--version <text>] [--target x86|amd64]
#                       [--sign <certificate.pfx> [--timestamp <url>]] [--test-points]
# The version defaults to the release's (the 64-bit build's in
# common/version.h). The 32-bit setup is the release's: it runs on every
# Windows the two builds serve. --target amd64 makes the same setup as a
# 64-bit program, which the tests run where 32-bit programs start slowly.
# --sign signs the uninstaller inside the setup and the setup itself with
# sign.sh (the password in $LUMIVANE_SIGN_PASSWORD, which only reaches it in
# a file: sign_password.sh); without it nothing is signed and the same inputs
# make the same setup, byte for byte.
# --test-points makes the tests' build, which waits at the points a test arms
# (test_points.nsh); a release never has them.
set -euo pipefail
export -n LUMIVANE_SIGN_PASSWORD
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

out= x64= x86= version= target=x86 pfx= timestamp= points=()
while [ $# -gt 0 ]; do
    case $1 in
        --out) out=$2; shift 2 ;;
        --x64) x64=$2; shift 2 ;;
        --x86) x86=$2; shift 2 ;;
        --version) version=$2; shift 2 ;;
        --target) target=$2; shift 2 ;;
        --sign) pfx=$2; shift 2 ;;
        --timestamp) timestamp=$2; shift 2 ;;
        --test-points) points=(-DTEST_POINTS); shift ;;
        *) echo "build_setup: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[ -n "$out" ] && [ -n "$x64" ] && [ -n "$x86" ] || { echo "build_setup: --out, --x64 and --x86 are needed" >&2; exit 2; }
for f in "$x64" "$x86"; do
    [ -f "$f" ] || { echo "build_setup: missing $f" >&2; exit 1; }
done
case $target in x86|amd64) ;; *) echo "build_setup: --target is x86 or amd64" >&2; exit 2 ;; esac
command -v makensis >/dev/null || { echo "build_setup: makensis is missing; run scripts/setup" >&2; exit 1; }
if [ -z "$version" ]; then
    version=$(sed -n '/^#ifdef _WIN64/,/^#else/s/^#define LUMIVANE_VERSION_TEXT "\(.*\)"/\1/p' "$root/common/version.h")
fi
[[ $version =~ ^[0-9]+\.[0-9]+$ ]] || { echo "build_setup: version '$version' is not <major>.<minor>" >&2; exit 1; }

signing=()
if [ -n "$pfx" ]; then
    [ -f "$pfx" ] || { echo "build_setup: no certificate $pfx" >&2; exit 1; }
    source "$here/sign_password.sh"
    secrets=$(mktemp -d)
    trap 'rm -rf "$secrets"' EXIT
    lumivane_password_file "$secrets" || { echo "build_setup: --sign needs LUMIVANE_SIGN_PASSWORD" >&2; exit 1; }
    export LUMIVANE_SIGN_PFX LUMIVANE_SIGN_TIMESTAMP=$timestamp
    LUMIVANE_SIGN_PFX=$(realpath "$pfx")
    signing=("-DSIGN_TOOL=$here/sign.sh")
elif [ -n "$timestamp" ]; then
    echo "build_setup: --timestamp needs --sign" >&2; exit 2
fi

mkdir -p "$(dirname "$out")"
# makensis takes Windows-style options; paths stay Unix paths on Linux.
makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DTARGET_$target" \
    "-DX64_FILE=$(realpath "$x64")" "-DX86_FILE=$(realpath "$x86")" \
    "-DOUT_FILE=$(realpath -m "$out")" "${signing[@]}" "${points[@]}" \
    "$here/setup.nsi"
