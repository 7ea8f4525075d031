#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with. Idempotent: when all of
# them are present it says nothing and touches nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # core
  libuchardet-dev libicu-dev nlohmann-json3-dev libmd4c-dev libpcre2-dev libssl-dev
  # tests that run real programs
  zsh git ripgrep time
  # application
  libglib2.0-dev libgtkmm-4.0-dev gettext locales libwebkitgtk-6.0-dev xvfb xauth dbus-daemon shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
