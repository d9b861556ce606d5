# Sourced by the scripts that start the program: `isolate_home DIR` points HOME, the XDG
# folders and TMPDIR into DIR, so a run neither reads nor changes the user's files. HOME gets
# the Desktop and Downloads folders the program lists.
isolate_home() {
  local work=$1
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_CACHE_HOME=$work/cache TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME/Desktop" "$HOME/Downloads" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" \
    "$XDG_CACHE_HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}
