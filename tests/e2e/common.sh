# What the end-to-end scripts share, sourced after they set build (the build folder) and src (the
# source tree): a work folder, the databases with the demo hospital, the program installed with its
# settings file, the stand-in HOSxP client, and the drive script run under a virtual X server.
work=$(mktemp -d)
pids=()
dbdir=""
source "$src/tests/e2e/basics.sh"

# The server the program and the checks talk to: the suite's own server until
# start_private_server gives the test one of its own.
db_host=${KELVO_TEST_DB_HOST:-}
db_port=${KELVO_TEST_DB_PORT:-}

# Stops what the test started and removes its work folder; a script with more to undo calls it
# last from a cleanup of its own.
e2e_cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -z "$dbdir" ] || bash "$src/scripts/db" stop "$dbdir" || true
    rm -rf "$work"
}
trap e2e_cleanup EXIT

# A server of the test's own on a loopback port nobody listens on, in $work/db; the arguments after
# the folder and port go to scripts/db (a mode).
start_private_server() {
    while :; do
        db_port=$((42000 + RANDOM % 20000))
        (exec 3<>"/dev/tcp/127.0.0.1/$db_port") 2>/dev/null || break
    done
    db_host=127.0.0.1
    dbdir="$work/db"
    # scripts/db makes the server's user from these.
    export KELVO_DB_USER=$KELVO_TEST_DB_USER KELVO_DB_PASSWORD=$KELVO_TEST_DB_PASSWORD
    bash "$src/scripts/db" start "$dbdir" "$db_port" "$@"
}

# The databases HIS and PDF with the fixtures and the demo hospital, with this computer logged in
# and a visit locked. LOADER is the command that reads each file (sql, or a lenient one).
load_demo_hospital() {
    local loader=$1 his=$2 pdf=$3
    sql -e "CREATE DATABASE $his CHARACTER SET utf8mb4; CREATE DATABASE $pdf CHARACTER SET utf8mb4"
    "$loader" "$his" <"$src/tests/fixtures/hosxp.sql"
    "$loader" "$his" <"$src/scripts/demo-hosxp.sql"
    sed "s/@COMPUTER@/$(hostname)/g" "$src/scripts/demo-login.sql" | "$loader" "$his"
    "$loader" "$pdf" <"$src/tests/fixtures/scan.sql"
    "$loader" "$pdf" <"$src/scripts/demo-scan.sql"
}

# The program in $work/bin with its settings file beside it for the databases HIS and PDF, its
# work files in $work/run (its current directory when driven); then the stand-in HOSxP client.
install_program() {
    local his=$1 pdf=$2
    mkdir -p "$work/bin" "$work/run"
    cp "$build/QRVKelvo" "$build/kelvo_drawing" "$build/kelvo_readcheck" "$work/bin/"
    QT_QPA_PLATFORM=offscreen "$build/kelvo_demo_setup" --host "$db_host" --port "$db_port" \
        --user "$KELVO_TEST_DB_USER" --password "$KELVO_TEST_DB_PASSWORD" --his-db "$his" --pdf-db "$pdf" \
        --ini "$work/bin/QRVNotify.ini" --work "$work/run" >/dev/null
    "$src/scripts/hosxp-standin" &
    pids+=($!)
}

# Runs the drive script read from standard input on a 1280 x 800 virtual screen, after the shared
# pieces in onscreen.sh; on failure prints the program's log.
drive() {
    {
        printf 'work=%q db_host=%q db_port=%q\n' "$work" "$db_host" "$db_port"
        printf 'source %q\n' "$src/tests/e2e/onscreen.sh"
        cat
    } >"$work/drive.sh"
    xvfb-run -a -s '-screen 0 1280x800x24' bash "$work/drive.sh" ||
        { echo "program log:" >&2; cat "$work/program.log" >&2; fail "driving the program"; }
}
