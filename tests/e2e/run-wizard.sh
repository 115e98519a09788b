#!/usr/bin/env bash
# Starts the wizard of a Windows build folder under Wine for a person to use:
# on the user's X display when there is one, in a 1024 x 768 Wine desktop,
# from the demo folder BUILD/demo (Install.exe beside the demo package, the
# folder the package is looked for in). With no display, the end-to-end
# driver installs the demo package into C:\ under Xvfb, starts the installed
# product from its desktop link, and says where the screenshots are and what
# was installed where.
#   run-wizard.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: run-wizard.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
[ -f "$demo/zrvpkg_Kolvane_Pro_5.6_B1_01-12-2017.zvp" ] || { echo "run-wizard: the demo package is missing" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "run-wizard: no X display; the end-to-end driver installs the demo package under Xvfb instead"
  exec bash "$here/run-e2e.sh" "$build" --run
fi

wine_prefix
echo "run-wizard: starting $(win "$demo/Install.exe") in $demo on $DISPLAY"
cd "$demo"
"$loader" explorer /desktop=Velmorak,1024x768 Install.exe || true
wineserver -w || true
echo "run-wizard: the prefix is $WINEPREFIX; make run-product starts what was installed"
