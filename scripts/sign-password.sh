# Sourced first, before anything else runs, by the scripts that sign: takes
# the signing password out of the environment, so that no program started
# from them gets it. Afterwards sign_password holds it and sign_password_given
# is 1 when one was given (empty is a password too), 0 when none was.
#
# An unset variable leaves the password in this process's first environment,
# which /proc/PID/environ shows, and which every fork of this shell copies.
# So a script started with OSTREVANE_SIGN_PASSWORD runs itself again at once
# (the same process), with the password on file descriptor 3 (a here-string:
# bash 5.1 and later write one that small into a pipe, not a file), reads it
# from there and closes it. A script given OSTREVANE_SIGN_PASSWORD_FD reads the
# descriptor it names: that is how release.sh hands the password on.
# Usage: source sign-password.sh "$@"   (from the script's own top level)
sign_password=
sign_password_given=0
if [ -n "${OSTREVANE_SIGN_PASSWORD+set}" ]; then
  sign_password=$OSTREVANE_SIGN_PASSWORD
  unset OSTREVANE_SIGN_PASSWORD
  export OSTREVANE_SIGN_PASSWORD_FD=3
  exec "$BASH" "$0" "$@" 3<<<"$sign_password"
fi
if [ -n "${OSTREVANE_SIGN_PASSWORD_FD:-}" ]; then
  sign_password_fd=$OSTREVANE_SIGN_PASSWORD_FD
  unset OSTREVANE_SIGN_PASSWORD_FD
  [[ $sign_password_fd =~ ^[0-9]+$ ]] || { echo "release: OSTREVANE_SIGN_PASSWORD_FD is not a file descriptor" >&2; exit 1; }
  IFS= read -r -d '' sign_password <&"$sign_password_fd" || true
  # The here-string's own newline.
  sign_password=${sign_password%$'\n'}
  exec {sign_password_fd}<&-
  unset sign_password_fd
  sign_password_given=1
fi

# pass_sign_password COMMAND [ARGUMENT...]: runs the command with the password,
# when one was given, on a descriptor it names in OSTREVANE_SIGN_PASSWORD_FD.
pass_sign_password() {
  if (( sign_password_given )); then
    OSTREVANE_SIGN_PASSWORD_FD=3 "$@" 3<<<"$sign_password"
  else
    "$@"
  fi
}

# check_sign_settings: the signing settings make sense together; without a
# certificate, a password or a time-stamp server is a mistake (a mistyped name,
# most likely), not a wish for an unsigned release.
check_sign_settings() {
  [ -n "${OSTREVANE_SIGN_PKCS12:-}" ] && return 0
  (( ! sign_password_given )) ||
    { echo "release: signing: a password was given but no certificate (set OSTREVANE_SIGN_PKCS12 to the PKCS#12 file)" >&2; return 1; }
  [ -z "${OSTREVANE_SIGN_TIMESTAMP_URL:-}" ] ||
    { echo "release: signing: a time-stamp server was given but no certificate (set OSTREVANE_SIGN_PKCS12 to the PKCS#12 file)" >&2; return 1; }
}
