#!/usr/bin/env bash
# Signs one Windows program in place: Authenticode, SHA-256, with Debian's
# osslsigncode. scripts/package calls it for each .8bf and makensis for the
# setup and the uninstaller it writes (!finalize, !uninstfinalize).
# The certificate is $LUMIVANE_SIGN_PFX; its password, $LUMIVANE_SIGN_PASSWORD,
# reaches osslsigncode in a file only this user can read: on a command line
# every user of the machine could read it. $LUMIVANE_SIGN_TIMESTAMP, when set,
# is the time-stamp server; a signing that cannot reach it fails.
# usage: sign.sh <file>
set -euo pipefail
[ $# = 1 ] && [ -f "$1" ] || { echo "sign: usage: sign.sh <file>" >&2; exit 2; }
file=$1
: "${LUMIVANE_SIGN_PFX:?sign: LUMIVANE_SIGN_PFX must name the .pfx certificate}"
: "${LUMIVANE_SIGN_PASSWORD?sign: LUMIVANE_SIGN_PASSWORD must hold the password of the certificate}"
command -v osslsigncode >/dev/null || { echo "sign: osslsigncode is missing; run scripts/setup" >&2; exit 1; }

secret=$(umask 077 && mktemp)
signed=$file.signing
trap 'rm -f "$secret" "$signed"' EXIT
printf '%s' "$LUMIVANE_SIGN_PASSWORD" > "$secret"
options=(-pkcs12 "$LUMIVANE_SIGN_PFX" -readpass "$secret" -h sha256 -n "Lumivane Studio Plugin")
[ -z "${LUMIVANE_SIGN_TIMESTAMP:-}" ] || options+=(-ts "$LUMIVANE_SIGN_TIMESTAMP")
rm -f "$signed"
osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null ||
    { echo "sign: osslsigncode could not sign $file" >&2; exit 1; }
mv "$signed" "$file"
