#!/usr/bin/env bash
# Signs one Windows program in place: Authenticode, SHA-256, with Debian's
# osslsigncode. scripts/package calls it for each .8bf and makensis for the
# setup and the uninstaller it writes (!finalize, !uninstfinalize).
# The certificate is $LUMIVANE_SIGN_PFX; its password reaches osslsigncode in
# a file only this user can read, $LUMIVANE_SIGN_PASSFILE when a calling
# script made it, else one made here from $LUMIVANE_SIGN_PASSWORD
# (sign_password.sh): on a command line every user of the machine could
# read it. $LUMIVANE_SIGN_TIMESTAMP, when set, is the time-stamp server; a
# signing that cannot reach it fails.
# usage: sign.sh <file>
set -euo pipefail
export -n LUMIVANE_SIGN_PASSWORD
here=$(cd "$(dirname "$0")" && pwd)
source "$here/sign_password.sh"
[ $# = 1 ] && [ -f "$1" ] || { echo "sign: usage: sign.sh <file>" >&2; exit 2; }
file=$1
: "${LUMIVANE_SIGN_PFX:?sign: LUMIVANE_SIGN_PFX must name the .pfx certificate}"
command -v osslsigncode >/dev/null || { echo "sign: osslsigncode is missing; run scripts/setup" >&2; exit 1; }

secrets=$(mktemp -d)
signed=$file.signing
trap 'rm -rf "$secrets" "$signed"' EXIT
lumivane_password_file "$secrets" ||
    { echo "sign: LUMIVANE_SIGN_PASSWORD must hold the password of the certificate" >&2; exit 1; }
options=(-pkcs12 "$LUMIVANE_SIGN_PFX" -readpass "$LUMIVANE_SIGN_PASSFILE" -h sha256 -n "Lumivane Studio Plugin")
[ -z "${LUMIVANE_SIGN_TIMESTAMP:-}" ] || options+=(-ts "$LUMIVANE_SIGN_TIMESTAMP")
rm -f "$signed"
osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null ||
    { echo "sign: osslsigncode could not sign $file" >&2; exit 1; }
mv "$signed" "$file"
