# Sourced by the scripts: installs what the Windows build and Wine need, prepares the Wine
# prefix under build/ and, when there is no X display, runs a virtual one until the script exits.
# shellcheck shell=bash

PORVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# command -> Debian package that provides it
declare -A PORVIK_TOOL_PACKAGES=(
    [cmake]=cmake
    [ninja]=ninja-build
    [g++]=g++
    [wine]=wine
    [x86_64-w64-mingw32-g++-posix]=g++-mingw-w64-x86-64-posix
    [x86_64-w64-mingw32-windres]=binutils-mingw-w64-x86-64
    [Xvfb]=xvfb
    [xauth]=xauth
    [import]=imagemagick
    [xdotool]=xdotool
    [xdpyinfo]=x11-utils
    [xprop]=x11-utils
)
# fonts-wine: the caption buttons are drawn with its Marlett font. python3-fontforge derives the
# dialog font from IPA's P Gothic.
PORVIK_EXTRA_PACKAGES=(wine64 libwine fonts-wine fonts-ipafont-gothic python3-fontforge
    libgtest-dev googletest)
# The native Linux program: GoogleTest for its build, Qt 6, and its dialog font derived from
# IPA's P Gothic with FontForge.
PORVIK_LINUX_PROGRAM_PACKAGES=(libgtest-dev fonts-ipafont-gothic python3-fontforge qt6-base-dev)
PORVIK_EXTRA_PACKAGES+=(qt6-base-dev)
# The VM runner: QEMU, and a static busybox, since the initramfs has no C library.
PORVIK_VM_PACKAGES=(qemu-system-x86 busybox-static cpio)
# scripts/package.sh: dpkg-shlibdeps (dpkg-dev) computes the .deb's dependencies from the
# programs, CPack finds the programs among the files with `file`, help2man writes their manual
# pages, and wixl and msibuild (msitools) make the Windows installer on a clock that faketime
# stops at the commit's date.
PORVIK_PACKAGING_PACKAGES=(dpkg-dev file help2man wixl msitools faketime)

# Dates what the builds make by the last commit (SOURCE_DATE_EPOCH, unless it is set already):
# the packages and their manual pages, the dialog font, Qt's compiled resources. Two builds of
# one commit then give the same bytes, whenever they run.
porvik_date_by_last_commit() {
    if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && git -C "$PORVIK_ROOT" rev-parse --git-dir >/dev/null 2>&1; then
        SOURCE_DATE_EPOCH="$(git -C "$PORVIK_ROOT" log -1 --format=%ct)"
        export SOURCE_DATE_EPOCH
    fi
}

porvik_install_missing() {
    local missing=() tool package
    for tool in "${!PORVIK_TOOL_PACKAGES[@]}"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("${PORVIK_TOOL_PACKAGES[$tool]}")
    done
    for package in "${PORVIK_EXTRA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
            missing+=("$package")
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    if [[ $(id -u) -ne 0 ]]; then
        echo "missing packages (install them as root): ${missing[*]}" >&2
        return 1
    fi
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
}

PORVIK_XVFB_PID=""

porvik_stop_display() {
    if [[ -n "$PORVIK_XVFB_PID" ]]; then
        # Let Wine's own processes on this display wind down before the display goes away.
        if [[ -n "${WINEPREFIX:-}" ]]; then
            timeout 15 wineserver -w 2>/dev/null || true
        fi
        kill "$PORVIK_XVFB_PID" 2>/dev/null || true
        wait "$PORVIK_XVFB_PID" 2>/dev/null || true
        PORVIK_XVFB_PID=""
    fi
}

# Starts an Xvfb on a free display number when DISPLAY is unset; it is stopped on exit.
porvik_ensure_display() {
    if [[ -n "${DISPLAY:-}" ]]; then
        return 0
    fi
    trap porvik_stop_display EXIT
    local number _
    for number in $(seq 99 120); do
        if [[ -e "/tmp/.X${number}-lock" || -e "/tmp/.X11-unix/X${number}" ]]; then
            continue
        fi
        Xvfb ":${number}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        PORVIK_XVFB_PID=$!
        for _ in $(seq 50); do
            if DISPLAY=":${number}" xdpyinfo >/dev/null 2>&1; then
                export DISPLAY=":${number}"
                return 0
            fi
            # Another script may have taken the same number a moment earlier.
            kill -0 "$PORVIK_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$PORVIK_XVFB_PID" 2>/dev/null || true
        wait "$PORVIK_XVFB_PID" 2>/dev/null || true
        PORVIK_XVFB_PID=""
    done
    echo "could not start Xvfb" >&2
    return 1
}

PORVIK_UI_FONT_FAMILY="Porvik UI Gothic"
PORVIK_UI_FONT_SOURCE=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf

# Prints the version of the dialog font: it changes with the script that makes it or its source.
porvik_ui_font_version() {
    { echo "$PORVIK_UI_FONT_SOURCE"; cat "$PORVIK_ROOT/tools/make_ui_font.py"; } |
        sha256sum | cut -c1-12
}

# Makes the dialog font under build/ once per version and prints its path.
porvik_ensure_ui_font() {
    local dir="$PORVIK_ROOT/build/ui-font" version
    version="$(porvik_ui_font_version)"
    local font="$dir/porvik-ui-gothic-$version.ttf"
    if [[ ! -f "$font" ]]; then
        mkdir -p "$dir"
        # A name of its own, since two scripts may make the font at once. Debian's own python3
        # has the FontForge module, whatever python3 comes first in PATH.
        local partial="$dir/partial-$$.ttf" errors
        if ! errors="$(/usr/bin/python3 "$PORVIK_ROOT/tools/make_ui_font.py" \
            "$PORVIK_UI_FONT_SOURCE" "$partial" 2>&1 >/dev/null)"; then
            echo "$errors" >&2
            rm -f "$partial"
            return 1
        fi
        mv "$partial" "$font"
        find "$dir" -name 'porvik-ui-gothic-*.ttf' ! -path "$font" -delete
    fi
    echo "$font"
}

# The Wine prefix of the build (or the one given), with a Japanese font standing in for the
# dialog fonts.
porvik_ensure_wine_prefix() {
    export WINEPREFIX="${1:-$PORVIK_ROOT/build/wineprefix}"
    export WINEDEBUG=-all
    # No Mono or Gecko prompts: the program needs neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    local font version
    font="$(porvik_ensure_ui_font)"
    version="$(porvik_ui_font_version)"
    # Marks a prefix set up with this version of the dialog font and with Marlett.
    local ready="$WINEPREFIX/.porvik-fonts-$version"
    if [[ -f "$ready" ]]; then
        porvik_match_display
        return 0
    fi
    mkdir -p "$WINEPREFIX"
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        wineboot -i >/dev/null 2>&1
    fi
    local fonts_dir="$WINEPREFIX/drive_c/windows/Fonts"
    local fonts_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
    # The caption buttons are glyphs of Marlett, which this Wine does not find by itself.
    cp /usr/share/wine/fonts/marlett.ttf "$fonts_dir/"
    wine reg add "$fonts_key" /v "Marlett (TrueType)" /t REG_SZ /d marlett.ttf /f >/dev/null 2>&1
    # MS UI Gothic's kana, kanji and digits are narrow beside its Latin letters, and the dialog's
    # boxes are sized for that: the derived font narrows them too, so the labels fit.
    cp "$font" "$fonts_dir/porvik-ui-gothic.ttf"
    wine reg add "$fonts_key" /v "$PORVIK_UI_FONT_FAMILY (TrueType)" /t REG_SZ \
        /d porvik-ui-gothic.ttf /f >/dev/null 2>&1
    local substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    local dialog_font
    for dialog_font in "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2"; do
        wine reg add "$substitutes" /v "$dialog_font" /t REG_SZ /d "$PORVIK_UI_FONT_FAMILY" \
            /f >/dev/null 2>&1
    done
    wineserver -w
    rm -f "$WINEPREFIX"/.porvik-font*
    touch "$ready"
    porvik_match_display
}

# A display without a window manager is taken for one that nobody watches (a virtual display).
# There, Wine manages its windows itself: it leaves them to the manager otherwise and, on closing
# one, waits up to 2 s for the manager to withdraw it, so every close would take 2 s. And there,
# winedbg writes its report of a crashed Wine process (naming the process) to the output and lets
# the process end: its crash dialog would wait for a click that never comes, leaving only Wine's
# "Unhandled page fault ... starting debugger..." line and a process that hangs.
porvik_match_display() {
    local unwatched="$WINEPREFIX/.porvik-unwatched-display"
    local x11_key='HKCU\Software\Wine\X11 Driver'
    local winedbg_key='HKCU\Software\Wine\WineDbg'
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        if [[ -f "$unwatched" ]]; then
            wine reg delete "$x11_key" /v Managed /f >/dev/null 2>&1
            wine reg delete "$winedbg_key" /v ShowCrashDialog /f >/dev/null 2>&1
            wineserver -w
            rm -f "$unwatched"
        fi
    elif [[ ! -f "$unwatched" ]]; then
        wine reg add "$x11_key" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
        wine reg add "$winedbg_key" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
        wineserver -w
        touch "$unwatched"
    fi
}
