#!/usr/bin/env bash
# Installs what building, running and testing Quadrell needs on a Debian machine.
# Package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  jq libxml2-utils
  libpcre2-dev libpcre2-16-0 libpcre2-8-0 libutf8proc-dev
  libcups2-dev cups-daemon cups-client
  libssl-dev ca-certificates
  tmux
  dash vim-tiny xdg-utils mailcap less
  xvfb xterm desktop-file-utils
  dosfstools exfatprogs exfat-fuse fusefat python3-fusepy
  python3-pyftpdlib lftp curl
  libmtp-dev libmtp9
  p7zip-full zip unzip arj lhasa unrar-free cabextract gcab xorriso msitools
  tar gzip xz-utils bzip2
  libpoppler-cpp-dev libmsi-dev libmsi0 qpdf
)
# The benchmarks' reference tools: `scripts/deps.sh --bench` (make bench) installs them too.
if [ "${1:-}" = "--bench" ]; then
  packages+=(poppler-utils jdupes fdupes ripgrep)
fi
# Servers the tests start themselves on loopback: installed without letting the package start its
# system daemon (a policy for this install only, removed afterwards).
daemons=(vsftpd)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

missingDaemons=()
for p in "${daemons[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missingDaemons+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ((${#missing[@]} + ${#missingDaemons[@]})); then
  $SUDO apt-get update -qq
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ((${#missingDaemons[@]})); then
  echo "Installing (no daemon started): ${missingDaemons[*]}"
  policy=/usr/sbin/policy-rc.d
  saved=""
  if [ -e "$policy" ]; then
    saved=$(mktemp)
    $SUDO cp -p "$policy" "$saved"
  fi
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 0755 "$policy"
  status=0
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missingDaemons[@]}" || status=$?
  if [ -n "$saved" ]; then
    $SUDO mv "$saved" "$policy"
  else
    $SUDO rm -f "$policy"
  fi
  # A daemon started all the same (an init without the policy) is stopped and kept from starting.
  if command -v systemctl >/dev/null && systemctl is-system-running >/dev/null 2>&1; then
    for p in "${missingDaemons[@]}"; do $SUDO systemctl disable --now "$p" >/dev/null 2>&1 || true; done
  fi
  [ "$status" -eq 0 ] || exit "$status"
fi
