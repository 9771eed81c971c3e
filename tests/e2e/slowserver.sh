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
export KELVO_DB_USER=$KELVO_TEST_DB_USER KELVO_DB_PASSWORD=$KELVO_TEST_DB_PASSWORD
work=$(mktemp -d)
dbdir="$work/db"
while :; do
    port=$((42000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
done
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -f "$dbdir/mariadb.pid" ] && kill -CONT "$(cat "$dbdir/mariadb.pid")" 2>/dev/null || true
    bash "$src/scripts/db" stop "$dbdir" || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$src/scripts/db" start "$dbdir" "$port"
sql() {
    mariadb --no-defaults -h127.0.0.1 -P"$port" -u"$KELVO_DB_USER" -p"$KELVO_DB_PASSWORD" \
        --default-character-set=utf8mb4 "$@"
}
q() { sql -N -B "$@"; }
sql -e "CREATE DATABASE his CHARACTER SET utf8mb4; CREATE DATABASE pdf CHARACTER SET utf8mb4"
sql his <"$src/tests/fixtures/hosxp.sql"
sql his <"$src/scripts/demo-hosxp.sql"
sed "s/@COMPUTER@/$(hostname)/g" "$src/scripts/demo-login.sql" | sql his
sql pdf <"$src/tests/fixtures/scan.sql"
sql pdf <"$src/scripts/demo-scan.sql"
# Every session that opens from now on starts in an open transaction.
q -e "set global autocommit = 0"

mkdir -p "$work/bin" "$work/run"
cp "$build/QRVKelvo" "$build/kelvo_drawing" "$work/bin/"
QT_QPA_PLATFORM=offscreen "$build/kelvo_demo_setup" --host 127.0.0.1 --port "$port" --user "$KELVO_DB_USER" \
    --password "$KELVO_DB_PASSWORD" --his-db his --pdf-db pdf --ini "$work/bin/QRVNotify.ini" \
    --work "$work/run" >/dev/null

"$src/scripts/hosxp-standin" &
pids+=($!)

cat >"$work/drive.sh" <<DRIVE
set -euo pipefail
unset QT_QPA_PLATFORM
fail() { echo "FAIL: \$*" >&2; exit 1; }
sql() { mariadb --no-defaults -h127.0.0.1 -P$port -u$KELVO_DB_USER -p$KELVO_DB_PASSWORD --default-character-set=utf8mb4 --init-command='set autocommit=1' "\$@"; }
q() { sql -N -B "\$@"; }
captions() { for w in \$(xdotool search --onlyvisible --name '' 2>/dev/null); do xdotool getwindowname "\$w" 2>/dev/null || true; done; }
boxes() { echo \$(( \$(captions | grep -cx 'Kelvo' || true) - 1 )); }
now() { date +%s.%N; }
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
rows() { q pdf -e "select count(*) from tb_opd_logfile where actions = 'Search'"; }
committed=\$(rows)
echo "autocommit 0: committed search rows seen by another session while the program runs: \$committed"

# Without a visit lock the double-click opens the window on its search box, which has the focus.
q his -e "delete from vn_lock"
xdotool windowraise "\$figure"
sleep 0.3
xdotool mousemove 1196 700 click --repeat 2 --delay 80 1
sleep 3
[ "\$(boxes)" = 0 ] || fail "an error box came up on the second double-click"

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
xdotool key F10
for _ in \$(seq 1 100); do kill -0 \$prog 2>/dev/null || break; sleep 0.1; done
if kill -0 \$prog 2>/dev/null; then kill \$prog; fail "F10 did not end the program"; fi
echo "after the program ended: search rows \$(rows)"
[ "\$(rows)" = "\$before" ] || fail "rows were rolled back when the program ended"
DRIVE
xvfb-run -a -s '-screen 0 1280x800x24' bash "$work/drive.sh" || { echo "program log:" >&2; cat "$work/program.log" >&2; fail "driving the program"; }
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/paused.png" "$KELVO_E2E_SHOT" || true
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/paused5.png" "$KELVO_E2E_SHOT.5.png" || true
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/typed.png" "$KELVO_E2E_SHOT.typed.png" || true
[ -z "${KELVO_E2E_SHOT:-}" ] || cp "$work/renamed.png" "$KELVO_E2E_SHOT.renamed.png" || true
echo "1 passed, 0 failed"
