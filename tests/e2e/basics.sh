# What both shells of an end-to-end test have, the test's own (common.sh) and its drive script's
# under the virtual X server (onscreen.sh): fail, and the client on the server at db_host and
# db_port as the suite's user, set by the shell that sources this.
fail() { echo "FAIL: $*" >&2; exit 1; }
sql() {
    mariadb --no-defaults -h"$db_host" -P"$db_port" -u"$KELVO_TEST_DB_USER" -p"$KELVO_TEST_DB_PASSWORD" \
        --default-character-set=utf8mb4 "$@"
}
q() { sql -N -B "$@"; }
