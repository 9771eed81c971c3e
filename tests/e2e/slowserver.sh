#!/usr/bin/env bash
# End to end: the real program under a virtual X server against a database server of its own
# whose global autocommit is 0. The search's audit row must be committed at once (another session
# sees it while the program runs), and a patient renamed by another session must show renamed on
# the next search. Then the server is paused (SIGSTOP) and a search is made: the window may wait
# about 15 s at most, shows one box, and once the server goes on the audit rows match the looks
# the user was shown; at the program's end no row is rolled back. Prints the figures: the longest
# wait, the number of boxes and the rows.
#   slowserver.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
: "${KELVO_TEST_DB_USER:?run through scripts/test}" "${KELVO_TEST_DB_PASSWORD:?}"
source "$src/tests/e2e/common.sh"
cleanup() {
    [ -f "$dbdir/mariadb.pid" ] && kill -CONT "$(cat "$dbdir/mariadb.pid")" 2>/dev/null || true
    e2e_cleanup
}
trap cleanup EXIT

start_private_server
load_demo_hospital sql his pdf
# Every session that opens from now on starts in an open transaction.
q -e "set global autocommit = 0"
install_program his pdf

drive <<DRIVE
# The checks' own sessions commit each statement, whatever the server's default.
sql() { mariadb --no-defaults -h$db_host -P$db_port -u$KELVO_DB_USER -p$KELVO_DB_PASSWORD --default-character-set=utf8mb4 --init-command='set autocommit=1' "\$@"; }
now() { date +%s.%N; }
open_locked_record
rows() { q pdf -e "select count(*) from tb_opd_logfile where actions = 'Search'"; }
committed=\$(rows)
echo "autocommit 0: committed search rows seen by another session while the program runs: \$committed"

double_click_without_lock

# Renamed by another session: the next search shows the new name.
q his -e "update patient set fname = 'Renamed' where hn = '000004521'"
xdotool mousemove 1100 20 click 1
xdotool key ctrl+a
xdotool key --delay 60 4 5 2 1
import -window root "$work/typed.png" 2>/dev/null || true
xdotool key Return
sleep 2
[ "\$(boxes)" = 0 ] || fail "an error box came up on the search"
echo "after a second search: committed search rows: \$(rows)"
[ "\$(rows)" = \$((committed + 1)) ] || fail "the search's row was not committed at once"
import -window root "$work/renamed.png" 2>/dev/null || true

# The server is paused: one search.
before=\$(rows)
kill -STOP \$(cat "$dbdir/mariadb.pid")
start=\$(now)
xdotool key Return
( sleep 5; import -window root "$work/paused5.png" 2>/dev/null ) &
count=0; first=""; last=\$start
# Each box is dismissed as it comes; the action is over once no box has come for 10 s (90 s for
# the first).
while :; do
    got=""
    wait=\$([ -n "\$first" ] && echo 100 || echo 900)
    for _ in \$(seq 1 \$wait); do [ "\$(boxes)" -gt 0 ] && { got=1; break; }; sleep 0.1; done
    [ -n "\$got" ] || break
    count=\$((count + 1))
    [ -n "\$first" ] || { first=\$(now); import -window root "$work/paused.png" 2>/dev/null || true; }
    last=\$(now)
    xdotool key Return
    sleep 0.3
done
kill -CONT \$(cat "$dbdir/mariadb.pid")
sleep 2
[ -n "\$first" ] || first=\$start
waited=\$(echo "\$last - \$start" | bc)
echo "paused server: first box after \$(echo "\$first - \$start" | bc) s, last box after \$waited s, boxes \$count, search rows added \$(( \$(rows) - before ))"
[ "\$count" = 1 ] || fail "the search showed \$count boxes"
# About 15 s: a generous bound that only catches a wait per statement.
[ "\$(echo "\$waited < 25" | bc)" = 1 ] || fail "the window waited \$waited s"
[ "\$(rows)" = "\$before" ] || fail "a row was written for a look that was not shown"
end_with_f10
echo "after the program ended: search rows \$(rows)"
[ "\$(rows)" = "\$before" ] || fail "rows were rolled back when the program ended"
DRIVE
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/paused.png" "$KELVO_E2E_SHOT" || true
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/paused5.png" "$KELVO_E2E_SHOT.5.png" || true
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/typed.png" "$KELVO_E2E_SHOT.typed.png" || true
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/renamed.png" "$KELVO_E2E_SHOT.renamed.png" || true
echo "1 passed, 0 failed"
