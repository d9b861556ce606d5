# Sourced first by every benchmark script: strict mode, the repository's root as the working
# folder, every dependency installed and the build up to date. Sets $root, $out (bench/out)
# and $fix (its fixtures folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh >&2
source "$root/scripts/isolatedhome.sh"
out=$root/bench/out
fix=$out/fixtures
mkdir -p "$fix"

# The camera photos and screenshot that bench/pipeline.sh makes (benchmarking the pipeline
# on the way), when one of FIXTURES is missing.
need_pipeline_fixtures() {
  local f
  for f in "$@"; do
    if [ ! -e "$fix/$f" ]; then
      echo "fixtures missing: running bench/pipeline.sh to make them" >&2
      bash bench/pipeline.sh >&2
      return
    fi
  done
}

# A 12 MP phone photo as HEIC: the 24 MP photo halved.
need_photo12_heic() {
  if [ ! -e "$fix/photo12.heic" ]; then
    echo "generating $fix/photo12.heic" >&2
    vips resize "$fix/photo24.jpg" "$fix/photo12.tmp.heic" 0.7071
    mv "$fix/photo12.tmp.heic" "$fix/photo12.heic"
  fi
}

# An X server of the script's own on a free display, for the rest of the run; its process is
# $xvfb, for the script's exit trap.
start_xvfb() {
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}
