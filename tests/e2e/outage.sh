#!/usr/bin/env bash
# End to end: the real program under a virtual X server against a database server of its own,
# started in MySQL 8's default SQL mode (ONLY_FULL_GROUP_BY among it). The double-click must open
# the record window on the locked patient with no error box; after the server is stopped and
# started again under the open window, the next search must find its patient and write its audit
# row; with the audit table held by another session, the search must end in the "data is busy"
# box, leave nothing of the program waiting on the server and write no row later.
#   outage.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
: "${KELVO_TEST_DB_USER:?run through scripts/test}" "${KELVO_TEST_DB_PASSWORD:?}"
export KELVO_DB_USER=$KELVO_TEST_DB_USER KELVO_DB_PASSWORD=$KELVO_TEST_DB_PASSWORD
work=$(mktemp -d)
dbdir="$work/db"
# A loopback port nobody listens on.
while :; do
    port=$((42000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
done
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    bash "$src/scripts/db" stop "$dbdir" || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$src/scripts/db" start "$dbdir" "$port" mysql8
# The demo hospital's rows predate the strict mode (zero dates): they are loaded as a site's
# data would have been written, in a lenient session.
sql() {
    mariadb --no-defaults -h127.0.0.1 -P"$port" -u"$KELVO_DB_USER" -p"$KELVO_DB_PASSWORD" \
        --default-character-set=utf8mb4 "$@"
}
load() { sql --init-command="set session sql_mode=''" "$@"; }
q() { sql -N -B "$@"; }
sql -e "CREATE DATABASE his CHARACTER SET utf8mb4; CREATE DATABASE pdf CHARACTER SET utf8mb4"
load his <"$src/tests/fixtures/hosxp.sql"
load his <"$src/scripts/demo-hosxp.sql"
sed "s/@COMPUTER@/$(hostname)/g" "$src/scripts/demo-login.sql" | load his
load pdf <"$src/tests/fixtures/scan.sql"
load pdf <"$src/scripts/demo-scan.sql"
[ "$(q -e "select @@global.sql_mode like 'ONLY_FULL_GROUP_BY,%'")" = 1 ] || fail "server not in MySQL 8's mode"

mkdir -p "$work/bin" "$work/run"
cp "$build/QRVKelvo" "$build/kelvo_drawing" "$build/kelvo_readcheck" "$work/bin/"
QT_QPA_PLATFORM=offscreen "$build/kelvo_demo_setup" --host 127.0.0.1 --port "$port" --user "$KELVO_DB_USER" \
    --password "$KELVO_DB_PASSWORD" --his-db his --pdf-db pdf --ini "$work/bin/QRVNotify.ini" \
    --work "$work/run" >/dev/null

"$src/scripts/hosxp-standin" &
pids+=($!)

cat >"$work/drive.sh" <<DRIVE
set -euo pipefail
unset QT_QPA_PLATFORM
fail() { echo "FAIL: \$*" >&2; exit 1; }
sql() { mariadb --no-defaults -h127.0.0.1 -P$port -u$KELVO_DB_USER -p$KELVO_DB_PASSWORD --default-character-set=utf8mb4 "\$@"; }
q() { sql -N -B "\$@"; }
# The captions of the windows on screen, one a line.
captions() { for w in \$(xdotool search --onlyvisible --name '' 2>/dev/null); do xdotool getwindowname "\$w" 2>/dev/null || true; done; }
# Message boxes carry the program's name as their caption, as the figure does.
boxes() { echo \$(( \$(captions | grep -cx 'Kelvo' || true) - 1 )); }
cd "$work/run"
"$work/bin/QRVKelvo" >"$work/program.log" 2>&1 &
prog=\$!
for _ in \$(seq 1 100); do xdotool search --onlyvisible --class QRVKelvo >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
figure=""
for w in \$(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "\$(xdotool getwindowname "\$w" 2>/dev/null || true)" = Kelvo ] && figure=\$w
done
[ -n "\$figure" ] || fail "the figure did not show"
xdotool mousemove 1196 700 click --repeat 2 --delay 80 1
found=""
for _ in \$(seq 1 150); do
    if captions | grep -q '^Kelvo '; then found=1; break; fi
    sleep 0.2
done
[ -n "\$found" ] || fail "record window did not open"
sleep 1.5
[ "\$(boxes)" = 0 ] || fail "an error box came up on the road"
[ "\$(q pdf -e "select count(*) from tb_opd_logfile where details like '%(000012345)'")" = 1 ] ||
    fail "no search row for the locked patient"

# Without a lock the window opens on its search box.
q his -e "delete from vn_lock"
xdotool windowraise "\$figure"
sleep 0.3
xdotool mousemove 1196 700 click --repeat 2 --delay 80 1
sleep 3
[ "\$(boxes)" = 0 ] || fail "an error box came up on the second double-click"

# The server stops and starts again under the open window; the next search just works.
rows() { q pdf -e "select count(*) from tb_opd_logfile where actions = 'Search' and details like '%(000004521)'"; }
before=\$(rows)
bash "$src/scripts/db" stop "$dbdir"
bash "$src/scripts/db" start "$dbdir" "$port" mysql8
xdotool mousemove 1100 20 click 1
xdotool type 4521
xdotool key Return
sleep 3
[ "\$(boxes)" = 0 ] || fail "an error box came up on the search after the restart"
[ "\$(rows)" = \$((before + 1)) ] || fail "the search after the restart did not write its one row"

# Another session holds the audit table: the search ends in the busy box.
sql pdf -e "lock tables tb_opd_logfile write; select sleep(120)" >/dev/null 2>&1 &
locker=\$!
sleep 0.5
start=\$(date +%s)
xdotool key Return
for _ in \$(seq 1 300); do [ "\$(boxes)" = 0 ] || break; sleep 0.2; done
[ "\$(boxes)" = 1 ] || fail "no box while the audit table is locked"
echo "busy box after \$(( \$(date +%s) - start )) s"
[ "\$(q -e "select count(*) from information_schema.processlist where command = 'Query' and id <> connection_id() and info not like 'select sleep(120)%'")" = 0 ] ||
    fail "the program left a statement waiting on the server"
import -window root "$work/busy.png" 2>/dev/null || true
xdotool key Return
kill \$locker 2>/dev/null || true
for id in \$(q -e "select id from information_schema.processlist where info like 'select sleep(120)%'"); do
    q -e "kill \$id"
done
sleep 1
[ "\$(rows)" = \$((before + 1)) ] || fail "a row was written after the lock was gone"

xdotool key F10
for _ in \$(seq 1 100); do kill -0 \$prog 2>/dev/null || break; sleep 0.1; done
if kill -0 \$prog 2>/dev/null; then kill \$prog; fail "F10 did not end the program"; fi
DRIVE
xvfb-run -a -s '-screen 0 1280x800x24' bash "$work/drive.sh" || { echo "program log:" >&2; cat "$work/program.log" >&2; fail "driving the program"; }
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/busy.png" "$KELVO_E2E_SHOT"
echo "1 passed, 0 failed"
