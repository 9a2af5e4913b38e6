#!/usr/bin/env bash
# Installs what building and testing kirotext needs on a Debian machine:
# the compiler tool chain, clang-format, FreeType, fontconfig, zlib, GoogleTest,
# the command's option parser (CLI11) and JSON library (nlohmann-json, also the
# Lottie writer's), a font that is always there (DejaVu), Node.js with the
# repository's npm packages (swf-parser, Ruffle, lottie-web, the Lottie schema
# and its validator), Chromium for playing movies in Ruffle and lottie-web,
# rlottie (the other Lottie player of the checks), Python for the check of the
# C interface through ctypes, Cairo, libwebp and giflib for pictures, and the
# webp tools and ImageMagick that check them.
# Packages that are already installed are not asked for again.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang and libclang-rt-dev build the fuzz targets (libFuzzer); time measures
# peak memory in the command checks.
packages=(build-essential cmake ninja-build pkg-config python3 libfreetype-dev libfontconfig-dev
  zlib1g-dev libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev fonts-dejavu-core
  fonts-dejavu-extra clang-format time clang libclang-rt-dev
  libcairo2-dev libwebp-dev libgif-dev webp imagemagick librlottie-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js, npm and Chromium may come from elsewhere than Debian's packages (a
# newer Node.js brings its own npm, which Debian's npm package conflicts with):
# ask for the package only when the command is missing.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "${KIROTEXT_SKIP_BROWSER:-0}" != 1 ]; then
  command -v chromium >/dev/null 2>&1 || [ -n "${KIROTEXT_CHROMIUM:-}" ] || missing+=(chromium)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f package.json ]; then
  if [ -f package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  else
    npm install --no-audit --no-fund --loglevel=error
  fi
fi
