#!/usr/bin/env bash
# scripts/db says why it could not set up or start a server: the last lines of the log that
# holds the reason, and where that log is. Two failures: the data directory cannot be made (a
# machine whose name does not resolve), and the server cannot listen (its port is taken, here by
# the test server itself).
#   dbsetup.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
: "${KELVO_TEST_DB_PORT:?run through scripts/test}"
work=$(mktemp -d)
trap 'bash "$src/scripts/db" stop "$work/busy" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# mariadb-install-db as it fails on a machine without a resolvable name.
mkdir -p "$work/bin"
cat >"$work/bin/mariadb-install-db" <<'SHIM'
#!/bin/sh
echo "Neither host 'box' nor 'localhost' could be looked up with" >&2
echo "'/usr/bin/resolveip'" >&2
exit 1
SHIM
chmod +x "$work/bin/mariadb-install-db"
status=0
PATH="$work/bin:$PATH" bash "$src/scripts/db" start "$work/noname" 1 2>"$work/noname.err" || status=$?
[ "$status" = 1 ] || fail "a failed initialisation ended with status $status"
grep -q "could be looked up" "$work/noname.err" || fail "the reason was not printed: $(cat "$work/noname.err")"
grep -q "$work/noname/install.log" "$work/noname.err" || fail "the log's place was not printed"
[ ! -d "$work/noname/data" ] || fail "a half-made data directory was left in place"

status=0
bash "$src/scripts/db" start "$work/busy" "$KELVO_TEST_DB_PORT" 2>"$work/busy.err" || status=$?
[ "$status" = 1 ] || fail "a server that could not listen ended with status $status"
grep -q "Address already in use" "$work/busy.err" || fail "the reason was not printed: $(cat "$work/busy.err")"
grep -q "$work/busy/error.log" "$work/busy.err" || fail "the log's place was not printed"
echo "2 passed, 0 failed"
