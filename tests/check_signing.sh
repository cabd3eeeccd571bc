#!/usr/bin/env bash
# Signs a release with throwaway certificates: a code-signing certificate
# issued by a throwaway CA (PKCS#12 with the CA's certificate in it), time-stamped by a time-stamping authority on the
# loopback address (openssl ts behind tests/timestamp_authority.py, started and
# stopped here). Checks that osslsigncode verifies the signature against the
# issuing CA (and not against the publisher's certificate alone) and shows the
# time stamp, that the signed exe minus its signature
# is the unsigned build, that the password reaches neither osslsigncode's
# arguments nor its environment nor any output, and that the signed exe starts
# under Wine and shows the process list (the automation test, run beside it).
# A PKCS#12 file without a password signs. Each mistake (a wrong password, a
# missing certificate file, a password or a time-stamp server without a
# certificate, a server that does not answer) gives a clear error and a
# non-zero exit, and leaves the earlier package exactly as it was, with
# nothing beside it.
# Usage: check_signing.sh RELEASE_TREE AUTOMATION_TESTS_EXE IDLE_CHILD_EXE WINE_RUN [OSSLSIGNCODE]
#   OSSLSIGNCODE: the osslsigncode to sign and verify with (the one on the PATH by default)
set -uo pipefail
tree=$1 automation=$2 idle_child=$3 wine_run=$4 signer=${5:-$(command -v osslsigncode)}
here=$(cd "$(dirname "$0")" && pwd -P)
package=$here/../scripts/package-release.sh
failed=0
fail() { echo "FAIL $*"; failed=1; }

[ -f "$tree/bin/Ostrevane.exe" ] || { echo "FAIL no release build in $tree: run scripts/release.sh"; exit 1; }
[ -x "$signer" ] || { echo "FAIL no osslsigncode at $signer (bash scripts/setup.sh unpacks Debian 12's)"; exit 1; }
echo "signing with $("$signer" -v 2>/dev/null | head -n1 | sed 's/,.*//') ($signer)"
work=$(mktemp -d)
authority=
cleanup() {
  [ -z "$authority" ] || { kill "$authority" 2>/dev/null; wait "$authority" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
password="throwaway-$RANDOM-$RANDOM-secret"
wrong_password="mistyped-$RANDOM-$RANDOM"
# The time-stamp server is on this machine: no proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

# certificate NAME SUBJECT USAGE: NAME.pem and NAME-key.pem, issued by the CA.
certificate() {
  openssl req -new -newkey rsa:2048 -nodes -subj "$2" -keyout "$work/$1-key.pem" -out "$work/$1.csr" >/dev/null 2>&1 &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n' "$3" >"$work/$1.ext" &&
    openssl x509 -req -in "$work/$1.csr" -CA "$work/ca.pem" -CAkey "$work/ca-key.pem" -CAcreateserial -days 2 \
      -extfile "$work/$1.ext" -out "$work/$1.pem" >/dev/null 2>&1
}
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Ostrevane throwaway test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$work/ca-key.pem" -out "$work/ca.pem" >/dev/null 2>&1 &&
  certificate signer "/CN=Ostrevane throwaway test signer" codeSigning &&
  certificate tsa "/CN=Ostrevane throwaway time-stamping authority" timeStamping ||
  { echo "FAIL openssl cannot make the certificates"; exit 1; }
openssl pkcs12 -export -inkey "$work/signer-key.pem" -in "$work/signer.pem" -certfile "$work/ca.pem" \
  -out "$work/signer.p12" -passout "fd:3" 3<<<"$password" >/dev/null 2>&1 &&
  openssl pkcs12 -export -inkey "$work/signer-key.pem" -in "$work/signer.pem" -certfile "$work/ca.pem" \
    -out "$work/no-password.p12" -passout pass: >/dev/null 2>&1 ||
  { echo "FAIL openssl cannot make the PKCS#12 files"; exit 1; }

# The time-stamping authority.
cat >"$work/tsa.cnf" <<CONF
[ tsa ]
default_tsa = authority
[ authority ]
serial = $work/tsa-serial
crypto_device = builtin
signer_cert = $work/tsa.pem
certs = $work/ca.pem
signer_key = $work/tsa-key.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONF
echo 01 >"$work/tsa-serial"
python3 "$here/timestamp_authority.py" "$work/tsa.cnf" "$work/tsa-port" 2>"$work/tsa.log" &
authority=$!
for _ in $(seq 100); do [ -s "$work/tsa-port" ] && break; sleep 0.1; done
[ -s "$work/tsa-port" ] || { cat "$work/tsa.log"; echo "FAIL the time-stamping authority did not start"; exit 1; }
timestamp_url=http://127.0.0.1:$(cat "$work/tsa-port")/

# osslsigncode as the packaging step runs it, noting what it was given.
mkdir "$work/shim"
cat >"$work/shim/osslsigncode" <<SHIM
#!/bin/sh
{ printf '%s\n' "\$*"; env; } >>"$work/osslsigncode-calls"
exec "$signer" "\$@"
SHIM
chmod +x "$work/shim/osslsigncode"

# pack OUT [VARIABLE=VALUE...]: the release packed into OUT, with that signing set-up.
pack() {
  local out=$1
  shift
  env PATH="$work/shim:$PATH" "$@" bash "$package" "$tree" "$out" >"$out.log" 2>&1
}

# signed NAME [VARIABLE=VALUE...]: packs signed into NAME and unpacks its exe
# into NAME-unpacked; fails when any of it fails.
signed() {
  local name=$1 zip
  shift
  mkdir "$work/$name"
  pack "$work/$name" "$@" || { cat "$work/$name.log"; fail "$name: signing failed"; return 1; }
  zip=$(ls "$work/$name"/*.zip 2>/dev/null | head -n1)
  [ -n "$zip" ] || { fail "$name: no package"; return 1; }
  unzip -q "$zip" -d "$work/$name-unpacked"
}

build_sha=$(sha256sum <"$tree/bin/Ostrevane.exe" | cut -d' ' -f1)
if signed time-stamped OSTREVANE_SIGN_PKCS12="$work/signer.p12" OSTREVANE_SIGN_PASSWORD="$password" \
     OSTREVANE_SIGN_TIMESTAMP_URL="$timestamp_url"; then
  exe=$work/time-stamped-unpacked/Ostrevane.exe
  info=$(tr -d '\r' <"$work/time-stamped-unpacked/BUILDINFO.txt")
  # As the README tells a user to verify: against the issuing CA.
  "$signer" verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/ca.pem" -in "$exe" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "osslsigncode does not verify the signed exe against the issuing CA"; }
  grep -q 'Message digest algorithm *: *SHA256' "$work/verify.log" || fail "the signature's digest is not SHA-256"
  # The issuing CA is what verify needs: the publisher's own certificate is not enough.
  "$signer" verify -CAfile "$work/signer.pem" -TSA-CAfile "$work/ca.pem" -in "$exe" >"$work/verify-leaf.log" 2>&1 &&
    fail "osslsigncode verifies the exe against the publisher's own certificate, without the issuing CA"
  grep -q 'Timestamp Server Signature verification: ok' "$work/verify.log" ||
    { cat "$work/verify.log"; fail "osslsigncode does not verify the time stamp"; }
  # 2.9 says "Timestamp time:", 2.5 "The signature is timestamped:".
  stamped=$(sed -n 's/^[[:space:]]*\(Timestamp time\|The signature is timestamped\): //p' "$work/verify.log" | head -n1)
  [ -n "$stamped" ] || { cat "$work/verify.log"; fail "osslsigncode shows no time stamp"; }
  grep -q 'ts -reply' "$work/tsa.log" && fail "the time-stamping authority failed: $(cat "$work/tsa.log")"
  grep -q '"POST / HTTP' "$work/tsa.log" || fail "the time-stamping authority was not asked"
  echo "time-stamped by the authority on $timestamp_url: $stamped"
  grep -q '^signature: Authenticode, SHA-256.*, time-stamped$' <<<"$info" || fail "BUILDINFO.txt does not say the exe is signed and time-stamped"
  grep -q "^Ostrevane.exe SHA-256, as signed in this package: $(sha256sum <"$exe" | cut -d' ' -f1)" <<<"$info" ||
    fail "BUILDINFO.txt does not give the signed exe's SHA-256"

  # What a user does to see that the signed exe is the reproducible build.
  "$signer" remove-signature -in "$exe" -out "$work/removed.exe" >/dev/null 2>&1 || fail "the signature cannot be removed"
  [ "$(sha256sum <"$work/removed.exe" | cut -d' ' -f1)" = "$build_sha" ] || fail "the signed exe minus its signature is not the build"
  grep -q "^Ostrevane.exe SHA-256, the build without a signature: $build_sha" <<<"$info" ||
    fail "BUILDINFO.txt does not give the unsigned build's SHA-256"

  # The signed exe, beside the automation test, in place of the built one.
  mkdir "$work/run"
  cp "$automation" "$idle_child" "$exe" "$work/run/"
  (cd "$work/run" && "$wine_run" "$work/run/$(basename "$automation")" --gtest_filter=Automation.ReadsListEndsChildAndCloses) \
    >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "the signed exe does not start and show its list under Wine"; }
  grep -q '^\[  PASSED  \] 1 test' "$work/run.log" || { cat "$work/run.log"; fail "the automation test did not run on the signed exe"; }
fi

# A PKCS#12 file without a password, and so an empty one.
if signed no-password OSTREVANE_SIGN_PKCS12="$work/no-password.p12" OSTREVANE_SIGN_PASSWORD=; then
  "$signer" verify -CAfile "$work/ca.pem" -in "$work/no-password-unpacked/Ostrevane.exe" >"$work/verify-no-password.log" 2>&1 ||
    { cat "$work/verify-no-password.log"; fail "the exe signed with an empty password does not verify"; }
  grep -q '^signature: Authenticode, SHA-256.*, no time stamp' "$work/no-password-unpacked/BUILDINFO.txt" ||
    fail "BUILDINFO.txt of the exe signed with an empty password does not say it is signed"
  echo "a PKCS#12 file without a password: signed, verified"
fi

# Mistakes. Each: the earlier (unsigned) package in OUT stays byte for byte,
# with nothing beside it, and the error says what is wrong.
# The cases: name | expected error | the set-up, as VARIABLE=VALUE words.
cases=(
  "wrong password|signing failed|OSTREVANE_SIGN_PKCS12=$work/signer.p12 OSTREVANE_SIGN_PASSWORD=$wrong_password"
  "missing file|no readable PKCS#12 file|OSTREVANE_SIGN_PKCS12=$work/no-such.p12 OSTREVANE_SIGN_PASSWORD=$password"
  "password without a certificate|a password was given but no certificate|OSTREVANE_SIGN_PASSWORD=$password"
  "empty password without a certificate|a password was given but no certificate|OSTREVANE_SIGN_PASSWORD="
  "time-stamp server without a certificate|a time-stamp server was given but no certificate|OSTREVANE_SIGN_TIMESTAMP_URL=$timestamp_url"
  "time-stamp server that does not answer|signing failed|OSTREVANE_SIGN_PKCS12=$work/signer.p12 OSTREVANE_SIGN_PASSWORD=$password OSTREVANE_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/"
)
listing() { (cd "$1" && find . -printf '%P %s %m\n' | sort && sha256sum -- * 2>/dev/null | sort); }
for entry in "${cases[@]}"; do
  IFS='|' read -r case expected setup <<<"$entry"
  out=$work/${case// /-}
  mkdir "$out"
  pack "$out" || { cat "$out.log"; fail "$case: the unsigned packing before it failed"; continue; }
  before=$(listing "$out")
  read -ra settings <<<"$setup"
  pack "$out" "${settings[@]}"
  status=$?
  (( status != 0 )) || fail "$case: packing succeeded"
  [ "$(listing "$out")" = "$before" ] || fail "$case: the earlier package changed: $(diff <(echo "$before") <(listing "$out") | tr '\n' ' ')"
  grep -q "^release: .*$expected" "$out.log" || { cat "$out.log"; fail "$case: not the error '$expected'"; }
  grep -qF -e "$password" -e "$wrong_password" "$out.log" && fail "$case: the password shows in the output"
  echo "$case: $(head -n1 "$out.log")"
done

grep -qF -e "$password" -e "$wrong_password" "$work/osslsigncode-calls" &&
  fail "osslsigncode was given the password in its arguments or environment"
grep -rqF -- "$password" "$work"/time-stamped* && fail "the password shows in the package or the output"
grep -rqF --exclude-dir=build -- "$password" "$tree" "$here/.." 2>/dev/null && fail "the password was written into the tree"

(( failed )) || echo "signed, time-stamped and verified against the issuing CA; runs; is the build plus a signature"
exit $failed
