# shellcheck shell=bash
# shellcheck disable=SC2154  # cache_root and sources are the sourcing script's
# A cache of libraries built from Debian's own source packages, for the scripts that build one
# (scripts/fuzz/deps.sh, scripts/web/deps.sh). The sources come through an apt configuration of
# our own under the cache, so the machine's apt sources stay as they are. The script sets
# `cache_root`, `sources` (the source packages) and `log` before it calls these.

# Every clone of the user shares the cache, so a run holds CACHE/.lock throughout: a second run
# (another checkout, or CI beside a hand run) waits and then finds the build done. The lock goes
# with the process (and the steps it started), so a stopped run never leaves the cache held.
lock_cache() {
  mkdir -p "$cache_root"
  exec {lock_fd}>>"$cache_root/.lock"
  if ! flock -n "$lock_fd"; then
    log "waiting for another run that holds $cache_root/.lock"
    flock "$lock_fd"
  fi
}

apt_dir=$cache_root/apt
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::State::Lists=$apt_dir/state/lists"
  -o "Dir::State::status=$apt_dir/state/status"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=$(id -un)"
  -o "Acquire::Languages=none"
)

src_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}

# The index is read again after a week, or when it lacks a package (a new one in `sources`).
read_source_index() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  touch "$apt_dir/state/status"
  cat >"$apt_dir/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
SRC
  local s fresh=1
  [[ -f $apt_dir/updated ]] && [[ -z $(find "$apt_dir/updated" -mtime +7 2>/dev/null) ]] || fresh=0
  if [[ $fresh == 1 ]]; then
    for s in "${sources[@]}"; do [[ -n $(src_version "$s") ]] || { fresh=0; break; }; done
  fi
  if [[ $fresh == 0 ]]; then
    log "reading the Debian source index (own apt configuration in $apt_dir)"
    apt-get "${apt_opts[@]}" -q update >&2
    touch "$apt_dir/updated"
  fi
}

# Appends each source package's version to `key_text`, a line each; stops the run when the
# index has no such package.
add_source_versions() {
  local s v
  for s in "${sources[@]}"; do
    v=$(src_version "$s")
    [[ -n $v ]] || { log "no source package $s in the index"; exit 1; }
    key_text+=$'\n'"$s $v"
  done
}
