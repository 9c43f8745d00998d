#!/usr/bin/env bash
# The raster page end to end beside a reference renderer, in one run:
# `zeltctl print` of the vector test page in raster mode (rdmImagePrint=1,
# A4 at 600 dpi, 24-bit bands) on the full sample, and, when Ghostscript is
# installed, Ghostscript rendering a comparable A4 page at 600 dpi in 24 bits
# and writing it (ppmraw: the raw page; pxlcolor: a PCL XL colour printer
# stream). Each figure is the median of RUNS runs of the process's CPU time
# (user + system), pinned to cores 2-7 when taskset is there; the output
# sizes and the load average stand beside them.
#
# usage: bench/raster_page_vs_reference.sh [ZELTCTL]   (RUNS=3 by default)
# example: bench/raster_page_vs_reference.sh build/gcc/tools/zeltctl/zeltctl
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
zeltctl=${1:-$here/build/gcc/tools/zeltctl/zeltctl}
runs=${RUNS:-3}
[ -x "$zeltctl" ] || { echo "raster_page_vs_reference: no zeltctl at $zeltctl (build it first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "raster_page_vs_reference: needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d /tmp/zelt-raster-ref.XXXXXX)
trap 'rm -rf "$work"' EXIT
pin=()
if command -v taskset >/dev/null && [ "$(nproc --all)" -ge 8 ]; then pin=(taskset -c 2-7); fi

# CPU seconds (user + system) of one run of the command.
cpu() {
  /usr/bin/time -f '%U %S' -o "$work/time" "${pin[@]}" "$@" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; echo "raster_page_vs_reference: failed: $*" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}

# The median of RUNS runs.
median() {
  local t=()
  for _ in $(seq "$runs"); do t+=("$(cpu "$@")"); done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

export ZELT_PLATFORM_ROOT=$work/root
"$zeltctl" printer add "ZELT Raster" --model "$here/models/zelt-full.zmd" >/dev/null
"$zeltctl" devmode default "ZELT Raster" -o "$work/default.devmode" >/dev/null
page=("$zeltctl" print "ZELT Raster" -o "$work/page.zelt" --devmode "$work/default.devmode" --test-page vector
      --set rdmImagePrint=1)
"${page[@]}" >/dev/null  # the model's compiled image is made once, outside the figures

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs; ${pin[*]:-not pinned}"
zelt=$(median "${page[@]}")
printf '%-44s %8s s CPU  %10s bytes\n' "zeltctl print, raster page" "$zelt" "$(stat -c %s "$work/page.zelt")"

if ! command -v gs >/dev/null; then
  echo "Ghostscript is not installed (apt-get install ghostscript): no reference figure"
  exit 0
fi
# The vector test page's families near the top-left corner of an A4 page:
# filled and stroked paths, a filled rectangle and an 8-bit image.
cat >"$work/page.ps" <<'EOF'
%!PS
1 0 0 setrgbcolor newpath 36 700 moveto 60 628 lineto 12 676 lineto 72 676 lineto 24 628 lineto closepath fill
0 0 1 setrgbcolor 2 setlinewidth newpath 150 700 moveto 222 700 lineto 222 652 lineto 150 652 lineto closepath stroke
0 setgray 12 560 72 24 rectfill
gsave 72 500 translate 29 22 scale 64 48 8 [64 0 0 -48 0 48] {<00102030405060708090a0b0c0d0e0f0>} image grestore
showpage
EOF
for device in ppmraw pxlcolor; do
  out=$work/page.$device
  t=$(median gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=$device -r600 -sPAPERSIZE=a4 -sOutputFile="$out" "$work/page.ps")
  printf '%-44s %8s s CPU  %10s bytes  zeltctl/gs %s\n' "Ghostscript $device, 600 dpi 24-bit" "$t" \
    "$(stat -c %s "$out")" "$(awk -v a="$zelt" -v b="$t" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')"
done
