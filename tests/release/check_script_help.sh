#!/usr/bin/env bash
# Every runnable script in scripts/ answers --help and -h with its usage on
# stdout and exit status 0, and does nothing else: no build folder appears
# and none of the tools a script works with (compilers, apt, Wine, Xvfb...)
# is started, which stand-ins on the PATH record. And the installer test's
# wrapper stops, failing, at the first setup that cannot be built, before
# Wine would run the test.
# usage: check_script_help.sh <source> <work folder>
set -euo pipefail
source "$(dirname "$0")/checks.sh"
root=$1 work=$2
source "$root/scripts/lib/architectures.sh"

rm -rf "$work"
mkdir -p "$work/stubs"
log=$work/started.log
: > "$log"
for tool in cmake ctest make ninja apt-get dpkg dpkg-query Xvfb xvfb-run zip unzip wine wine64 wineserver \
    wineboot clang clang++ clang-14 clang++-14 x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ mount \
    qemu-i386-static qemu-aarch64-static npm patchelf llvm-cvtres-14 llvm-strip-14; do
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

# makensis writes the setup and then fails, as when signing it fails; Wine
# and the test program are stand-ins that only note that they started.
wrapper_stops() {  # arch
    local arch=$1 case=$work/wrapper-$arch status
    mkdir -p "$case/bin" "$case/prefix"
    for build in $(lumivane_archs); do
        mkdir -p "$case/build/$build"
        : > "$case/build/$build/$(lumivane_arch "$build" file)"
    done
    cat > "$case/bin/makensis" <<EOF_STUB
#!/bin/sh
echo makensis >> '$case/started.log'
for option; do case \$option in -DOUT_FILE=*) echo setup > "\${option#-DOUT_FILE=}" ;; esac; done
exit 1
EOF_STUB
    printf '#!/bin/sh\necho wine >> "%s"\n' "$case/started.log" > "$case/bin/wine"
    chmod +x "$case/bin/makensis" "$case/bin/wine"
    : > "$case/started.log"
    set +e
    WINEPREFIX=$case/prefix PATH="$case/bin:$PATH" timeout 60 bash "$root/tests/installer/check_installer.sh" \
        "$root" "$case/build" "$arch" "$case/setups" "$case/bin/wine" test.exe > "$case/out.log" 2>&1
    status=$?
    set -e
    [ "$status" != 0 ] && pass "installer wrapper ($arch): a failed setup build fails it (status $status)" ||
        fail "installer wrapper ($arch): exit status 0 though makensis failed"
    ! grep -q '^wine$' "$case/started.log" && pass "installer wrapper ($arch): Wine was not started" ||
        fail "installer wrapper ($arch): Wine ran the test after the setup build failed"
    [ "$(grep -c '^makensis$' "$case/started.log")" = 1 ] && pass "installer wrapper ($arch): stopped at the first setup" ||
        fail "installer wrapper ($arch): makensis ran $(grep -c '^makensis$' "$case/started.log") times"
}
for arch in x64 x86; do
    wrapper_stops "$arch"
done

finish
echo "all script help checks passed"
