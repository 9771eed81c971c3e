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
source "$src/tests/e2e/common.sh"
tag="e2e_$$"
his="t_his_$tag"
pdf="t_pdf_$tag"
cleanup() {
    sql -e "DROP DATABASE IF EXISTS $his; DROP DATABASE IF EXISTS $pdf" || true
    e2e_cleanup
}
trap cleanup EXIT

# Databases before the program's first run (no admission column, no pin or mark tables).
load_demo_hospital sql "$his" "$pdf"
sql "$pdf" <"$src/tests/fixtures/scan-before-first-run.sql"
install_program "$his" "$pdf"

drive <<DRIVE
start_program
double_click_figure
wait_record_window || { echo "record window did not open" >&2; kill \$prog; exit 1; }
sleep 1
import -window root "$work/shot.png" 2>/dev/null || true
end_with_f10
DRIVE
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
