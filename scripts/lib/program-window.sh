# Sourced by the run scripts: a program's window on the X display, its screenshot under
# build/screenshots/, and the program's end once it was asked to close. Run from the repository.
# shellcheck shell=bash

# Prints the first window whose name matches PATTERN, waiting up to 20 s for it.
porvik_wait_for_window() {
    local pattern=$1 window _
    for _ in $(seq 100); do
        window="$(xdotool search --name "$pattern" 2>/dev/null | head -n 1 || true)"
        if [[ -n "$window" ]]; then
            echo "$window"
            return 0
        fi
        sleep 0.2
    done
    echo "the program's window did not appear" >&2
    return 1
}

# Saves WINDOW as build/screenshots/NAME-<date and time>.png and prints its path.
porvik_save_screenshot() {
    local window=$1 name=$2
    mkdir -p build/screenshots
    local shot
    shot="$PWD/build/screenshots/$name-$(date +%Y%m%d-%H%M%S).png"
    import -window "$window" "$shot"
    echo "screenshot: $shot"
}

# Gives process PID up to 10 s to end, then ends it.
porvik_wait_for_exit() {
    local pid=$1 _
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
