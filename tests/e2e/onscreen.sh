# What the drive scripts of the end-to-end tests share under the virtual X server, sourced after
# they set work (the test's folder, with the program in bin/ and its work files in run/) and
# db_host and db_port (the server the program talks to).
set -euo pipefail
unset QT_QPA_PLATFORM
source "$(dirname "${BASH_SOURCE[0]}")/basics.sh"
# The captions of the windows on screen, one a line.
captions() { for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do xdotool getwindowname "$w" 2>/dev/null || true; done; }
# Message boxes carry the program's name as their caption, as the figure does.
boxes() { echo $(( $(captions | grep -cx 'Kelvo' || true) - 1 )); }

# Starts the program in its work folder (prog is its process) and waits for its figure.
start_program() {
    cd "$work/run"
    "$work/bin/QRVKelvo" >"$work/program.log" 2>&1 &
    prog=$!
    for _ in $(seq 1 100); do xdotool search --onlyvisible --class QRVKelvo >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 0.5
}

# figure: the figure's window; fails when none shows.
find_figure() {
    figure=""
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = Kelvo ] && figure=$w
    done
    [ -n "$figure" ] || fail "the figure did not show"
}

# The figure sits 120 px from the right and 160 px from the bottom of the 1280 x 800 screen.
double_click_figure() { xdotool mousemove 1196 700 click --repeat 2 --delay 80 1; }

# Waits up to 30 s for the record window (its caption names the program and its version); false
# when it does not come.
wait_record_window() {
    for _ in $(seq 1 150); do
        if captions | grep -q '^Kelvo '; then return 0; fi
        sleep 0.2
    done
    return 1
}

# Starts the program and double-clicks its figure: the record window must open on the locked
# patient, with no error box after it.
open_locked_record() {
    start_program
    find_figure
    double_click_figure
    wait_record_window || fail "record window did not open"
    sleep 1.5
    [ "$(boxes)" = 0 ] || fail "an error box came up on the road"
}

# Without a visit lock the double-click opens the window on its search box, which has the focus;
# with the drive script's own q where it has one.
double_click_without_lock() {
    q his -e "delete from vn_lock"
    xdotool windowraise "$figure"
    sleep 0.3
    double_click_figure
    sleep 3
    [ "$(boxes)" = 0 ] || fail "an error box came up on the second double-click"
}

# F10 must end the program within 10 s.
end_with_f10() {
    xdotool key F10
    for _ in $(seq 1 100); do kill -0 $prog 2>/dev/null || break; sleep 0.1; done
    if kill -0 $prog 2>/dev/null; then kill $prog; fail "F10 did not end the program"; fi
}
