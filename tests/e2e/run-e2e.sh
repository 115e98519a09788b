#!/usr/bin/env bash
# The end-to-end run: the real Install.exe of a Windows build folder, started
# from its demo folder (BUILD/demo, with the demo package), driven under Wine
# on a private X display (Xvfb) inside a 1024 x 768 Wine desktop by
# wizdriver.exe, as a person would use it; then what the installation left
# is checked from outside: the tree against the package unpacked by Info-ZIP
# unzip, the six links read back through the shell (linkread.exe), the
# registry record through `wine reg query`, the configuration database
# through the native `zvdb dump`, and the installed product started from its
# desktop link.
#
#   run-e2e.sh BUILD_DIR          every scenario (the Windows suite's test)
#   run-e2e.sh BUILD_DIR --run    one installation into C:\ and the product
#                                 (make run, with no display)
#
# One prefix (BUILD/e2e/prefix) serves every scenario; each scenario first
# removes what the others installed. The web address the final page opens
# goes to the prefix's browser stub, which writes it to C:\urls.txt.
# Screenshots and the driver's logs land in BUILD/e2e/screens. Exit status 0
# when every check passed.
set -euo pipefail
build=$(cd "${1:?usage: run-e2e.sh BUILD_DIR [--run]}" && pwd)
mode=${2:-all}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
export LC_ALL=C.UTF-8

driver=$build/wizdriver.exe
linkread=$build/linkread.exe
package_name=zrvpkg_Kolvane_Pro_5.6_B1_01-12-2017.zvp
for f in "$driver" "$linkread" "$demo/Install.exe" "$demo/$package_name" "$demo/tools.env"; do
  [ -f "$f" ] || { echo "run-e2e: $f is missing (build the demo_package target)" >&2; exit 2; }
done
source "$demo/tools.env" # zvdb, kolvane: this build's tools
screens=$build/e2e/screens
mkdir -p "$screens"
rm -f "$screens"/*.png "$screens"/*.log "$screens/typed.ini" "$screens/result.txt"
work=$(mktemp -d)

private_display
trap 'stop_display; rm -rf "$work"' EXIT
wine_prefix

passed=0 failed=0
report() {
  if [ "$1" = 0 ]; then
    passed=$((passed + 1))
    echo "ok     $2"
  else
    failed=$((failed + 1))
    echo "FAILED $2"
  fi
}
# check WHAT COMMAND...: the command's status is the check.
check() {
  local what=$1
  shift
  if "$@"; then report 0 "$what"; else report 1 "$what"; fi
}
# same WHAT SEEN EXPECTED
same() {
  if [ "$2" = "$3" ]; then report 0 "$1"; else report 1 "$1: saw \"$2\", expected \"$3\""; fi
}

# The driver inside the Wine desktop; its checks count with ours.
drive() {
  local name=$1
  shift
  timeout 300 "$loader" explorer /desktop=VelmorakE2E,1024x768 "$(win "$driver")" "$1" "$2" "$(win "$screens")" \
    "$name" "${@:3}" >/dev/null 2>&1 || true
  wineserver -w || true
  local log=$screens/$name.log
  if [ ! -f "$log" ]; then
    report 1 "the driver ran $name"
    return
  fi
  tr -d '\r' <"$log" | sed '$d'
  local last
  last=$(tail -1 "$log" | tr -d '\r')
  if [[ $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
  else
    report 1 "the driver finished $name"
  fi
}

reg_key='HKLM\SOFTWARE\Software VELMORAK'
# The registry record as "name=data" lines, sorted; empty when the key is
# missing. The installer writes the 32-bit view.
registry() {
  "$loader" reg query "$reg_key" /reg:32 2>/dev/null | tr -d '\r' |
    sed -n 's/^    \(.*\)    REG_SZ    \(.*\)$/\1=\2/p' | sort
}

# Removes what any scenario installed: folders, links, the registry record,
# the web addresses the browser stub recorded (wine-env.sh).
reset() {
  rm -rf "$drive_c/VELMORAK" "$drive_c/Gestion" "$drive_c/Deploy" "$drive_c/Echec" "$drive_c/urls.txt" \
    "$drive_c"/*.log "$(desktop_link)" "$(programs_dir)/$link_name" "$group_dir"
  "$loader" reg delete "$reg_key" /reg:32 /f >/dev/null 2>&1 || true
}

year=$(date +%Y)
today=$(date +%Y-%m-%d)

# The Linux folder of a Windows path on C:.
linux_of() {
  local p=${1#C:}
  p=${p//\\//}
  echo "$drive_c${p%/}"
}

# A database read through the native tool: TABLE FIELD.
dump_field() {
  jq -r --arg t "$2" --arg f "$3" '.tables[] | select(.name == $t) | .rows[0][$f] | tostring' <<<"$1"
}

# What an installation into P must have left, with the company's details of
# a file of key=value lines (the driver's typed.ini or an answers file's).
check_installation() {
  local p=$1 values=$2 label=$3
  local root stored
  root=$(linux_of "$p")/VELMORAK/Kolvane_Pro
  stored=${p%\\}\\VELMORAK\\Kolvane_Pro
  local joined=$p\\VELMORAK\\Kolvane_Pro

  # The tree: the package's own, with the year's exercise database made
  # from the template and the configuration database rewritten.
  rm -rf "$work/ref"
  unzip -q -P lintarv "$demo/$package_name" -d "$work/ref"
  mv "$work/ref/Ex_Data/DBEx_20xx.FDB" "$work/ref/Ex_Data/DBEx_$year.FDB"
  check "$label: the installed tree is the package's (diff -r against unzip)" \
    diff -r -x scg.zvc "$work/ref" "$root"
  check "$label: scg.zvc is installed" test -f "$root/scg.zvc"

  # The six links, read back through the shell. Wine collapses the doubled
  # backslash of a target and keeps the working directory as set; it takes
  # a web address for a relative file path, so of the two web links only the
  # working directory counts.
  local -a files=("$(desktop_link)" "$(programs_dir)/$link_name" "$group_dir/$link_name"
    "$group_dir/What is new - Kolvane Pro 5.6 Build 1.lnk"
    "$group_dir/Visiter le site web de Software VELMORAK.lnk"
    "$group_dir/Visiter le Forum de Software VELMORAK.lnk")
  local -a windows=()
  local f
  for f in "${files[@]}"; do
    check "$label: the link ${f#"$WINEPREFIX"/} is saved" test -f "$f"
    windows+=("$(win "$f")")
  done
  local -a read=()
  mapfile -t read < <("$loader" "$(win "$linkread")" "${windows[@]}" 2>/dev/null | tr -d '\r')
  local program=${stored,,}\\kolvane.exe news=${stored,,}'\what is new - kolvane pro 5.6 build 1.txt'
  local i
  for i in 0 1 2; do
    same "$label: link $((i + 1)) targets the program" "$(collapse "${read[$i]%%$'\t'*}")" "$program"
    same "$label: link $((i + 1)) works in the program's folder" "${read[$i]#*$'\t'}" "$joined\\"
  done
  same "$label: the what's-new link's target" "$(collapse "${read[3]%%$'\t'*}")" "$news"
  same "$label: the what's-new link's working directory" "${read[3]#*$'\t'}" "$joined\\"
  same "$label: the site link's working directory" "${read[4]#*$'\t'}" "http:"
  same "$label: the forum link's working directory" "${read[5]#*$'\t'}" "http:"

  # The registry record.
  same "$label: the registry record" "$(registry | tr '\n' '|')" \
    "Release Date=01/12/2017|ZORV Application=Kolvane_Pro|ZORV Build=1|ZORV Path=$stored|ZORV Version=5.6|"

  # The configuration database, through the native tool.
  local dump
  dump=$("$zvdb" dump "$root/scg.zvc" --password wexor --format json)
  same "$label: Config.DDMP" "$(dump_field "$dump" Config DDMP)" "120"
  same "$label: Config.Exercice" "$(dump_field "$dump" Config Exercice)" "$year"
  same "$label: Config.App_Path" "$(dump_field "$dump" Config App_Path)" "$stored"
  same "$label: Config.Prn_PdfPath" "$(dump_field "$dump" Config Prn_PdfPath)" "$stored\\Files_Export"
  same "$label: Config.Save_Path" "$(dump_field "$dump" Config Save_Path)" "$stored\\BackUp"
  same "$label: Config.Install_Date, today" "$(dump_field "$dump" Config Install_Date)" "$today"
  same "$label: Config.Install_Time, today" "$(dump_field "$dump" Config Install_Time | cut -c1-10)" "$today"
  same "$label: Config.Langue, not the installer's, kept" "$(dump_field "$dump" Config Langue)" "FR"
  same "$label: Settings gained its one record" \
    "$(jq '.tables[] | select(.name == "Settings") | .rows | length' <<<"$dump")" "1"
  same "$label: Societe.Logo, not the installer's, kept" \
    "$(jq -r '.tables[] | select(.name == "Societe") | .rows[0].Logo.base64 | length > 0' <<<"$dump")" "true"
  local key value expected
  while IFS='=' read -r key value; do
    value=${value%$'\r'}
    case $key in
      Societe) expected=${value:0:40} ;; # the field holds 40 characters
      *) expected=$value ;;
    esac
    same "$label: Societe.$key" "$(dump_field "$dump" Societe "$key")" "$expected"
  done < <(grep -v '^\[' "$values")
}

# Wine keeps a link's target as the shell resolved it: one backslash, any case.
collapse() {
  local t=${1,,}
  echo "${t//\\\\/\\}"
}

urls() { tr -d '\r' 2>/dev/null <"$drive_c/urls.txt" | sed 's/ *$//'; }

installation_into_root() {
  reset
  drive s1-root install "$(win "$demo/Install.exe")" 'C:\' --tour
  check_installation 'C:\' "$screens/typed.ini" "C:\\"
  same "C:\\: the final page opened the home page once" "$(urls)" "http://www.velmorak.example/"
  drive s1-product product "$(win "$(desktop_link)")" 'C:\VELMORAK\Kolvane_Pro'
}

if [ "$mode" = --run ]; then
  installation_into_root
  echo
  echo "Installed into the Wine prefix $WINEPREFIX:"
  echo "  the product         C:\\VELMORAK\\Kolvane_Pro  ($drive_c/VELMORAK/Kolvane_Pro)"
  echo "  the desktop link    $(desktop_link)"
  echo "  the Start menu      $(programs_dir)/$link_name"
  echo "                      $group_dir/ (4 links)"
  echo "  the registry        HKEY_LOCAL_MACHINE\\SOFTWARE\\Software VELMORAK (32-bit view):"
  registry | sed 's/^/                        /'
  echo "Screenshots (the splash, every page, the boxes, the progress, the final page, the product):"
  ls "$screens"/*.png | sed 's/^/  /'
  echo "make run-product starts the installed product again."
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
fi

echo "== an installation into C:\\, after a tour of the pages"
installation_into_root

echo "== the stops before anything is written, then an installation into C:\\Gestion"
reset
mkdir -p "$drive_c/Gestion"
drive s2-gestion install "$(win "$demo/Install.exe")" 'C:\Gestion' --stops
check_installation 'C:\Gestion' "$screens/typed.ini" "C:\\Gestion"
same "C:\\Gestion: the final page opened the home page once" "$(urls)" "http://www.velmorak.example/"
drive s2-product product "$(win "$(desktop_link)")" 'C:\Gestion\VELMORAK\Kolvane_Pro'

echo "== an earlier installation in C:\\Gestion: Annuler, then OK"
exercise=$drive_c/Gestion/VELMORAK/Kolvane_Pro/Ex_Data/DBEx_$year.FDB
touch -d "$year-01-02 03:04:05" "$exercise"
before_time=$(stat -c %Y "$exercise")
before_install=$("$zvdb" dump "$drive_c/Gestion/VELMORAK/Kolvane_Pro/scg.zvc" --password wexor --format json |
  jq -r '.tables[] | select(.name == "Config") | .rows[0].Install_Time')
rm -f "$drive_c/urls.txt"
drive s3-again install "$(win "$demo/Install.exe")" 'C:\Gestion' --earlier
same "again: the year's exercise database is kept" "$(stat -c %Y "$exercise")" "$before_time"
check "again: the new template is removed" test ! -e "$(dirname "$exercise")/DBEx_20xx.FDB"
after_install=$("$zvdb" dump "$drive_c/Gestion/VELMORAK/Kolvane_Pro/scg.zvc" --password wexor --format json |
  jq -r '.tables[] | select(.name == "Config") | .rows[0].Install_Time')
check "again: the configuration records the new installation time" test "$after_install" != "$before_install"
check_installation 'C:\Gestion' "$screens/typed.ini" "again"
same "again: the final page opened the home page once" "$(urls)" "http://www.velmorak.example/"

echo "== a failure after the lock: a package whose configuration database has another password"
reset
variant=$build/e2e/variant
bash "$here/../../demo/make-package.sh" --zvdb "$zvdb" --kolvane "$kolvane" --out "$variant" \
  --install "$demo/Install.exe" --variant password >/dev/null
drive s4-failure failure "$(win "$variant/Install.exe")" 'C:\'
same "failure: no registry record" "$(registry)" ""
same "failure: no home page opened" "$(urls)" ""
same "failure: the packaged company record is left as it was" \
  "$(dump_field "$("$zvdb" dump "$drive_c/VELMORAK/Kolvane_Pro/scg.zvc" --password autre --format json)" \
    Societe Societe)" "Société de démonstration"

echo "== unattended: /VERYSILENT and /SILENT"
reset
mkdir -p "$drive_c/Deploy" "$drive_c/Echec"
# The answers file, in UTF-8 with a byte order mark and CRLF line ends, as
# Notepad saves it; answers.ini holds its company values for the checks.
cat >"$work/answers.ini" <<'EOF'
Societe=Atelier Mécanique de l'Oranie
Activite=Réparation et entretien
Adresse=4 boulevard de l'Étoile
Tel=041 22 33 44
Fax=
Email=atelier@oranie.example
URL=
CBank=
RC=31B0098765
MF=
AI=
NIF=000331009876543
NIS=
CapitalS=-250
EOF
{
  printf '\xef\xbb\xbf; Kolvane Pro 5.6 - answers for the accounting office\n[Societe]\n'
  sed 's/=/ = /' "$work/answers.ini"
  printf '\n[Setup]\nDir = C:\\Echec\n'
} | sed 's/$/\r/' >"$drive_c/societe.ini"

silent() { (cd "$1" && "$loader" Install.exe "${@:2}" >/dev/null 2>&1) && echo 0 || echo $?; }
last_line() { tr -d '\r' 2>/dev/null <"$1" | tail -1; }

same "/VERYSILENT with the answers file exits 0" \
  "$(silent "$demo" /VERYSILENT '/DIR=C:\Deploy' '/LOADINF=C:\societe.ini' '/LOG=C:\verysilent.log')" 0
same "/VERYSILENT: the log's last line" "$(last_line "$drive_c/verysilent.log")" "Fin de l'installation, code de sortie 0"
check_installation 'C:\Deploy' "$work/answers.ini" "/VERYSILENT"
same "/VERYSILENT: no home page opened" "$(urls)" ""

drive s5-silent-again silent "$(win "$demo/Install.exe")" 2 /SILENT '/DIR=C:\Deploy' '/LOADINF=C:\societe.ini' \
  '/LOG=C:\silent.log'
check "/SILENT over an earlier installation: the log says why" \
  grep -q "Une installation de cette application a été détectée" "$drive_c/silent.log"
same "/SILENT over an earlier installation: the log's last line" "$(last_line "$drive_c/silent.log")" \
  "Fin de l'installation, code de sortie 2"
drive s5-silent-overwrite silent "$(win "$demo/Install.exe")" 0 /SILENT /OVERWRITE '/LOADINF=C:\societe.ini' \
  '/LOG=C:\overwrite.log'
same "/SILENT /OVERWRITE takes Dir= of the answers file" "$(registry | grep '^ZORV Path=')" \
  'ZORV Path=C:\Echec\VELMORAK\Kolvane_Pro'
same "/VERYSILENT into a folder that does not exist exits 7" \
  "$(silent "$demo" /VERYSILENT '/DIR=C:\Absent' '/LOADINF=C:\societe.ini' '/LOG=C:\absent.log')" 7
check "/VERYSILENT into a folder that does not exist: the log says why" \
  grep -q "le chemin d'installation choisis n'existe pas" "$drive_c/absent.log"
same "/VERYSILENT with an unknown switch exits 1" "$(silent "$demo" /VERYSILENT /RAPIDE '/LOG=C:\unknown.log')" 1
same "/VERYSILENT with an unknown switch: the log's last line" "$(last_line "$drive_c/unknown.log")" \
  "Fin de l'installation, code de sortie 1"
same "/VERYSILENT with a refused configuration database exits 4" \
  "$(silent "$variant" /VERYSILENT '/DIR=C:\Deploy' /OVERWRITE '/LOADINF=C:\societe.ini' '/LOG=C:\failure.log')" 4
check "/VERYSILENT with a refused configuration database: the log says why" grep -q "Access denied" \
  "$drive_c/failure.log"

# The prefix is left with nothing installed.
reset
echo "$passed passed, $failed failed" | tee "$screens/result.txt"
echo "run-e2e: screenshots and logs in $screens"
[ "$failed" = 0 ]
