#!/usr/bin/env bash
# Packages the commit under test twice, from two fresh clones at paths of
# different lengths, one after the other, with different umasks and time
# zones, and checks that every .8bf (a row of cmake/architectures.txt each),
# the setup and the zip come out as the same bytes; that SHA256SUMS lists
# the setup, the zip and each .8bf in it and matches them; and that the
# zip's files carry the commit's time. Each clone rebuilds only the plug-in
# of each architecture; the ARM64 one with this checkout's zig kit
# ($LUMIVANE_ARM64_KIT, else <build>/arm64-kit, which scripts/setup fills).
# usage: check_reproducible.sh <source> <work folder>
set -euo pipefail
source "$(dirname "$0")/checks.sh"
root=$1 work=$2
source "$root/scripts/lib/architectures.sh"
version=$(release_version "$root")
name=LumivaneFilter-$version
export LUMIVANE_ARM64_KIT=${LUMIVANE_ARM64_KIT:-${LUMIVANE_BUILD:-$root/build}/arm64-kit}

# What the comparison covers, relative to a clone.
compared=() plugins=()
for arch in $(lumivane_archs); do
    file=$(lumivane_arch "$arch" file)
    compared+=("build/$arch/$file")
    plugins+=("$name/$file")
done
compared+=("release/$name-setup.exe" "release/$name.zip" release/SHA256SUMS)

# The commit under test, fixed once: both clones take committed work only,
# as CI sees it, and the same commit even if the source moves meanwhile.
commit=$(git -C "$root" rev-parse HEAD)

# Clones the commit into $1 and packages it.
package_clone() {  # folder, umask, time zone
    local clone=$1
    git init -q "$clone"
    git -C "$clone" fetch -q "$root" "$commit"
    git -C "$clone" checkout -q --detach FETCH_HEAD
    (
        umask "$2"
        export TZ=$3 LUMIVANE_BUILD=$clone/build
        unset SOURCE_DATE_EPOCH
        "$clone/scripts/build" --targets LumivaneFilter > "$clone.build.log" 2>&1 ||
            { tail -20 "$clone.build.log"; exit 1; }
        "$clone/scripts/package" --no-build --out "$clone/release"
    )
}

# Where two PE files differ: their headers (LLVM's reader for machines the
# MinGW tools do not know), then the first differing bytes.
headers() {
    x86_64-w64-mingw32-objdump -p "$1" 2>/dev/null || llvm-readobj-14 --file-headers --coff-debug-directory "$1" 2>&1
}
explain() {  # file a, file b
    case $1 in
        *.8bf|*.exe) { diff <(headers "$1") <(headers "$2") || true; } | head -20 ;;
    esac
    cmp -l "$1" "$2" | head -10 || true
}

rm -rf "$work"
mkdir -p "$work"
a=$work/a
b=$work/clone-at-a-much-longer-path/b
mkdir -p "$(dirname "$b")"
package_clone "$a" 022 UTC || { echo "FAIL: the first clone did not package"; exit 1; }
package_clone "$b" 002 Pacific/Auckland || { echo "FAIL: the second clone did not package"; exit 1; }

for file in "${compared[@]}"; do
    if [ ! -f "$a/$file" ] || [ ! -f "$b/$file" ]; then
        fail "$file missing from a clone"
    elif cmp -s "$a/$file" "$b/$file"; then
        pass "$file is the same bytes in both clones (SHA-256 $(sha256sum < "$a/$file" | cut -d" " -f1))"
    else
        fail "$file differs between the clones"
        explain "$a/$file" "$b/$file"
    fi
done

listed=$(cut -c67- "$a/release/SHA256SUMS" | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$name-setup.exe" "$name.zip" "${plugins[@]}" | sort | tr '\n' ' ')
[ "$listed" = "$expected" ] && pass "SHA256SUMS lists the setup, the zip and its .8bf: $listed" ||
    fail "SHA256SUMS lists '$listed', expected '$expected'"
# Checked as a user does: the zip unpacked beside it.
(cd "$a/release" && unzip -q -o "$name.zip" && sha256sum --quiet -c SHA256SUMS) && pass "SHA256SUMS matches the release" ||
    fail "sha256sum -c SHA256SUMS fails"

# A zip keeps local times to two seconds, rounded up: the commit's, in UTC.
commit_time=$(git -C "$a" log -1 --format=%ct)
expected=$(TZ=UTC date -d "@$((commit_time + commit_time % 2))" +%Y%m%d.%H%M%S)
times=$(TZ=UTC zipinfo -T "$a/release/$name.zip" | awk '$1 ~ /^[-d]/ { print $7 }' | sort -u | tr '\n' ' ')
[ "$times" = "$expected " ] && pass "every file of the zip carries the commit's time $expected" ||
    fail "the zip's times are '$times', the commit's $expected"

finish "the clones are in $work"
rm -rf "$work"
echo "all reproducibility checks passed"
