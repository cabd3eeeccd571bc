#!/usr/bin/env bash
# Packs a built release tree into OUT: <name>.zip (Ostrevane.exe, README.txt,
# BUILDINFO.txt), its SHA-256 in <name>.zip.sha256, Ostrevane.exe.debug and a
# copy of BUILDINFO.txt. The ZIP's entries carry the tree's SOURCE_DATE_EPOCH,
# mode 644 and a fixed order, and no extra fields (owner, access times), so the
# same build packs to the same bytes anywhere.
#
# Signs Ostrevane.exe with Authenticode (SHA-256) when OSTREVANE_SIGN_PKCS12
# names a PKCS#12 file; its password (empty for a file without one) comes from
# OSTREVANE_SIGN_PASSWORD, or from the descriptor OSTREVANE_SIGN_PASSWORD_FD
# names (as scripts/release.sh hands it on), and reaches osslsigncode through
# a pipe, never an environment, a command line, a file or the output.
# OSTREVANE_SIGN_TIMESTAMP_URL, if set, names an RFC 3161 time-stamp server;
# a password or a server without a certificate is an error.
#
# All or nothing: every file is made in a folder inside OUT (so on OUT's own
# file system), checked, and only then renamed into place. On any failure the
# earlier package in OUT stays as it was and nothing new is left there.
# Usage: package-release.sh TREE OUT   (scripts/release.sh: build/release build/release/package)
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
source "$here/sign-password.sh" "$@"
die() { echo "release: $*" >&2; exit 1; }
check_sign_settings || exit 1
umask 022
tree=$(cd "$1" && pwd -P)
mkdir -p "$2"
out=$(cd "$2" && pwd -P)

# What the tree was configured with.
setting() { sed -n "s/^$1=//p" "$tree/generated/release-build.txt"; }
name=$(setting name) source_dir=$(setting source) cxx=$(setting compiler) cmake_version=$(setting cmake)
epoch=$(cat "$tree/generated/source-date-epoch.txt")
# DOS times in a ZIP start in 1980.
[[ $epoch =~ ^[0-9]+$ ]] && (( epoch >= 315532800 )) || die "the tree's SOURCE_DATE_EPOCH is '$epoch': configure it with scripts/release.sh"

files=("$name.zip" "$name.zip.sha256" Ostrevane.exe.debug BUILDINFO.txt)
# The stage: inside OUT, so that putting a file in place is a rename, which
# needs no room and cannot leave half a file.
stage=$(mktemp -d "$out/.packing.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/zip" "$stage/new" "$stage/earlier"
cp "$tree/bin/Ostrevane.exe" "$stage/unsigned.exe"
unsigned_sha=$(sha256sum <"$stage/unsigned.exe" | cut -d' ' -f1)

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not from a Debian package"; }

signature="none: this release is unsigned (no certificate was given)"
if [ -n "${OSTREVANE_SIGN_PKCS12:-}" ]; then
  p12=$OSTREVANE_SIGN_PKCS12
  [ -f "$p12" ] && [ -r "$p12" ] || die "signing: no readable PKCS#12 file at $p12 (OSTREVANE_SIGN_PKCS12)"
  (( sign_password_given )) || die "signing: OSTREVANE_SIGN_PASSWORD is not set (set it empty for a PKCS#12 file without a password)"
  command -v osslsigncode >/dev/null || die "signing: osslsigncode is not installed (bash scripts/setup.sh)"
  args=(sign -pkcs12 "$p12" -h sha256 -n Ostrevane)
  [ -z "${OSTREVANE_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$OSTREVANE_SIGN_TIMESTAMP_URL")
  # printf, a builtin, hands the password over a pipe, in no process's
  # arguments. osslsigncode takes an empty pipe for no password at all, so an
  # empty one goes as itself: an empty argument shows nothing.
  sign() {
    if [ -n "$sign_password" ]; then
      osslsigncode "${args[@]}" -readpass <(printf '%s' "$sign_password") "$@"
    else
      osslsigncode "${args[@]}" -pass "" "$@"
    fi
  }
  if ! sign -in "$stage/unsigned.exe" -out "$stage/signed.exe" >"$stage/sign.log" 2>&1; then
    reason=$(grep -m1 -E 'Failed|[Ee]rror' "$stage/sign.log" || head -n1 "$stage/sign.log")
    die "signing failed, the package in $out is as it was: ${reason:-osslsigncode gave no reason}"
  fi
  # The signature is all that was added: removing it gives the build back.
  osslsigncode remove-signature -in "$stage/signed.exe" -out "$stage/removed.exe" >/dev/null 2>&1 ||
    die "signing: osslsigncode cannot take the signature off again"
  cmp -s "$stage/unsigned.exe" "$stage/removed.exe" || die "signing: the signed exe minus its signature is not the build"
  cp "$stage/signed.exe" "$stage/zip/Ostrevane.exe"
  signature="Authenticode, SHA-256 digest, by $(osslsigncode -v 2>/dev/null | head -n1 | sed "s/,.*//")"
  [ "$(command -v osslsigncode)" != /usr/bin/osslsigncode ] || signature+=" (Debian $(version_of osslsigncode))"
  [ -z "${OSTREVANE_SIGN_TIMESTAMP_URL:-}" ] && signature+=", no time stamp" || signature+=", time-stamped"
  signed_sha=$(sha256sum <"$stage/signed.exe" | cut -d' ' -f1)
else
  cp "$stage/unsigned.exe" "$stage/zip/Ostrevane.exe"
fi

triple=$(basename "$cxx" | sed 's/-g++.*//')
runtime=$(printf '#include <_mingw.h>\n__MINGW64_VERSION_MAJOR.__MINGW64_VERSION_MINOR.__MINGW64_VERSION_BUGFIX\n' |
  "$cxx" -E -P -x c++ - | tail -n1 | tr -d ' ')
commit="unknown: built without git (SOURCE_DATE_EPOCH then defaults to a fixed time)"
# Git names its top level as the folder really is.
source_dir=$(cd "$source_dir" && pwd -P)
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ]; then
  commit=$(git -C "$source_dir" rev-parse HEAD)
  [ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ] || commit+=" with local changes"
fi
{
  echo "$name"
  echo "commit: $commit"
  echo "SOURCE_DATE_EPOCH: $epoch ($(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC'))"
  echo "compiler: $("$cxx" --version | head -n1) (Debian $(version_of "g++-mingw-w64-${triple%%-*}-posix"))"
  echo "binutils: $("$triple-ld" --version | head -n1) (Debian $(version_of "binutils-mingw-w64-${triple%%-*}"))"
  echo "mingw-w64 runtime: $runtime (Debian $(version_of "mingw-w64-${triple%%-*}-dev"))"
  echo "CMake: $cmake_version (Debian $(version_of cmake))"
  echo "packaging: $(zip -v | sed -n "2s/^This is //p" | sed "s/\.$//"); zip -X -D -9, entries dated SOURCE_DATE_EPOCH (Debian $(version_of zip))"
  echo "Ostrevane.exe SHA-256, the build without a signature: $unsigned_sha"
  echo "signature: $signature"
  [ -z "${signed_sha:-}" ] || echo "Ostrevane.exe SHA-256, as signed in this package: $signed_sha"
} | sed 's/$/\r/' >"$stage/zip/BUILDINFO.txt"

cp "$tree/generated/README.txt" "$stage/zip/README.txt"
chmod 644 "$stage/zip"/*
touch -d "@$epoch" "$stage/zip"/*
(cd "$stage/zip" && TZ=UTC LC_ALL=C zip -q -X -D -9 "$stage/$name.zip" Ostrevane.exe README.txt BUILDINFO.txt)

cp "$tree/bin/Ostrevane.exe.debug" "$stage/zip/BUILDINFO.txt" "$stage/new/"
mv "$stage/$name.zip" "$stage/new/"
(cd "$stage/new" && sha256sum "$name.zip" >"$name.zip.sha256")
chmod 644 "$stage/new"/*

# Every file complete before any goes in place: the ZIP whole and as packed,
# the copies the same as their sources.
(cd "$stage/new" && sha256sum --quiet -c "$name.zip.sha256") || die "the packed ZIP does not match its SHA-256"
unzip -tqq "$stage/new/$name.zip" || die "the packed ZIP does not unpack"
cmp -s "$stage/new/Ostrevane.exe.debug" "$tree/bin/Ostrevane.exe.debug" || die "Ostrevane.exe.debug was not copied whole"
cmp -s "$stage/new/BUILDINFO.txt" "$stage/zip/BUILDINFO.txt" || die "BUILDINFO.txt was not copied whole"

# In place by renames. The earlier package is kept as hard links until all
# are in, so that a rename that fails puts every earlier file back.
for f in "${files[@]}"; do
  [ ! -e "$out/$f" ] || ln "$out/$f" "$stage/earlier/$f" || die "cannot keep the earlier $f while the new one goes in"
done
put_back() {
  local f
  for f in "${files[@]}"; do
    if [ -e "$stage/earlier/$f" ]; then mv -f -T "$stage/earlier/$f" "$out/$f"; else rm -f "$out/$f"; fi
  done
}
for f in "${files[@]}"; do
  mv -f -T "$stage/new/$f" "$out/$f" || { put_back; die "cannot put $f in place; the earlier package is back"; }
done
echo "release: $out/$name.zip ($( [ -n "${signed_sha:-}" ] && echo signed || echo unsigned))"
