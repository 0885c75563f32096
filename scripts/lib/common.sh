# Shared by scripts/run and scripts/test.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths relative to the checkout, so a fresh clone in another folder still hits the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR=1
JOBS="${JOBS:-$(nproc)}"

# Builds the web UI into dist/ (the asset table of the host).
build_web() {
  (cd "$ROOT" && npm run build -w web)
}

# configure_host <build dir> [extra cmake args...]: one configure per build type. The arguments are kept beside
# the build, so a later run with other options reconfigures instead of silently keeping the first ones.
configure_host() {
  local dir="$1"; shift
  local stamp="$ROOT/$dir/.korvik-configure-args" wanted="$*"
  if [[ ! -f "$ROOT/$dir/build.ninja" || ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" || return 1
    printf '%s' "$wanted" >"$stamp"
  fi
}

build_host() {
  local dir="$1"; shift
  cmake --build "$ROOT/$dir" -j "$JOBS" "$@"
}

# Starts Xvfb (+ openbox) on a free display and exports DISPLAY; stop_display undoes it.
start_display() {
  local fd_file
  fd_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [[ -s "$fd_file" ]] && break
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
  openbox >/dev/null 2>&1 &
  OPENBOX_PID=$!
  sleep 0.3
}

stop_display() {
  [[ -n "${OPENBOX_PID:-}" ]] && kill "$OPENBOX_PID" 2>/dev/null || true
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
  wait "${OPENBOX_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
  OPENBOX_PID= XVFB_PID=
}
