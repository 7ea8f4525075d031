#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with, and the editor page's
# npm packages. Idempotent: when all of them are present it says nothing and touches nothing.
#
#   scripts/install-deps.sh [--bench]
#
# --bench adds what only the comparison benchmarks run (bench/time-to-window,
# bench/portable-copy-vs-zip), never CI.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # core
  libuchardet-dev libicu-dev nlohmann-json3-dev libmd4c-dev libpcre2-dev nettle-dev
  # tests that run real programs
  zsh git ripgrep time trash-cli
  # application
  libglib2.0-dev libgtkmm-4.0-dev gettext locales libwebkitgtk-6.0-dev xvfb xauth dbus-daemon shared-mime-info gsettings-desktop-schemas
  # the previewer's script context, and its thumbnails: the printed page drawn by poppler, and
  # xwd for looking at its window from outside
  libjavascriptcoregtk-6.0-dev libpoppler-glib-dev x11-apps
  # the thumbnailer run as desktop thumbnail services run it: in a sandbox, without a display
  bubblewrap
  # counting the colours of a window picture taken by xwd
  imagemagick
  # the editor page's tests: a real right click through the X server
  libxtst-dev
  # the global hot key's X11 grab, and its test pressing keys from outside
  libx11-dev xdotool
  # an image or text put on the clipboard from outside, for pastes driven end to end
  xclip
  # the menus and dialogs an end-to-end test waits for, told apart by their window types (xprop),
  # and the window manager of the tests that need one (full screen)
  x11-utils openbox
  # web transfers (image downloads, uploaders), and the network namespace of their end-to-end test
  libcurl4-openssl-dev iproute2 curl
  # API keys in the Secret Service, and a real one (gnome-keyring) for the tests
  libsecret-1-dev gnome-keyring libsecret-tools
  # spelling with a real dictionary, and rich text for the clipboard; English from aspell, whose
  # word lists are read where they lie on disk, where hunspell's took ~9 MB of the program's memory
  libenchant-2-dev aspell-en hunspell-en-us pandoc
  # the creator of an exported PDF, and the export tests' reading back of Word files and packages
  libpoppler-glib-dev unzip
  # printed PDFs read back by the print tests: pages, paper and text places, and their structure
  poppler-utils qpdf
  # finishing a printed PDF: its outline, links, attributes and running header and footer
  libqpdf-dev
  # portable copies written as ZIP archives, and the tests' second reader of them (bsdtar)
  libarchive-dev libarchive-tools
  # the stand-in file manager of the export's end-to-end test
  python3-gi
  # SVG pictures in the preview panel, drawn by librsvg's gdk-pixbuf loader (no scripts run)
  librsvg2-common
  # the desktop entry and the software catalogue's description: translated, validated, and the
  # default for Markdown checked after an install
  desktop-file-utils appstream xdg-utils
)

if [ "${1:-}" = "--bench" ]; then
  # The peers that bench/time-to-window and bench/memory-one-note open the same file with (the
  # window manager and xprop are in the list above); the Markdown parser bench/link-check-vs-cmark
  # compares the link check with.
  packages+=(gnome-text-editor ghostwriter cmark)
  # The archiver that bench/portable-copy-vs-zip times portable copies against.
  packages+=(zip)
fi

# The editor page builds with Node.js 18.20 or newer: Debian's, unless a newer one is there.
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 18 || (a === 18 && b >= 20) ? 0 : 1)' 2>/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's packages, exactly as the lock file names them, whenever they are missing or older.
# A linked node_modules belongs to another checkout: npm ci would empty the folder it points to.
web="$(dirname "$0")/../web"
if [ -L "$web/node_modules" ]; then
  echo "web/node_modules links to $(readlink "$web/node_modules"); its packages are left as they are"
elif [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  echo "Installing the editor page's npm packages"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
