#!/usr/bin/env bash
# Installs what building, running and testing need; quick when all is present.
# With --test-tools (as the test builds call it), also unpacks Debian 12's own
# osslsigncode (2.5) into build/tools/, beside the installed one (2.9 on these
# machines), so that the signing check runs with both.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

packages=(
  wine wine32:i386 wine64 fonts-wine
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  cmake make googletest bc procps zip unzip locales osslsigncode openssl python3
  xvfb xdotool imagemagick x11-utils
)

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo -n)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" apt-get update -qq </dev/null
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# Debian 12's osslsigncode, the oldest the release is signed with; its
# libraries (OpenSSL 3, libcurl 4) are the system's.
old_signer=$root/build/tools/osslsigncode-2.5
if [ "${1:-}" = --test-tools ] && [ ! -x "$old_signer/usr/bin/osslsigncode" ]; then
  echo "setup: unpacking osslsigncode 2.5 into $old_signer" >&2
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  (cd "$download" && apt-get download -q osslsigncode=2.5-4 </dev/null >/dev/null 2>&1) ||
    { "${as_root[@]}" apt-get update -qq </dev/null; (cd "$download" && apt-get download -q osslsigncode=2.5-4 </dev/null >/dev/null); }
  mkdir -p "$old_signer"
  dpkg -x "$download"/osslsigncode_2.5-4_*.deb "$old_signer"
  "$old_signer/usr/bin/osslsigncode" -v >/dev/null
fi
