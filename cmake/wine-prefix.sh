#!/usr/bin/env bash
# Prepares a Wine prefix once: 64-bit (or, with win32, 32-bit Windows), fonts
# linked, no window-manager waits.
# Usage: wine-prefix.sh PREFIX [win64|win32] [DPI]
# With DPI, the display's scale in the prefix is that many dots per inch.
set -euo pipefail
prefix=$1
arch=${2:-win64}
dpi=${3:-}
export WINEPREFIX=$prefix WINEDEBUG=-all
mkdir -p "$(dirname "$prefix")"

exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.ostrevane-ready-2" ] && exit 0

# Without a display Wine would try to open dialogs about Mono and Gecko.
if ! WINEARCH=$arch WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >"$prefix.log" 2>&1; then
  echo "wine-prefix.sh: Wine could not make a $arch prefix in $prefix:" >&2
  cat "$prefix.log" >&2
  exit 1
fi
wineserver -w

# Debian's wine does not find its own fonts; without them captions show as "0 1 r".
fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in /usr/share/wine/fonts/*; do
  [ -e "$fonts/$(basename "$f")" ] || ln -s "$f" "$fonts/"
done

# Unmanaged windows: Wine draws the caption itself and does not wait 2 s on each
# destroyed window for a window manager that is not there.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
# A program that crashes (a trap in the fault-trapping build) ends at once with
# a backtrace on its standard error, instead of waiting on a crash dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
if [ -n "$dpi" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
fi
wineserver -w
touch "$prefix/.ostrevane-ready-2"
