# Sourced by the scripts of tests/e2e: sets up Wine for the Install.exe of a
# Windows build folder. Expects $build; sets $exe, $loader, $demo and the Wine
# variables, and makes the build folder's prefix (BUILD/e2e/prefix) on first
# use, with Wine's fonts (Tahoma, MS Sans Serif) in its Fonts folder, as a
# Windows installation has them.
#
# HOME is a folder of the build with a Desktop of its own: Wine links the
# prefix's desktop to it, so the links an installation saves stay in the build
# folder, and no link becomes a menu entry of the host
# (winemenubuilder is off). mscoree and mshtml are off so that making the
# prefix asks for no add-on.
exe=$build/Install.exe
demo=$build/demo
[ -f "$exe" ] || { echo "$0: $exe is missing" >&2; exit 2; }
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
case $(od -An -tx2 -j$((pe_offset + 4)) -N2 "$exe" | tr -d ' ') in
  014c) loader=/usr/lib/wine/wine; export WINEARCH=win32 ;;
  8664) loader=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  *) echo "$0: $exe is not a Windows program" >&2; exit 2 ;;
esac
export WINELOADER=$loader
export WINEPREFIX=$build/e2e/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
export HOME=$build/e2e/home
mkdir -p "$HOME/Desktop"

wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "$0: making the Wine prefix (about 20 s)"
    "$loader" wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # The maker's web site is a demo address: the browser of this prefix is a
  # stub that records the addresses it is asked to open in C:\urls.txt, so
  # nothing leaves the machine.
  if ! grep -q 'urls.txt' "$WINEPREFIX/system.reg" 2>/dev/null; then
    "$loader" reg add 'HKCR\http\shell\open\command' /ve /d 'C:\windows\system32\cmd.exe /c echo %1>>C:\urls.txt' \
      /f >/dev/null 2>&1
  fi
}

# A Windows path for a Linux one, through Wine's Z: drive.
win() { echo "Z:${1//\//\\}"; }

# Where an installation leaves things in the prefix, as Linux paths: the C:
# drive, the user's profile, and the three folders that receive links.
drive_c=$WINEPREFIX/drive_c
profile() {
  local p
  for p in "$drive_c"/users/*; do
    [ "${p##*/}" = Public ] || { echo "$p"; return; }
  done
}
link_name="Kolvane Pro 5.6 - Gestion Commerciale.lnk"
desktop_link() { echo "$(profile)/Desktop/$link_name"; }
programs_dir() { echo "$(profile)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"; }
group_dir=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/VELMORAK

# A display of our own under Xvfb (the first free number from 90 up), for
# runs with no display; stop_display ends it and the prefix's programs.
private_display() {
  local n
  for n in $(seq 90 120); do [ -e /tmp/.X$n-lock ] || { display=:$n; break; }; done
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  sleep 1
}
stop_display() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
