#!/usr/bin/env bash
# Signs a release with a throwaway self-signed code-signing certificate and
# checks that osslsigncode verifies it against that certificate, that the
# signed exe minus its signature is the unsigned build, that the password
# reaches neither osslsigncode's arguments nor its environment nor any output,
# and that the signed exe starts under Wine and shows the process list (the
# automation test, run beside it). A wrong password and a missing certificate
# file each give a clear error, a non-zero exit and no ZIP at all.
# Usage: check_signing.sh RELEASE_TREE AUTOMATION_TESTS_EXE IDLE_CHILD_EXE WINE_RUN
set -uo pipefail
tree=$1 automation=$2 idle_child=$3 wine_run=$4
here=$(cd "$(dirname "$0")" && pwd)
package=$here/../scripts/package-release.sh
failed=0
fail() { echo "FAIL $*"; failed=1; }

[ -f "$tree/bin/Ostrevane.exe" ] || { echo "FAIL no release build in $tree: run scripts/release.sh"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
password="throwaway-$RANDOM-$RANDOM-secret"
wrong_password="mistyped-$RANDOM-$RANDOM"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Ostrevane throwaway test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || { echo "FAIL openssl cannot make a certificate"; exit 1; }
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
  -passout "fd:3" 3<<<"$password" >/dev/null 2>&1 || { echo "FAIL openssl cannot make a PKCS#12 file"; exit 1; }

# osslsigncode as the packaging step runs it, noting what it was given.
mkdir "$work/shim"
cat >"$work/shim/osslsigncode" <<EOF
#!/bin/sh
{ printf '%s\n' "\$*"; env; } >>"$work/osslsigncode-calls"
exec "$(command -v osslsigncode)" "\$@"
EOF
chmod +x "$work/shim/osslsigncode"

# pack OUT [VARIABLE=VALUE...]: the release packed into OUT, with that signing set-up.
pack() {
  local out=$1
  shift
  env PATH="$work/shim:$PATH" "$@" bash "$package" "$tree" "$out" >"$out.log" 2>&1
}

mkdir "$work/signed"
pack "$work/signed" OSTREVANE_SIGN_PKCS12="$work/signer.p12" OSTREVANE_SIGN_PASSWORD="$password" ||
  { cat "$work/signed.log"; fail "signing with the throwaway certificate failed"; }
zip=$(ls "$work/signed"/*.zip 2>/dev/null | head -n1)
[ -n "$zip" ] || { echo "FAIL no signed package"; exit 1; }
mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
exe=$work/unpacked/Ostrevane.exe
info=$(tr -d '\r' <"$work/unpacked/BUILDINFO.txt")

osslsigncode verify -CAfile "$work/cert.pem" -in "$exe" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "osslsigncode does not verify the signed exe against the certificate"; }
grep -q 'Message digest algorithm: SHA256' "$work/verify.log" || fail "the signature's digest is not SHA-256"
grep -q '^signature: Authenticode, SHA-256' <<<"$info" || fail "BUILDINFO.txt does not say the exe is signed"
grep -q "^Ostrevane.exe SHA-256, as signed in this package: $(sha256sum <"$exe" | cut -d' ' -f1)" <<<"$info" ||
  fail "BUILDINFO.txt does not give the signed exe's SHA-256"

# What a user does to see that the signed exe is the reproducible build.
osslsigncode remove-signature -in "$exe" -out "$work/removed.exe" >/dev/null 2>&1 || fail "the signature cannot be removed"
build_sha=$(sha256sum <"$tree/bin/Ostrevane.exe" | cut -d' ' -f1)
[ "$(sha256sum <"$work/removed.exe" | cut -d' ' -f1)" = "$build_sha" ] || fail "the signed exe minus its signature is not the build"
grep -q "^Ostrevane.exe SHA-256, the build without a signature: $build_sha" <<<"$info" ||
  fail "BUILDINFO.txt does not give the unsigned build's SHA-256"

grep -qF -- "$password" "$work/osslsigncode-calls" && fail "osslsigncode was given the password in its arguments or environment"
grep -rqF -- "$password" "$work/signed" "$work/signed.log" "$work/unpacked" && fail "the password shows in the package or the output"
grep -rqF --exclude-dir=build -- "$password" "$tree" "$here/.." 2>/dev/null && fail "the password was written into the tree"

# The signed exe, beside the automation test, in place of the built one.
mkdir "$work/run"
cp "$automation" "$idle_child" "$exe" "$work/run/"
(cd "$work/run" && "$wine_run" "$work/run/$(basename "$automation")" --gtest_filter=Automation.ReadsListEndsChildAndCloses) \
  >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "the signed exe does not start and show its list under Wine"; }
grep -q '^\[  PASSED  \] 1 test' "$work/run.log" || { cat "$work/run.log"; fail "the automation test did not run on the signed exe"; }

# Failures: a clear error, a non-zero exit, and no ZIP at all, not even the
# one an earlier packing left.
for case in "wrong password" "missing file"; do
  out=$work/${case// /-}
  mkdir "$out"
  pack "$out" || fail "$case: the unsigned packing before it failed"
  if [ "$case" = "wrong password" ]; then
    pack "$out" OSTREVANE_SIGN_PKCS12="$work/signer.p12" OSTREVANE_SIGN_PASSWORD="$wrong_password"
  else
    pack "$out" OSTREVANE_SIGN_PKCS12="$work/no-such.p12" OSTREVANE_SIGN_PASSWORD="$password"
  fi
  status=$?
  (( status != 0 )) || fail "$case: packing succeeded"
  ls "$out"/*.zip >/dev/null 2>&1 && fail "$case: a ZIP was left: $(ls "$out")"
  grep -q '^release: signing' "$out.log" || { cat "$out.log"; fail "$case: no clear error"; }
  grep -qF -e "$password" -e "$wrong_password" "$out.log" "$work/osslsigncode-calls" &&
    fail "$case: the password shows in the output or reached osslsigncode's arguments or environment"
  echo "$case: $(head -n1 "$out.log")"
done

(( failed )) || echo "signed with a throwaway certificate: verified, runs, and is the build plus a signature"
exit $failed
