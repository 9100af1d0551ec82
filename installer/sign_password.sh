# Sourced by the scripts that sign (scripts/package, build_setup.sh,
# sign.sh). Each takes $LUMIVANE_SIGN_PASSWORD out of what its children
# inherit (export -n) as its first command; lumivane_password_file then
# moves the password into a file only this user can read, which
# $LUMIVANE_SIGN_PASSFILE names to the scripts it starts and osslsigncode
# reads (-readpass). So no other program (git, zip, makensis, sha256sum, the
# build, osslsigncode itself) ever has the password in its environment.
# shellcheck shell=bash

# The password into a new file in folder $1, which the caller removes;
# kept as it is when a calling script has made the file already. Fails
# when there is no password.
lumivane_password_file() {
    if [ -n "${LUMIVANE_SIGN_PASSFILE:-}" ] && [ -f "$LUMIVANE_SIGN_PASSFILE" ]; then
        unset LUMIVANE_SIGN_PASSWORD
        return 0
    fi
    [ -n "${LUMIVANE_SIGN_PASSWORD+set}" ] || return 1
    LUMIVANE_SIGN_PASSFILE=$(umask 077 && mktemp "$1/password.XXXXXX")
    printf '%s' "$LUMIVANE_SIGN_PASSWORD" > "$LUMIVANE_SIGN_PASSFILE"
    unset LUMIVANE_SIGN_PASSWORD
    export LUMIVANE_SIGN_PASSFILE
}
