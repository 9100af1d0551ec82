#!/usr/bin/env bash
# Makes the release with scripts/package and checks it against the build:
# the zip's listing, its documents, every .8bf file (one a row of
# cmake/architectures.txt) byte for byte, their property lists and their
# version information; SHA256SUMS; the setup program's kind and version
# (what it installs, tests/installer runs).
# usage: check_package.sh <source> <build> <arch> <output folder>
set -euo pipefail
source "$(dirname "$0")/checks.sh"
root=$1 build=$2 arch=$3 out=$4
source "$root/scripts/lib/architectures.sh"
archs=$(lumivane_archs)
version=$(release_version "$root")
[ -n "$version" ] || { echo "FAIL: no version in common/version.h"; exit 1; }
name=LumivaneFilter-$version
zip=$out/$name.zip

rm -rf "$out"
mkdir -p "$out"
LUMIVANE_BUILD=$build "$root/scripts/package" --no-build --out "$out"
[ -f "$zip" ] || { echo "FAIL: no $zip"; exit 1; }

unzip -tq "$zip" >/dev/null && pass "zip is intact" || fail "unzip -t finds errors in $zip"
unzip -l "$zip"
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
plugins=()
for a in $archs; do plugins+=("$name/$(lumivane_arch "$a" file)"); done
expected=$(printf '%s\n' "$name/INSTALL.md" "$name/LICENSE" "${plugins[@]}" | sort | tr '\n' ' ')
[ "$listed" = "$expected" ] && pass "zip holds: $listed" || fail "zip holds '$listed', expected '$expected'"

# The Windows test of this tree reads the extracted .8bf of its bitness.
unzip -q "$zip" -d "$out/unpacked"
mkdir -p "$out/extracted"
cp "$out/unpacked/$name/"* "$out/extracted/"

# SHA256SUMS: the zip, the setup, and each build as the zip unpacks beside it.
sums=$(cut -c67- "$out/SHA256SUMS" | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$name.zip" "$name-setup.exe" "${plugins[@]}" | sort | tr '\n' ' ')
[ "$sums" = "$expected" ] && pass "SHA256SUMS lists $sums" || fail "SHA256SUMS lists '$sums', expected '$expected'"
cp "$zip" "$out/$name-setup.exe" "$out/SHA256SUMS" "$out/unpacked/" 2>/dev/null || true
(cd "$out/unpacked" && sha256sum --quiet -c SHA256SUMS) && pass "SHA256SUMS matches the release and the unpacked zip" ||
    fail "sha256sum -c SHA256SUMS fails"

cmp -s "$out/extracted/INSTALL.md" "$root/docs/INSTALL.md" && pass "INSTALL.md is docs/INSTALL.md" ||
    fail "INSTALL.md differs from docs/INSTALL.md"
cmp -s "$out/extracted/LICENSE" "$root/LICENSE" && pass "LICENSE is the repository's" || fail "LICENSE differs"
grep -q "MIT License" "$out/extracted/LICENSE" && grep -q "Copyright (c) 2026 Orvando" "$out/extracted/LICENSE" &&
    pass "LICENSE is MIT, 2026 Orvando" || fail "LICENSE lacks the MIT title or the copyright line"
for text in 'Plug-ins' 'Lumivane Desk\plugin.ini' '%USERPROFILE%' 'CR LF' '%TEMP%\lumivanefilter' \
            'ApplicationPath=' 'LumivaneFilter_x64.8bf' 'LumivaneFilter_x86.8bf' 'LumivaneFilter_ARM64.8bf' \
            '/BITS=ARM64' 'deleted'; do
    grep -qF "$text" "$out/extracted/INSTALL.md" && pass "INSTALL.md mentions $text" ||
        fail "INSTALL.md does not mention $text"
done

# Resources as the MinGW resource compiler reads them back, one block. awk
# reads to the end: leaving early would stop windres with SIGPIPE once its
# output outgrows the pipe, failing the pipeline.
resource_block() {  # file, windres, type line
    "$2" -i "$1" -O rc | awk -v start="$3" '$0 == start && !done { on = 1 } on { print } on && /^END/ { on = 0; done = 1 }'
}
# The MinGW tools read x86 and x64 images only. A PE32+ image of another
# machine keeps its resources as an x64 one does: a copy that names the x64
# machine is read in its place.
readable_image() {  # file, machine, copy: prints the file to read
    [ "$2" != 0x014C ] && [ "$2" != 0x8664 ] || { echo "$1"; return; }
    local at
    cp "$1" "$3"
    at=$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')
    printf '\x64\x86' | dd of="$3" bs=1 seek=$((at + 4)) conv=notrunc status=none
    echo "$3"
}
for a in $archs; do
    file=$(lumivane_arch "$a" file) machine=$(lumivane_arch "$a" machine)
    built=$build/$a/$file
    packed=$out/extracted/$file
    if [ ! -f "$built" ]; then
        fail "no $built: build every architecture first ($archs)"
        continue
    fi
    cmp -s "$packed" "$built" && pass "$a .8bf in the zip is the built one" || fail "$a .8bf in the zip differs from $built"
    # The code-entry key as the file holds it ('8BIM' then the key,
    # little-endian), and every other build's, which it must not hold.
    own=$(lumivane_arch "$a" pipl | rev) others=()
    for b in $archs; do [ "$b" = "$a" ] || others+=("$(lumivane_arch "$b" pipl | rev)"); done
    if [ "$machine" = 0x014C ]; then windres=i686-w64-mingw32-windres block='/^#else/,/^#endif/'
    else windres=x86_64-w64-mingw32-windres block='/^#ifdef _WIN64/,/^#else/'; fi
    built=$(readable_image "$built" "$machine" "$out/built-$file")
    packed=$(readable_image "$packed" "$machine" "$out/packed-$file")
    major=$(sed -n "${block}s/^#define LUMIVANE_VERSION_MAJOR \([0-9]*\)/\1/p" "$root/common/version.h")
    minor=$(sed -n "${block}s/^#define LUMIVANE_VERSION_MINOR \([0-9]*\)/\1/p" "$root/common/version.h")
    text=$(sed -n "${block}s/^#define LUMIVANE_VERSION_TEXT \"\(.*\)\"/\1/p" "$root/common/version.h")
    numbers="$major, $minor, 0, 0"
    pipl_packed=$(resource_block "$packed" $windres '16000 "PIPL"')
    pipl_built=$(resource_block "$built" $windres '16000 "PIPL"')
    if [ -n "$pipl_packed" ] && [ "$pipl_packed" = "$pipl_built" ]; then
        pass "$a PiPL of the zip's copy equals the build's ($(echo "$pipl_packed" | grep -c 0x) lines)"
    else
        fail "$a PiPL missing or different"
    fi
    foreign=
    for key in "${others[@]}"; do grep -aqF "MIB8$key" "$packed" && foreign="$foreign $key"; done
    grep -aqF "MIB8$own" "$packed" && [ -z "$foreign" ] &&
        pass "$a PiPL names its own code entry ($own)" || fail "$a PiPL has the wrong code-entry key (others:$foreign)"
    info=$(resource_block "$packed" $windres '1 VERSIONINFO')
    for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" "\"ProductName\", \"Lumivane Studio Plugin\"" \
                "\"FileVersion\", \"$text\"" "\"ProductVersion\", \"$text\"" "\"CompanyName\", \"Orvando\"" \
                "\"OriginalFilename\", \"$file\"" "\"Translation\", 0x409, 1252"; do
        grep -qF "$line" <<<"$info" && pass "$a version information: $line" ||
            fail "$a version information lacks $line"
    done
done

setup=$out/$name-setup.exe
if [ -f "$setup" ]; then
    pass "setup program $name-setup.exe is there"
    i686-w64-mingw32-objdump -f "$setup" | grep -q 'file format pei-i386' &&
        pass "the setup is a 32-bit program: it runs on every Windows" || fail "the setup is not a 32-bit program"
    grep -aq 'Nullsoft' "$setup" && pass "the setup is an NSIS installer" || fail "the setup has no NSIS mark"
    info=$(resource_block "$setup" i686-w64-mingw32-windres '1 VERSIONINFO')
    major=$(sed -n '/^#ifdef _WIN64/,/^#else/s/^#define LUMIVANE_VERSION_MAJOR \([0-9]*\)/\1/p' "$root/common/version.h")
    minor=$(sed -n '/^#ifdef _WIN64/,/^#else/s/^#define LUMIVANE_VERSION_MINOR \([0-9]*\)/\1/p' "$root/common/version.h")
    for line in "FILEVERSION $major, $minor, 0, 0" "\"ProductName\", \"Lumivane Studio Plugin\"" \
                "\"ProductVersion\", \"$version\"" "\"CompanyName\", \"Orvando\""; do
        grep -qF "$line" <<<"$info" && pass "setup version information: $line" ||
            fail "setup version information lacks $line"
    done
else
    fail "no $setup"
fi

finish
echo "all package checks passed"
