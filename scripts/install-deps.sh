#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorvane need.
# Idempotent: only missing packages are installed, and nothing at all when none is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libutf8proc-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  sox libsox-fmt-mp3 lame python3-mutagen ffmpeg
  eyed3 id3v2 hyperfine
  xvfb xauth fonts-dejavu-core
  openbox xdotool x11-utils imagemagick
  clang-format findutils bc time
  dpkg-dev file desktop-file-utils appstream groff-base
  bindfs fuse3 strace passwd util-linux attr
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
