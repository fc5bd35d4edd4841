#!/usr/bin/env bash
# Installs what building, running and testing Quadrell needs on a Debian machine.
# Package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre2-dev libpcre2-16-0 libpcre2-8-0 libutf8proc-dev
  libcups2-dev cups-daemon cups-client
  tmux
  dosfstools exfatprogs exfat-fuse fusefat
  p7zip-full zip unzip arj lhasa unrar-free cabextract gcab xorriso msitools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
