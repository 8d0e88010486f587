#!/usr/bin/env bash
# Installs what building, running and testing the program needs, and only what is missing.
# Safe to run again: apt is asked only for absent packages, npm ci only when the lock changed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  # toolchain (ninja: a build with nothing to do is checked at once)
  build-essential cmake ninja-build pkg-config gperf
  # the shell and the OS layer
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libxtst-dev libxcomposite-dev libxfixes-dev libxrandr-dev libxext-dev libx11-xcb-dev
  libxcb1-dev libxcb-res0-dev libatspi2.0-dev libxdamage-dev libxrender-dev libxi-dev
  # libraries
  nlohmann-json3-dev libasio-dev libcurl4-openssl-dev libsodium-dev libmodpbase64-dev libbrotli-dev
  libspng-dev libturbojpeg0-dev libpulse-dev libre2-dev zlib1g-dev
  # SVG application icons (the image loader's SVG module)
  librsvg2-common
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # update signatures made at test time
  minisign
  xvfb xauth x11-utils x11-xserver-utils openbox xcompmgr xdotool webkit2gtk-driver libatk-adaptor
  # a terminal the typing tests type into
  xterm
  pulseaudio espeak-ng sox libsndfile1-dev dbus dbus-x11 python3-gi chromium
  # the web build
  nodejs npm python3
  # the note editor's emoji are the system's own font, so no pictures are fetched
  fonts-noto-color-emoji
)

# One question to dpkg for all of them (one each takes seconds).
declare -A installed=()
while read -r name status; do
  [ "$status" = ii ] && installed["$name"]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  # npm/nodejs may come from elsewhere on this machine; a working command is enough.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "[deps] installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
web="$root/web"
stamp="$web/node_modules/.lock-stamp"
if [ -f "$web/package-lock.json" ]; then
  sum="$(sha256sum "$web/package-lock.json" | cut -d' ' -f1)"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sum" ]; then
    echo "[deps] npm ci"
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$sum" >"$stamp"
  fi
fi
