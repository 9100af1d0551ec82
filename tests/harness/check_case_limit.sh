#!/usr/bin/env bash
# case_limit.py stops a program at its stuck case, names it, and takes what
# it started along; programs whose cases each keep within the limit run to
# their end, however long, and keep their own exit status.
# usage: check_case_limit.sh <case_limit.py>
set -euo pipefail
source "$(dirname "$0")/../release/checks.sh"
limiter=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for a GoogleTest program: each argument is a case, "<name>:<seconds>",
# or "exit:<status>"; "before:<seconds>" waits before the first case. A case
# starts a child that outlives it, as a test's application may.
cat > "$work/program" <<'EOF_PROGRAM'
#!/usr/bin/env bash
status=0
for step in "$@"; do
    name=${step%%:*} value=${step#*:}
    case $name in
        exit) status=$value ;;
        before) sleep "$value" ;;
        *)
            echo "[ RUN      ] $name"
            sleep 600 & echo $! >> "$CHILDREN"
            sleep "$value"
            echo "[       OK ] $name ($value s)" ;;
    esac
done
echo "[  PASSED  ] done"
exit "$status"
EOF_PROGRAM
chmod +x "$work/program"
export CHILDREN=$work/children

# name | limit | program's arguments | expected status | expected LIMIT line (empty: none)
cases=(
    "stuck case|2|Fast.One:0 Stuck.Case:30 Never.Run:0|124|Stuck.Case ran"
    "every case within, together past the limit|2|A.One:1.2 A.Two:1.2 A.Three:1.2|0|"
    "own failure kept|2|A.One:0 exit:3|3|"
    "stuck before the first case|2|before:30 A.One:0|124|the program outside its cases ran"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name limit arguments expected line <<<"$row"
    : > "$CHILDREN"
    start=$(date +%s)
    status=0
    # shellcheck disable=SC2086
    python3 "$limiter" "$limit" "$work/program" $arguments > "$work/out" 2>&1 || status=$?
    took=$(($(date +%s) - start))
    [ "$status" = "$expected" ] && pass "$name: status $status" ||
        fail "$name: status $status, expected $expected: $(cat "$work/out")"
    if [ -n "$line" ]; then
        grep -q "^\[  LIMIT   \] $line" "$work/out" && pass "$name: $(grep LIMIT "$work/out")" ||
            fail "$name: no LIMIT line naming '$line': $(cat "$work/out")"
        [ "$took" -lt 15 ] && pass "$name: stopped after $took s" || fail "$name: stopped only after $took s"
        grep -q "Never.Run" "$work/out" && fail "$name: ran on past the stuck case" || true
    else
        grep -q "LIMIT" "$work/out" && fail "$name: stopped: $(cat "$work/out")" || pass "$name: ran to its end"
    fi
    sleep 0.2
    left=0
    while read -r child; do
        # A killed child may linger as a zombie until it is reaped: not running.
        state=$(awk '{print $3}' "/proc/$child/stat" 2>/dev/null || true)
        [ -n "$state" ] && [ "$state" != Z ] && { left=$((left + 1)); kill "$child"; }
    done < "$CHILDREN"
    if [ "$status" = 124 ]; then
        [ "$left" = 0 ] && pass "$name: what the program started went with it" ||
            fail "$name: $left child(ren) left running"
    fi
done
finish
