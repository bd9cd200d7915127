#!/usr/bin/env bash
# brindlecap where no window can be shown: one line saying so and exit status 1, at once, rather
# than a game running unseen on SDL's offscreen driver (also when SDL_VIDEO_DRIVER, a name SDL 2
# does not read, is set). A driver the user names in SDL_VIDEODRIVER still runs, and brindlesim
# never needs a display.
# Usage: nodisplay_test.sh BRINDLECAP BRINDLESIM
set -uo pipefail
brindlecap=$1 brindlesim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Runs a program with no display in the environment, then the assignments before it; a program
# still running after the limit is killed (status 124), so a regression fails instead of hanging.
# The empty XDG_RUNTIME_DIR keeps the Wayland client library from finding a compositor.
run() {
  local limit=$1; shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_VIDEO_DRIVER XDG_RUNTIME_DIR="$work" \
    SDL_AUDIODRIVER=dummy timeout "$limit" env "$@" >"$work/out" 2>&1
}

hint=", or run build/brindlesim for the game without a window"
# environment | expected output
while IFS='|' read -r assign want; do
  # shellcheck disable=SC2086  # the assignments are words on purpose
  run 60 $assign "$brindlecap"
  status=$?
  [ "$status" -eq 1 ] || fail "[$assign] exit status $status, expected 1"
  [ "$(cat "$work/out")" = "$want$hint" ] || fail "[$assign] printed: $(cat "$work/out")"
done <<TABLE
|no display: set DISPLAY
DISPLAY=:not-a-display|no display: can't open DISPLAY=:not-a-display
WAYLAND_DISPLAY=brindlecap-test-none|no display: can't open WAYLAND_DISPLAY=brindlecap-test-none
DISPLAY=:not-a-display WAYLAND_DISPLAY=brindlecap-test-none|no display: can't open DISPLAY=:not-a-display or WAYLAND_DISPLAY=brindlecap-test-none
SDL_VIDEO_DRIVER=offscreen|no display: set DISPLAY
TABLE

# A Wayland session that exports no WAYLAND_DISPLAY still has its compositor's socket in
# XDG_RUNTIME_DIR, where its clients look: a display, here one that nobody listens on.
if python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/wayland-0"; then
  run 60 "$brindlecap"
  status=$?
  [ "$status" -eq 1 ] || fail "[default Wayland socket] exit status $status, expected 1"
  [ "$(cat "$work/out")" = "no display: can't open $work/wayland-0$hint" ] ||
    fail "[default Wayland socket] printed: $(cat "$work/out")"
  rm -f "$work/wayland-0"
else
  fail "can't make a socket in $work"
fi

# A driver named in SDL_VIDEODRIVER is used as it is: offscreen opens its unseen window and the
# game runs until "quit"; dummy has no OpenGL, and the window's own failure is reported.
# Offscreen's EGL driver is a module SDL loads and unloads again; under the leak checker only the
# slow unwinder still finds the SDL frames its allocations are suppressed by.
run 60 SDL_VIDEODRIVER=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0" \
  "$brindlecap" +quit
status=$?
[ "$status" -eq 0 ] || fail "offscreen named: exit status $status: $(tail -n 3 "$work/out")"
run 60 SDL_VIDEODRIVER=dummy "$brindlecap" +quit
status=$?
[ "$status" -eq 1 ] || fail "dummy named: exit status $status"
grep -q "^can't create the window: " "$work/out" || fail "dummy named: printed: $(tail -n 3 "$work/out")"
! grep -q "no display" "$work/out" || fail "dummy named: refused as no display"

# brindlesim plays on without any display.
run 60 "$brindlesim" --ticks 40 --no-draw --trace
status=$?
[ "$status" -eq 0 ] || fail "brindlesim: exit status $status: $(tail -n 3 "$work/out")"
grep -q "^tick=39 phase=" "$work/out" || fail "brindlesim: no trace of its last tick"

exit "$failed"
