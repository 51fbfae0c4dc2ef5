#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window of a fresh copy of the program, started
# under xvfb-run with a few extensions and one folder listed, after a search;
# docs/screenshot-renamer.png, the renamer's window over the files found; and
# docs/wizard-1.png to wizard-5.png, the pages of the start-up wizard.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
program=$build/bin/quorvane
if [ ! -x "$program" ]; then
  echo "No $program: build the program first (./run.sh builds build/release)." >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy beside its own language files and settings, so the user's settings are not
# touched and no running instance takes the start over.
mkdir -p "$work/app" "$work/run" "$work/Web pages"
chmod 700 "$work/run"
cp "$program" "$work/app/"
cp -r "$root/data/lang" "$root/data/Docs" "$work/app/"
cd "$work"
for page in index about contact products news; do
  printf '<html><title>%s</title></html>\n' "$page" >"Web pages/$page.htm"
done
printf '[main]\nlang=English\nWizard=0\nWidth1=220\nWidth2=120\nWidth3=70\nWidth4=80\n[Exts]\nhtm=1\nhtml=1\ntxt=0\nmp3=0\n[Renamer]\nNewName=page %%%%3 - %%%%1\nZeroes=1\n' \
  >"$work/app/quorvane.ini"

# The main window after a search, and the renamer's window over the files found.
XDG_RUNTIME_DIR="$work/run" QUORVANE_SCREENSHOT="$root/docs/screenshot.png" \
  QUORVANE_SCREENSHOT_SEARCH=1 QUORVANE_TOOL_SCREENSHOT="$root/docs/screenshot-renamer.png" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$work/app/quorvane" "Web pages"
echo "Wrote $root/docs/screenshot.png and $root/docs/screenshot-renamer.png"

# The wizard's five pages, walked over the same folder (docs/wizard-1.png to -5.png).
printf '[main]\nlang=English\nWidth1=220\nWidth2=120\nWidth3=70\nWidth4=80\n[Exts]\nhtm=1\nhtml=1\n' \
  >"$work/app/quorvane.ini"
XDG_RUNTIME_DIR="$work/run" QUORVANE_WIZARD_SCREENSHOTS="$root/docs" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$work/app/quorvane" "Web pages"
echo "Wrote $root/docs/wizard-1.png to wizard-5.png"
