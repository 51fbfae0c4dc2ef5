#!/usr/bin/env bash
# Builds the Debian package from a release build and looks into it: its name and control
# fields (dependencies computed from the programs), its exact file list, the desktop and
# AppStream files (validated), the manual pages and the completion (those the program
# writes), and both programs run from the unpacked package as from an installed one:
# languages and guide found in <prefix>/share/quorvane, settings kept in ~/.config/quorvane.
#   package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
deb=$work/out/quorvane_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no quorvane_${version}_${arch}.deb; cpack made: $(ls "$work/out")" >&2
  exit 1
fi

# ---- Control fields ----
for field in Package:quorvane "Version:$version" "Architecture:$arch"; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$value" = "${field#*:}" ] || fail "${field%%:*} is '$value', not '${field#*:}'"
done
depends=$(dpkg-deb -f "$deb" Depends)
# dpkg-shlibdeps names the libraries' packages with their lowest versions.
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libutf8proc; do
  [[ $depends =~ (^|, )$package[^,]*\( ]] || fail "Depends lacks a versioned $package: $depends"
done

# ---- Files: exactly these, owned by root, programs executable ----
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e '/\/$/d' | sort >"$work/files"
{
  printf '%s\n' /usr/bin/quorvane /usr/bin/quorvane-cli \
    /usr/share/applications/org.quorvane.Quorvane.desktop \
    /usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.quorvane.Quorvane.svg \
    /usr/share/icons/hicolor/256x256/apps/org.quorvane.Quorvane.png \
    /usr/share/man/man1/quorvane.1.gz /usr/share/man/man1/quorvane-cli.1.gz \
    /usr/share/bash-completion/completions/quorvane-cli
  (cd "$source/data" && find lang Docs -type f) | sed 's|^|/usr/share/quorvane/|'
} | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >&2 || fail "the package's files differ from the list (- expected, + packed)"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print }' | grep . >&2 && fail "entries not owned by root"
dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/usr\/bin\/./ && $1 != "-rwxr-xr-x" { print }' | grep . >&2 &&
  fail "programs not mode 755"

root=$work/root
dpkg -x "$deb" "$root"
for program in quorvane quorvane-cli; do
  readelf -d "$root/usr/bin/$program" | grep -E 'RPATH|RUNPATH' >&2 && fail "$program has a run path"
done

# ---- Desktop and AppStream metadata ----
desktop=$root/usr/share/applications/org.quorvane.Quorvane.desktop
metainfo=$root/usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml
desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "no release $version in the metainfo"
grep -q '<launchable type="desktop-id">org.quorvane.Quorvane.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch the desktop file"
shots=$(grep -o '<image>[^<]*/docs/[^<]*</image>' "$metainfo" | sed 's|.*/docs/||; s|</image>||')
[ -n "$shots" ] || fail "no screenshots in the metainfo"
for shot in $shots; do
  [ -f "$source/docs/$shot" ] || fail "the screenshot docs/$shot is not in docs/"
done
grep -qx 'Exec=quorvane %f' "$desktop" || fail "the desktop file does not start quorvane"
grep -qx 'Icon=org.quorvane.Quorvane' "$desktop" || fail "the desktop file names another icon"

# ---- Manual pages and completion are those the program writes ----
cli=$root/usr/bin/quorvane-cli
for page in quorvane.1 quorvane-cli.1; do
  cmp -s <(gzip -dc "$root/usr/share/man/man1/$page.gz") <("$cli" --generate "$page") ||
    fail "the packed $page is not what quorvane-cli writes"
done
completion=$root/usr/share/bash-completion/completions/quorvane-cli
cmp -s "$completion" <("$cli" --generate bash-completion) ||
  fail "the packed completion is not what quorvane-cli writes"
bash --norc --noprofile -c 'source "$1" && complete -p quorvane-cli' bash "$completion" >/dev/null ||
  fail "the packed completion does not register for quorvane-cli"

# ---- Both programs run from the package as a user would ----
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_CONFIG_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$HOME"

[ "$("$cli" --version)" = "quorvane-cli $version" ] || fail "quorvane-cli --version"

# The window: it finds its languages (else it would stop on a message), and its settings go
# to ~/.config/quorvane, not beside the program. (No first-start wizard, which would wait.)
settings=$HOME/.config/quorvane/quorvane.ini
mkdir -p "${settings%/*}"
printf '[main]\nWizard=0\n' >"$settings"
if QT_QPA_PLATFORM=offscreen QUORVANE_SCREENSHOT=$work/window.png \
  timeout -k 5 60 "$root/usr/bin/quorvane" >"$work/gui.log" 2>&1; then
  [ -s "$work/window.png" ] || fail "the window did not show"
  grep -qx 'lang=English' "$settings" || fail "the window kept no settings in ~/.config/quorvane"
else
  cat "$work/gui.log" >&2
  fail "quorvane from the package did not start and close"
fi
[ ! -e "$root/usr/bin/quorvane.ini" ] || fail "settings written beside the installed program"

# The command line in Russian: the language named in ~/.config/quorvane, its file in
# /usr/share/quorvane/lang.
printf '[main]\nlang=Russian\nCodePage=utf-8\n' >"$settings"
expected=$(sed -n 's/^NoFiles=//p' "$source/data/lang/Russian.ini" | tr -d '\r')
status=0
said=$("$cli" clean 2>&1) || status=$?
[ "$status" -eq 3 ] && [ "$said" = "$expected" ] ||
  fail "quorvane-cli clean with no files said '$said' (exit $status), not '$expected' (exit 3)"

# The guide is where the programs look for it.
[ -f "$root/usr/share/quorvane/Docs/English/index.htm" ] || fail "no guide in share/quorvane/Docs"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of the package failed" >&2
  exit 1
fi
echo "package $(basename "$deb") checked"
