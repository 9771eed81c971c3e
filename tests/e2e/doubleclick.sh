#!/usr/bin/env bash
# End to end: the real program under a virtual X server against the private test server, with a
# stand-in HOSxP client running. A double-click on the figure, driven from outside, must open the
# record window on the locked patient and leave behind what the login road writes; F10 must end
# the program.
#   doubleclick.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
: "${KELVO_TEST_DB_HOST:?run through scripts/test}" "${KELVO_TEST_DB_PORT:?}" "${KELVO_TEST_DB_USER:?}"
work=$(mktemp -d)
tag="e2e_$$"
his="t_his_$tag"
pdf="t_pdf_$tag"
sql() {
    mariadb --no-defaults -h"$KELVO_TEST_DB_HOST" -P"$KELVO_TEST_DB_PORT" -u"$KELVO_TEST_DB_USER" \
        -p"$KELVO_TEST_DB_PASSWORD" --default-character-set=utf8mb4 "$@"
}
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sql -e "DROP DATABASE IF EXISTS $his; DROP DATABASE IF EXISTS $pdf" || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Databases: the fixtures and the demo hospital, before the program's first run (no admission
# column, no pin or mark tables), with this computer logged in and a visit locked.
sql -e "CREATE DATABASE $his CHARACTER SET utf8mb4; CREATE DATABASE $pdf CHARACTER SET utf8mb4"
sql "$his" <"$src/tests/fixtures/hosxp.sql"
sql "$his" <"$src/scripts/demo-hosxp.sql"
sed "s/@COMPUTER@/$(hostname)/g" "$src/scripts/demo-login.sql" | sql "$his"
sql "$pdf" <"$src/tests/fixtures/scan.sql"
sql "$pdf" <"$src/scripts/demo-scan.sql"
sql "$pdf" <"$src/tests/fixtures/scan-before-first-run.sql"

# The program with its settings file beside it; work files in its own current directory.
mkdir -p "$work/bin" "$work/run"
cp "$build/QRVKelvo" "$build/kelvo_drawing" "$build/kelvo_readcheck" "$work/bin/"
QT_QPA_PLATFORM=offscreen "$build/kelvo_demo_setup" --host "$KELVO_TEST_DB_HOST" --port "$KELVO_TEST_DB_PORT" \
    --user "$KELVO_TEST_DB_USER" --password "$KELVO_TEST_DB_PASSWORD" --his-db "$his" --pdf-db "$pdf" \
    --ini "$work/bin/QRVNotify.ini" --work "$work/run" >/dev/null

"$src/scripts/hosxp-standin" &
pids+=($!)

cat >"$work/drive.sh" <<DRIVE
set -euo pipefail
unset QT_QPA_PLATFORM
cd "$work/run"
"$work/bin/QRVKelvo" >"$work/program.log" 2>&1 &
prog=\$!
# The figure sits 120 px from the right and 160 px from the bottom of the 1280 x 800 screen.
for _ in \$(seq 1 100); do xdotool search --onlyvisible --class QRVKelvo >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
xdotool mousemove 1196 700 click --repeat 2 --delay 80 1
# Wait for the record window (its caption names the program and its version).
found=""
for _ in \$(seq 1 150); do
    if xdotool search --onlyvisible --name '^Kelvo ' >/dev/null 2>&1; then found=1; break; fi
    sleep 0.2
done
[ -n "\$found" ] || { echo "record window did not open" >&2; kill \$prog; exit 1; }
sleep 1
import -window root "$work/shot.png" 2>/dev/null || true
xdotool key F10
for _ in \$(seq 1 100); do kill -0 \$prog 2>/dev/null || break; sleep 0.1; done
if kill -0 \$prog 2>/dev/null; then echo "F10 did not end the program" >&2; kill \$prog; exit 1; fi
DRIVE
xvfb-run -a -s '-screen 0 1280x800x24' bash "$work/drive.sh" || { cat "$work/program.log" >&2; fail "driving the program"; }

q() { sql -N -B "$@"; }
[ "$(q "$pdf" -e "select count(*) from tb_opd_logfile where actions='Search' and details like '%(000012345)'")" = 1 ] ||
    fail "no OPD search audit row for the locked patient"
for t in tb_opd_mark tb_ipd_mark tb_drug_mark; do
    [ "$(q "$pdf" -e "select count(*) from information_schema.tables where table_schema=database() and table_name='$t'")" = 1 ] ||
        fail "table $t was not created"
done
[ "$(q "$pdf" -e "select count(*) from information_schema.columns where table_schema=database() and table_name='tb_opd' and column_name='admit'")" = 1 ] ||
    fail "the admission column was not added"
[ "$(q "$pdf" -e "select username from tb_opd_logfile limit 1")" != "" ] || fail "audit row names no user"
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/shot.png" "$KELVO_E2E_SHOT"
echo "1 passed, 0 failed"
