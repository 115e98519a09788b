#!/usr/bin/env bash
# Starts the demo product that make run installed, from its desktop link in
# the build folder's Wine prefix: on the user's display when there is one;
# with none, under Xvfb through the end-to-end driver, which reads the
# product's window, saves a screenshot of it and closes it.
#   run-product.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: run-product.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
link=$( [ -d "$drive_c/users" ] && desktop_link || true)
if [ -z "$link" ] || [ ! -f "$link" ]; then
  echo "run-product: the product is not installed in $WINEPREFIX (make run installs it)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "run-product: starting the product from $link on $DISPLAY"
  # start opens the link as the desktop does, by its path on C:.
  "$loader" explorer /desktop=Velmorak,1024x768 start "C:\\users\\$(basename "$(profile)")\\Desktop\\$link_name" || true
  wineserver -w || true
  exit 0
fi

echo "run-product: no X display; the end-to-end driver starts the product under Xvfb"
screens=$build/e2e/screens
mkdir -p "$screens"
rm -f "$screens"/product-*.png
private_display
trap stop_display EXIT
"$loader" explorer /desktop=VelmorakE2E,1024x768 "$(win "$build/wizdriver.exe")" product "$(win "$link")" \
  "$(win "$screens")" product >/dev/null 2>&1 || true
wineserver -w || true
tr -d '\r' <"$screens/product.log"
ls "$screens"/product-*.png 2>/dev/null | sed 's/^/run-product: screenshot /'
