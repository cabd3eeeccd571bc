#!/usr/bin/env bash
# A signed release, as a user makes one (scripts/release.sh with
# OSTREVANE_SIGN_PASSWORD in its environment), from a fresh copy of the clone
# with no build tree, with a throwaway certificate, while every process on
# the machine is watched: the password must show in no process's environment
# (/proc/PID/environ) and no process's arguments (/proc/PID/cmdline), but the
# release script's own until it starts its first program.
# Usage: check_signing_password.sh [SOURCE]   (SOURCE: the clone to copy; this one by default)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
source "$here/copy_clone.sh"
source=$(cd "${1:-$here/..}" && pwd -P)
failed=0
fail() { echo "FAIL $*"; failed=1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrevane-signing-password.XXXXXX")
watcher=
cleanup() {
  [ -z "$watcher" ] || { kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
password="watched-$RANDOM$RANDOM-$RANDOM$RANDOM-secret"
# The watcher's pattern, from a file: in grep's own arguments it would be seen.
printf '%s\n' "$password" >"$work/pattern"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Ostrevane throwaway test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || { echo "FAIL openssl cannot make a certificate"; exit 1; }
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
  -passout "file:$work/pattern" >/dev/null 2>&1 || { echo "FAIL openssl cannot make a PKCS#12 file"; exit 1; }
rm -f "$work/key.pem"

copy_clone "$source" "$work/clone" || { echo "FAIL cannot copy $source"; exit 1; }
rm -rf "$work/clone/build"

# watch RELEASE_PID: until the file "done" exists, notes each process whose
# environment or arguments hold the password, one line each: PID, which of
# the two, and the command line. The release script's own process counts only
# once it has a child: before that it is still the program the password was
# given to.
watch() {
  local release=$1 file pid kind seen children
  declare -A noted=()
  while [ ! -e "$work/done" ]; do
    for file in $(grep -lF -f "$work/pattern" /proc/[0-9]*/environ /proc/[0-9]*/cmdline 2>/dev/null); do
      pid=${file#/proc/} pid=${pid%%/*} kind=${file##*/}
      if [ "$pid" = "$release" ]; then
        # (A file under /proc has no size: read it.)
        children=
        read -r children <"/proc/$pid/task/$pid/children" 2>/dev/null
        [ -n "$children" ] || continue
        # Its children may be those of the script run again without the
        # password, once its first environment was read above: look again.
        grep -qF -f "$work/pattern" "$file" 2>/dev/null || continue
      fi
      seen="$pid $kind"
      [ -z "${noted[$seen]:-}" ] || continue
      noted[$seen]=1
      echo "$pid $kind $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | cut -c1-160)" >>"$work/seen"
    done
  done
}

: >"$work/seen"
# Started stopped, so the watcher knows its process before it runs.
(
  kill -STOP "$BASHPID"
  cd "$work/clone" && exec env OSTREVANE_SIGN_PKCS12="$work/signer.p12" OSTREVANE_SIGN_PASSWORD="$password" \
    bash scripts/release.sh
) >"$work/release.log" 2>&1 &
release=$!
until [ "$(awk '{print $3}' "/proc/$release/stat" 2>/dev/null)" = T ]; do sleep 0.01; done
watch "$release" &
watcher=$!
kill -CONT "$release"
wait "$release"
status=$?
touch "$work/done"
wait "$watcher"
watcher=

(( status == 0 )) || { tail -n 20 "$work/release.log"; fail "the signed release failed"; }
info=$(unzip -p "$work/clone/build/release/package/"Ostrevane-*-win32.zip BUILDINFO.txt 2>/dev/null | tr -d '\r')
grep -q '^signature: Authenticode, SHA-256' <<<"$info" || fail "the release is not signed: $(grep '^signature' <<<"$info")"
if [ -s "$work/seen" ]; then
  fail "the password reached $(cut -d" " -f1 "$work/seen" | sort -u | wc -l) processes (the release script itself counting once it has started a program); the first:"
  head -n 10 "$work/seen" | sed 's/^/  /'
fi
grep -qF -f "$work/pattern" "$work/release.log" && fail "the password shows in the release's output"
grep -rqlF -f "$work/pattern" "$work/clone" && fail "the password was written into the clone: $(grep -rlF -f "$work/pattern" "$work/clone" | head -n 3)"
(( failed )) || echo "a signed release from a fresh copy: the password reached no process but the release script and osslsigncode's pipe"
exit $failed
