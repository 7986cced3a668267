#!/usr/bin/env bash
# Opens kavrel on a database in a real X window under Xvfb, takes a
# screenshot, and checks that the window has its size and that its three
# lists show entries.
#
#   scripts/window-under-xvfb.sh KAVREL DATABASE_DIR [SCREENSHOT]
set -euo pipefail
kavrel=$(realpath "$1")
database_dir=$2
screenshot=$(realpath -m "${3:-kavrel-screenshot.png}")

xvfb=
app=
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
# A display of its own, far from those a desktop or another run may hold;
# another number when that one is taken.
export QT_QPA_PLATFORM=xcb
for attempt in 1 2 3 4 5; do
  export DISPLAY=":$((100 + RANDOM % 800))"
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  # On a busy machine the server may take a while to answer its first client.
  for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break  # it could not take the display
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 && break
  kill "$xvfb" 2>/dev/null || true
  xvfb=
done
[ -n "$xvfb" ] || { echo "FAIL: Xvfb did not start"; exit 1; }

info=
for attempt in 1 2 3; do
  (cd "$database_dir" && exec "$kavrel") &
  app=$!
  for _ in $(seq 600); do
    info=$(xwininfo -name Kavrel 2>/dev/null) && break
    kill -0 "$app" 2>/dev/null || break  # it ended without a window
    sleep 0.1
  done
  [ -n "$info" ] && break
  echo "attempt $attempt: no window yet"
  kill "$app" 2>/dev/null || true
done
[ -n "$info" ] || { echo "FAIL: no window named Kavrel"; exit 1; }
value() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
width=$(value "Width") height=$(value "Height")
left=$(value "Absolute upper-left X") top=$(value "Absolute upper-left Y")
if [ "$width" != 681 ] || [ "$height" != 446 ]; then
  echo "FAIL: the window is ${width}x${height}, not 681x446"
  exit 1
fi

# A list that shows entries has text pixels: more than its background's
# colours inside its frame. Screenshots are taken until all three do, for a
# minute at most: a busy machine may take a while to paint.
empty_list() {
  local list_left colours
  for list_left in 8 160 328; do
    colours=$(convert "$screenshot" -crop "120x300+$((left + list_left + 4))+$((top + 28))" \
      +repage -format %k info:)
    if [ "$colours" -le 2 ]; then
      echo "$list_left"
      return
    fi
  done
}
for _ in $(seq 120); do
  import -window root "$screenshot"
  empty=$(empty_list)
  [ -z "$empty" ] && break
  sleep 0.5
done
if [ -n "$empty" ]; then
  echo "FAIL: the list at x=$empty shows no entries"
  exit 1
fi
echo "PASS: a ${width}x${height} window with three filled lists at ${left},${top} ($screenshot)"
