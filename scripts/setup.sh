#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# apt is skipped when everything is already present.
set -euo pipefail
PKGS=(g++ cmake ninja-build pkg-config openssl
      qt6-base-dev libcurl4-openssl-dev libpcre2-dev nlohmann-json3-dev zlib1g-dev libssl-dev
      libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev fonts-noto-cjk)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
