#!/usr/bin/env bash
# Signs a release with a throw-away certificate and checks what a user
# checks: every .8bf of the zip, the setup, and the uninstaller a silent
# install writes verify against the throw-away CA, the release's with the
# time-stamp of a local server (timestamp_server.py); a byte changed after
# signing fails; the password never reaches a command line nor stays in a
# file, and no program package starts (the build, git, zip, makensis,
# sha256sum, osslsigncode) has it in its environment; without --sign no file
# carries a signature. The install runs the
# same setup script built as a 64-bit program (32-bit programs may start
# emulated here) and is taken away again: other tests share the prefix.
# usage: check_signing.sh <source> <build> <work folder>
set -euo pipefail
source "$(dirname "$0")/checks.sh"
root=$1 build=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/lib/architectures.sh"
archs=$(lumivane_archs)
: "${WINEPREFIX:?must name the Wine prefix of the test run}"
wine64=/usr/lib/wine/wine64
version=$(release_version "$root")
name=LumivaneFilter-$version

rm -rf "$work"
mkdir -p "$work/ca" "$work/stubs" "$work/tmp"

# The throw-away CA and a code-signing certificate it issued, as a .pfx
# whose password has blanks and shell characters.
export LUMIVANE_SIGN_PASSWORD='not "the" real $password; 1 2'
(
    cd "$work/ca"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Lumivane Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Orvando Test Signer" 2>/dev/null
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" > signer.ext
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
        -out signer.pem 2>/dev/null
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.pfx \
        -passout env:LUMIVANE_SIGN_PASSWORD
    # The time-stamp authority, issued by the same CA.
    openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Lumivane Test TSA" 2>/dev/null
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=critical,timeStamping" > tsa.ext
    openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile tsa.ext \
        -out tsa.pem 2>/dev/null
    printf '%s\n' "[ tsa ]" "default_tsa = here" "[ here ]" "serial = tsa.serial" "signer_cert = tsa.pem" \
        "certs = ca.pem" "signer_key = tsa.key" "signer_digest = sha256" "default_policy = 1.2.3.4.1" \
        "digests = sha256, sha384, sha512" "ess_cert_id_alg = sha256" > tsa.cnf
    echo 01 > tsa.serial
) || { echo "FAIL: openssl made no certificate"; exit 1; }
pfx=$work/ca/signer.pfx ca=$work/ca/ca.pem

# The tools package starts, each noting in environment.log whether it was
# given the password in its environment, then run; osslsigncode also notes
# its arguments. "bash" runs every script (#!/usr/bin/env bash) the same way
# and stands in for the build (scripts/setup, scripts/build), which is there.
environment_log=$work/environment.log
for tool in git zip makensis sha256sum osslsigncode; do
    real=$(command -v "$tool")
    arguments=
    [ "$tool" != osslsigncode ] || arguments="printf '%s\\n' \"\$*\" >> '$work/signer-arguments.log'"
    cat > "$work/stubs/$tool" <<EOF_STUB
#!/bin/sh
echo "$tool: \${LUMIVANE_SIGN_PASSWORD+inherited the password}" >> '$environment_log'
$arguments
exec '$real' "\$@"
EOF_STUB
done
cat > "$work/stubs/bash" <<EOF_STUB
#!/bin/sh
case \$1 in
    '$root/scripts/setup'|'$root/scripts/build')
        echo "\${1#'$root/'}: \${LUMIVANE_SIGN_PASSWORD+inherited the password}" >> '$environment_log'
        exit 0 ;;
esac
echo "bash \${1#'$root/'}: \${LUMIVANE_SIGN_PASSWORD+inherited the password}" >> '$environment_log'
exec /bin/bash "\$@"
EOF_STUB
chmod +x "$work/stubs/"*
: > "$work/signer-arguments.log"
: > "$environment_log"

# Whether the PE file's certificate table (data directory 4) is filled, read
# from the header itself: the MinGW tools read no ARM64 image.
carries_signature() {
    local pe magic directories size
    pe=$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')
    [[ $pe =~ ^[0-9]+$ ]] || return 1
    magic=$(od -An -tu2 -j $((pe + 24)) -N2 "$1" | tr -d ' ')
    case $magic in
        267) directories=$((pe + 24 + 96)) ;;   # PE32
        523) directories=$((pe + 24 + 112)) ;;  # PE32+
        *) return 1 ;;
    esac
    size=$(od -An -tu4 -j $((directories + 4 * 8 + 4)) -N4 "$1" | tr -d ' ')
    [[ $size =~ ^[0-9]+$ ]] && [ "$size" != 0 ]
}
verifies() {
    osslsigncode verify -CAfile "$ca" -TSA-CAfile "$ca" -in "$1" > "$1.verify.log" 2>&1
}
time_stamped() {
    grep -q '^Timestamp Server Signature verification: ok' "$1.verify.log"
}

# Stops the time-stamp server and takes an install away, whatever ends the test.
server_pid= installed=0
clean_up() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    [ "$installed" = 0 ] || take_away
}
trap clean_up EXIT
(cd "$work/ca" && exec python3 "$here/timestamp_server.py" > port 2> server.log) &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/ca/port" ] && break; sleep 0.2; done
[ -s "$work/ca/port" ] || { echo "FAIL: the time-stamp server did not start: $(cat "$work/ca/server.log")"; exit 1; }
tsa_url=http://127.0.0.1:$(cat "$work/ca/port")/
# Turns the byte in the middle of a copy of the file over.
tampered_copy() {  # file, copy
    cp "$1" "$2"
    local at byte
    at=$(($(stat -c %s "$2") / 2))
    byte=$(od -An -tu1 -j "$at" -N1 "$2" | tr -d ' ')
    printf "$(printf '\\%03o' $((255 - byte)))" | dd of="$2" bs=1 seek="$at" conv=notrunc status=none
}
check_signed() {  # description, file [time-stamped]
    if [ ! -f "$2" ]; then
        fail "$1: no $2"
        return
    fi
    carries_signature "$2" && pass "$1 carries a signature" || fail "$1 carries no signature"
    verifies "$2" && pass "$1 verifies against the CA" ||
        fail "$1 does not verify: $(grep -i 'error\|fail' "$2.verify.log" | head -3)"
    if [ "${3:-}" = time-stamped ]; then
        time_stamped "$2" && pass "$1 carries a valid time-stamp" || fail "$1 carries no valid time-stamp"
    fi
    tampered_copy "$2" "$2.tampered"
    verifies "$2.tampered" && fail "$1 with a byte changed after signing still verifies" ||
        pass "$1 with a byte changed after signing fails verification"
}

# The signed, time-stamped release, with the build (stood in for) and the
# commit's time from git.
signed=$work/signed
if env -u SOURCE_DATE_EPOCH TMPDIR="$work/tmp" PATH="$work/stubs:$PATH" LUMIVANE_BUILD="$build" \
    /bin/bash "$root/scripts/package" --sign "$pfx" --timestamp "$tsa_url" --out "$signed"; then
    pass "package --sign made a release"
else
    fail "package --sign failed"
fi
for tool in scripts/setup scripts/build git zip makensis sha256sum osslsigncode; do
    grep -q "^$tool: " "$environment_log" && pass "package started $tool" || fail "package never started $tool"
done
inherited=$({ grep ': inherited the password$' "$environment_log" || true; } | sort -u | tr '\n' ';')
[ -z "$inherited" ] && pass "no program package started had the password in its environment" ||
    fail "the password was in the environment of: $inherited"
unzip -q "$signed/$name.zip" -d "$signed/unpacked" || fail "no signed zip to unpack"
builds=0
for arch in $archs; do
    file=$(lumivane_arch "$arch" file)
    check_signed "signed release's $arch .8bf" "$signed/unpacked/$name/$file" time-stamped
    built=$build/$arch/$file
    carries_signature "$built" && fail "the build folder's $arch .8bf was signed" ||
        pass "the build folder's $arch .8bf stays as built"
    builds=$((builds + 1))
done
check_signed "signed release's setup" "$signed/$name-setup.exe" time-stamped
# As a user checks it: the zip unpacked beside SHA256SUMS, which names its .8bf too.
(cd "$signed" && unzip -q -o "$name.zip" && sha256sum --quiet -c SHA256SUMS) &&
    pass "SHA256SUMS matches the signed release and its .8bf" || fail "SHA256SUMS does not match the signed release"

signings=$(grep -c '^sign ' "$work/signer-arguments.log" || true)
# Every .8bf, the uninstaller and the setup.
[ "$signings" = $((builds + 2)) ] && pass "osslsigncode signed $signings files" ||
    fail "osslsigncode signed $signings files, not $((builds + 2))"
grep -qF -- "$LUMIVANE_SIGN_PASSWORD" "$work/signer-arguments.log" && fail "the password was on a command line" ||
    pass "the password was on no command line"
grep -q -- '-readpass ' "$work/signer-arguments.log" && ! grep -q -- '-pass ' "$work/signer-arguments.log" &&
    pass "osslsigncode read the password from a file" || fail "osslsigncode was not given -readpass alone"
# A time-stamp asked for and not had fails the release (port 9 of this
# machine: nothing answers there).
if TMPDIR=$work/tmp PATH="$work/stubs:$PATH" LUMIVANE_BUILD=$build "$root/scripts/package" --no-build \
    --sign "$pfx" --timestamp http://127.0.0.1:9/ --out "$work/unreachable" > "$work/unreachable.log" 2>&1; then
    fail "package succeeded though the time-stamp server could not be reached"
else
    pass "package fails when the time-stamp server cannot be reached"
fi
grep -q -- '-ts http://127.0.0.1:9/ ' "$work/signer-arguments.log" && pass "osslsigncode was asked for the time-stamp" ||
    fail "--timestamp did not reach osslsigncode"
ls "$work/unreachable" 2>/dev/null | grep -q . && fail "a release without its time-stamps was left: $(ls "$work/unreachable")" ||
    pass "no release is left without its time-stamps"
leftovers=$(find "$work/tmp" -mindepth 1 | head -3)
[ -z "$leftovers" ] && pass "no password file stays behind" || fail "left in the temporary folder: $leftovers"

# The uninstaller a silent install writes.
program_files="$WINEPREFIX/drive_c/Program Files/Lumivane Studio Plugin"
folder_dos='C:\lumivane-signing-test'
folder="$WINEPREFIX/drive_c/lumivane-signing-test"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LumivaneFilter'
run_batch() {  # name, command line
    printf '@echo off\r\n%s\r\nexit /b %%errorlevel%%\r\n' "$2" > "$work/$1.bat"
    "$wine64" cmd /c "$(winepath_of "$work/$1.bat")" </dev/null >/dev/null 2>&1
}
winepath_of() { "$wine64" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
take_away() {
    [ -f "$program_files/uninstall.exe" ] &&
        run_batch uninstall "\"C:\\Program Files\\Lumivane Studio Plugin\\uninstall.exe\" /S _?=C:\\Program Files\\Lumivane Studio Plugin"
    "$wine64" reg delete "$uninstall_key" /f /reg:64 >/dev/null 2>&1 || true
    rm -rf "$program_files" "$folder"
}
if [ -e "$program_files" ]; then
    fail "$program_files is there before the install: another test left it"
else
    installed=1
    mkdir -p "$folder"
    setup64=$work/setup64.exe
    plugins=()
    for arch in $archs; do plugins+=("--$arch" "$signed/unpacked/$name/$(lumivane_arch "$arch" file)"); done
    "$root/installer/build_setup.sh" --target amd64 --sign "$pfx" --out "$setup64" "${plugins[@]}" \
        > "$work/setup64.log" 2>&1 || { cat "$work/setup64.log"; fail "build_setup.sh --sign failed"; }
    verifies "$setup64" && pass "the 64-bit setup verifies" || fail "the 64-bit setup does not verify"
    time_stamped "$setup64" && fail "the setup signed without --timestamp has a time-stamp" ||
        pass "without --timestamp no time-stamp"
    run_batch install "\"$(winepath_of "$setup64")\" /S /FOLDER=\"$folder_dos\" /BITS=64" &&
        pass "the silent install succeeded" || fail "the silent install failed"
    check_signed "the installed uninstaller" "$program_files/uninstall.exe"
    verifies "$folder/LumivaneFilter_x64.8bf" && pass "the installed plug-in verifies" ||
        fail "the installed plug-in does not verify"
    take_away
    installed=0
    [ ! -e "$program_files" ] && [ ! -e "$folder" ] && ! "$wine64" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 &&
        pass "the install is taken away again" || fail "the install was not taken away"
fi

# Without --sign nothing is signed.
unsigned=$work/unsigned
LUMIVANE_BUILD=$build "$root/scripts/package" --no-build --out "$unsigned" >/dev/null || fail "package failed"
unzip -q "$unsigned/$name.zip" -d "$unsigned/unpacked" || fail "no unsigned zip to unpack"
unsigned_files=()
for arch in $archs; do unsigned_files+=("unpacked/$name/$(lumivane_arch "$arch" file)"); done
for file in "${unsigned_files[@]}" "$name-setup.exe"; do
    [ -f "$unsigned/$file" ] && ! carries_signature "$unsigned/$file" && pass "unsigned release: $file carries no signature" ||
        fail "unsigned release: $file is missing or signed"
done

finish
echo "all signing checks passed"
