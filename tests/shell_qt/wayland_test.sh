#!/bin/bash
# vpo-analyzer as it runs in a Wayland session, under the Weston compositor:
# Qt chooses its Wayland platform from XDG_SESSION_TYPE as on a desktop,
# with nothing forced. A private session bus with no desktop portal on it
# stands for a session (like GNOME's) that offers no global shortcuts.
#
#   headless  Weston's headless backend (no screen, no input devices): the
#             program starts natively on Wayland, shows only its main
#             window, and says once on standard error, and nowhere else,
#             that there are no global hot keys. Nothing else is printed
#             (no warning about a missing platform plugin).
#   keys      Weston's X11 backend on the X server this runs under
#             (xvfb-run), which gives the compositor a keyboard that xdotool
#             types on: with the main window focused, Ctrl+Alt+R shows
#             FormTest; pressed again, it adds nothing.
#
# Which windows are mapped is read from Weston's scene graph (weston-debug).
# Usage: wayland_test.sh headless|keys VPO_ANALYZER PRIVATE_BUS_CONF
set -u
MODE=$1
APP=$2
BUS_CONF=$3
source "$(dirname "$0")/script_helpers.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -s "$WORK/app.err" ] && sed 's/^/  program: /' "$WORK/app.err" >&2
  [ -s "$WORK/weston.log" ] && tail -n 20 "$WORK/weston.log" | sed 's/^/  weston: /' >&2
  exit 1
}

export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=vpo-test

step "a private session bus without a desktop portal"
dbus-daemon --config-file="$BUS_CONF" --nofork --print-address=3 3>"$WORK/bus" 2>/dev/null &
PIDS+=($!)
wait_until 10 grep -qs . "$WORK/bus" || fail "the private bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus")

step "Weston ($MODE)"
case "$MODE" in
  headless) BACKEND=(--backend=headless-backend.so) ;;
  keys) BACKEND=(--backend=x11-backend.so --use-pixman --width=1024 --height=768) ;;
  *) fail "unknown mode $MODE" ;;
esac
# --idle-time=0: no screen lock, which would hide every window.
weston "${BACKEND[@]}" --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config --debug >"$WORK/weston.log" 2>&1 &
WESTON=$!; PIDS+=("$WESTON")
wait_until 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "Weston did not start"

# The titles of the mapped top-level windows of the program, one a line.
toplevels() {
  timeout 5 weston-debug scene-graph 2>/dev/null |
    sed -n "s/.*role xdg_toplevel, PID $1, .*top-level window '\(.*\)' of .*/\1/p"
}
toplevel_count() { toplevels "$1" | grep -c -x -F "$2"; }
has_toplevel() { [ "$(toplevel_count "$1" "$2")" -ge 1 ]; }

NOTE="vpo-analyzer: глобальные горячие клавиши в этом сеансе недоступны: Ctrl+Alt+R открывает окно диагностики, только пока активно окно программы"
TITLE="ЗЕЛ Анализатор ВПО v1.0"

step "the program starts natively on Wayland"
if [ "$MODE" = headless ]; then
  # No X server at all: a program that fell back to X11 could not start.
  env -u DISPLAY -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland "$APP" >"$WORK/app.out" 2>"$WORK/app.err" &
else
  # As in a desktop's Wayland session, X11 is there too (Xwayland there).
  env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland "$APP" >"$WORK/app.out" 2>"$WORK/app.err" &
fi
APP_PID=$!; PIDS+=("$APP_PID")
wait_until 20 has_toplevel "$APP_PID" "$TITLE" || fail "the main window was not mapped"
[ "$(toplevel_count "$APP_PID" FormTest)" -eq 0 ] || fail "FormTest shown at start"

step "standard error says once that there are no global hot keys, and nothing else"
wait_until 10 grep -q . "$WORK/app.err" || fail "nothing said about the hot keys"
sleep 0.5  # time for anything more to arrive
[ "$(cat "$WORK/app.err")" = "$NOTE" ] || fail "standard error is not the one note"
[ ! -s "$WORK/app.out" ] || fail "the program wrote to standard output: $(cat "$WORK/app.out")"

if [ "$MODE" = keys ]; then
  step "Ctrl+Alt+R with the main window focused shows FormTest"
  # Xvfb has no window manager: the keyboard goes to the window under the
  # pointer, here Weston's, and Weston gives it to its focused window, the
  # newly mapped main window. (Moving the X focus explicitly instead makes
  # Weston take its keyboard away from its windows now and then.)
  COMPOSITOR=$(xwininfo -root -children | awk '/"Weston Compositor/ {print $1; exit}')
  [ -n "$COMPOSITOR" ] || fail "no Weston window on the X server"
  xdotool mousemove --window "$COMPOSITOR" 1000 700
  xdotool key ctrl+alt+r
  wait_until 10 has_toplevel "$APP_PID" FormTest || fail "Ctrl+Alt+R did not show FormTest"

  step "Ctrl+Alt+R again adds nothing"
  xdotool key ctrl+alt+r
  sleep 0.5
  [ "$(toplevel_count "$APP_PID" FormTest)" -eq 1 ] || fail "FormTest is not shown exactly once"
  has_toplevel "$APP_PID" "$TITLE" || fail "the main window went away"
  [ "$(cat "$WORK/app.err")" = "$NOTE" ] || fail "standard error is not the one note"
fi

kill -0 "$APP_PID" 2>/dev/null || fail "the program ended by itself"
echo "PASS"
