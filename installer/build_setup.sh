#!/usr/bin/env bash
# Builds the setup program with makensis: every plug-in build in one file.
# usage: build_setup.sh --out <setup.exe> --x64 <.8bf> --x86 <.8bf> --arm64 <.8bf>
#                       [--version <text>] [--target x86|amd64]
# Each build of cmake/architectures.txt is given by its name (--x64, --x86,
# --arm64, ...); the setup takes its file name and machine from the table.
#                       [--sign <certificate.pfx> [--timestamp <url>]] [--test-points]
# The version defaults to the release's (the 64-bit build's in
# common/version.h). The 32-bit setup is the release's: it runs on every
# Windows the builds serve (emulated on Windows on Arm). --target amd64 makes the same setup as a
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
source "$root/scripts/lib/architectures.sh"

out= version= target=x86 pfx= timestamp= points=()
declare -A given=()
while [ $# -gt 0 ]; do
    case $1 in
        --out) out=$2; shift 2 ;;
        --version) version=$2; shift 2 ;;
        --target) target=$2; shift 2 ;;
        --sign) pfx=$2; shift 2 ;;
        --timestamp) timestamp=$2; shift 2 ;;
        --test-points) points=(-DTEST_POINTS); shift ;;
        --*) lumivane_is_arch "${1#--}" && [ $# -ge 2 ] || { echo "build_setup: unknown argument '$1'" >&2; exit 2; }
             given[${1#--}]=$2; shift 2 ;;
        *) echo "build_setup: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
archs=$(lumivane_archs)
needed="--out"
for arch in $archs; do needed="$needed --$arch"; done
[ -n "$out" ] || { echo "build_setup: $needed are needed" >&2; exit 2; }
for arch in $archs; do
    [ -n "${given[$arch]:-}" ] || { echo "build_setup: $needed are needed (no --$arch)" >&2; exit 2; }
    [ -f "${given[$arch]}" ] || { echo "build_setup: missing ${given[$arch]}" >&2; exit 1; }
done
case $target in x86|amd64) ;; *) echo "build_setup: --target is x86 or amd64" >&2; exit 2 ;; esac
command -v makensis >/dev/null || { echo "build_setup: makensis is missing; run scripts/setup" >&2; exit 1; }
if [ -z "$version" ]; then
    version=$(sed -n '/^#ifdef _WIN64/,/^#else/s/^#define LUMIVANE_VERSION_TEXT "\(.*\)"/\1/p' "$root/common/version.h")
fi
[[ $version =~ ^[0-9]+\.[0-9]+$ ]] || { echo "build_setup: version '$version' is not <major>.<minor>" >&2; exit 1; }

scratch=$(mktemp -d)  # the builds' list; with --sign, the password file
trap 'rm -rf "$scratch"' EXIT

# The builds, for setup.nsi: a line each with its name, file, PE machine,
# the word /BITS= takes for it and how the page names it. Both words come
# from the About box's ("64-Bit" is /BITS=64, shown "64-bit"; "ARM64" is
# /BITS=ARM64). In the table's order: the setup packs and lists them so.
builds=$scratch/builds.nsh
{
    echo '!macro LumivaneBuilds MACRO'
    choices=()
    for arch in $archs; do
        about=$(lumivane_arch "$arch" about)
        option=${about%-Bit}
        choices+=("/BITS=$option")
        printf '    !insertmacro ${MACRO} %s "%s" %s "%s" "%s" "%s"\n' "$arch" "$(lumivane_arch "$arch" file)" \
            "$(lumivane_arch "$arch" machine)" "$option" "${about/-Bit/-bit}" "$(realpath "${given[$arch]}")"
    done
    echo '!macroend'
    last=$((${#choices[@]} - 1))
    list=${choices[*]:0:$last}
    echo "!define BITS_CHOICES \"${list// /, } or ${choices[$last]}\""
} > "$builds"

signing=()
if [ -n "$pfx" ]; then
    [ -f "$pfx" ] || { echo "build_setup: no certificate $pfx" >&2; exit 1; }
    source "$here/sign_password.sh"
    lumivane_password_file "$scratch" || { echo "build_setup: --sign needs LUMIVANE_SIGN_PASSWORD" >&2; exit 1; }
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
    "-DBUILDS_FILE=$builds" \
    "-DOUT_FILE=$(realpath -m "$out")" "${signing[@]}" "${points[@]}" \
    "$here/setup.nsi"
