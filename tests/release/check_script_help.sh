#!/usr/bin/env bash
# Every runnable script in scripts/ answers --help and -h with its usage on
# stdout and exit status 0, and does nothing else: no build folder appears
# and none of the tools a script works with (compilers, apt, Wine, Xvfb...)
# is started, which stand-ins on the PATH record.
# usage: check_script_help.sh <source> <work folder>
set -euo pipefail
source "$(dirname "$0")/checks.sh"
root=$1 work=$2

rm -rf "$work"
mkdir -p "$work/stubs"
log=$work/started.log
: > "$log"
for tool in cmake ctest make ninja apt-get dpkg dpkg-query Xvfb xvfb-run zip unzip wine wine64 wineserver \
    wineboot clang clang++ clang-14 clang++-14 x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ mount \
    qemu-i386-static; do
    printf '#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' "$tool" "$log" > "$work/stubs/$tool"
    chmod +x "$work/stubs/$tool"
done

# Sourced helpers (no "#!" line) are not run on their own.
scripts=()
for script in "$root"/scripts/*; do
    [ -f "$script" ] && head -c 2 "$script" | grep -q '^#!' && scripts+=("$script")
done
[ ${#scripts[@]} -ge 8 ] && pass "${#scripts[@]} scripts found" || fail "only ${#scripts[@]} scripts in $root/scripts"

check() {  # script, option
    local script=$1 option=$2 name status
    name=$(basename "$script")
    local build=$work/build-$name out=$work/$name$option.out err=$work/$name$option.err
    : > "$log"
    set +e
    env -u DISPLAY -u LUMIVANE_XVFB_PID -u LUMIVANE_WINEPREFIX -u WINEPREFIX PATH="$work/stubs:$PATH" \
        LUMIVANE_BUILD="$build" timeout 60 "$script" "$option" > "$out" 2> "$err" < /dev/null
    status=$?
    set -e
    [ "$status" = 0 ] && pass "$name $option: exit status 0" || fail "$name $option: exit status $status"
    grep -Eq "^usage: scripts/$name( |\$)" "$out" && pass "$name $option: usage line on stdout" ||
        fail "$name $option: no line 'usage: scripts/$name ...' on stdout"
    [ ! -s "$err" ] && pass "$name $option: nothing on stderr" || fail "$name $option: stderr: $(head -3 "$err")"
    [ ! -e "$build" ] && pass "$name $option: no build folder" || fail "$name $option: made $build"
    [ ! -s "$log" ] && pass "$name $option: started nothing" || fail "$name $option: started $(tr '\n' ';' < "$log")"
}

for script in "${scripts[@]}"; do
    check "$script" --help
    check "$script" -h
    name=$(basename "$script")
    cmp -s "$work/$name--help.out" "$work/$name-h.out" && pass "$name: -h and --help say the same" ||
        fail "$name: -h and --help differ"
done

finish
echo "all script help checks passed"
