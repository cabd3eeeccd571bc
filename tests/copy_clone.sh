# Sourced by the release checks: copy_clone SOURCE COPY makes COPY a clone of
# the git clone SOURCE as it stands: its commit (the release takes its time
# from there) and its working files over it, uncommitted changes too; without
# git, a copy of its files but the build tree.
copy_clone() {
  local source=$1 copy=$2
  mkdir -p "$copy"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git clone -q --shared "$source" "$copy" &&
      git -C "$copy" checkout -q --detach "$(git -C "$source" rev-parse HEAD)" || return 1
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
       tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$copy"
    (cd "$source" && git ls-files -z --deleted) | (cd "$copy" && xargs -0 -r rm -f --)
  else
    (cd "$source" && tar --exclude=./build -cf - .) | tar -xf - -C "$copy"
  fi
}
