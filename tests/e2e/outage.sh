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
source "$src/tests/e2e/common.sh"

start_private_server mysql8
# The demo hospital's rows predate the strict mode (zero dates): they are loaded as a site's
# data would have been written, in a lenient session.
load() { sql --init-command="set session sql_mode=''" "$@"; }
load_demo_hospital load his pdf
[ "$(q -e "select @@global.sql_mode like 'ONLY_FULL_GROUP_BY,%'")" = 1 ] || fail "server not in MySQL 8's mode"
install_program his pdf

drive <<DRIVE
open_locked_record
[ "\$(q pdf -e "select count(*) from tb_opd_logfile where details like '%(000012345)'")" = 1 ] ||
    fail "no search row for the locked patient"

double_click_without_lock

# The server stops and starts again under the open window; the next search just works.
rows() { q pdf -e "select count(*) from tb_opd_logfile where actions = 'Search' and details like '%(000004521)'"; }
before=\$(rows)
bash "$src/scripts/db" stop "$dbdir"
bash "$src/scripts/db" start "$dbdir" "$db_port" mysql8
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

end_with_f10
DRIVE
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/busy.png" "$KELVO_E2E_SHOT"
echo "1 passed, 0 failed"
