#!/usr/bin/env bash
# A page of 100 lines of 50 characters (DejaVu Sans 7 pt at 600 dpi) printed
# by `zeltctl print`, and, when Ghostscript is installed, the same text
# rendered by it to a PCL XL stream (pxlmono, -r600), in one run.
#
# Each side is timed as CPU time (user + system) of a 1-page and an N-page
# job; the figure per page is their difference over N - 1, so that start-up
# (libraries, model, fonts) is left out on both sides. Each job runs REPS
# times (5 by default), the two sides' runs taking turns so that a change
# of load falls on both; the median counts, and the minimum is shown beside
# it (on a loaded machine it moves least). Runs on cores 2-7 when taskset
# is there, or
# on the cores CPUS names (CPUS=0-5, say, on a machine shared with a timing
# run).
#
#   bench/text_page_vs_reference.sh [PAGES]    (100 by default)
#
# ZELTCTL names the zeltctl to run (build/gcc/tools/zeltctl/zeltctl by
# default); the printer is installed from models/zelt-full.zmd in a platform
# root of its own, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-100}
if ! [[ "$pages" =~ ^[0-9]+$ ]] || [ "$pages" -lt 2 ]; then
  echo "usage: $0 [PAGES]  (PAGES: 2 or more)" >&2
  exit 2
fi
zeltctl=${ZELTCTL:-build/gcc/tools/zeltctl/zeltctl}
if [ ! -x "$zeltctl" ]; then
  echo "$zeltctl is not built (cmake --build --preset gcc --target zeltctl)" >&2
  exit 1
fi
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || font=$(fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null || true)
if [ ! -f "$font" ]; then
  echo "DejaVu Sans not found (apt-get install fonts-dejavu-core)" >&2
  exit 1
fi
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${CPUS:-2-7}"); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZELT_PLATFORM_ROOT=$work/root
printer="ZELT Sample"
"$zeltctl" printer add "$printer" --model models/zelt-full.zmd >/dev/null

# The page's text: 100 lines of 50 characters of words, the same on both sides.
awk 'BEGIN {
  n = split("the quick brown fox jumps over lazy dog pack my box with five dozen liquor jugs sphinx of black quartz judge vow", w, " ")
  k = 0
  for (l = 0; l < 100; l++) {
    s = ""
    while (length(s) < 50) { s = s w[k % n + 1] " "; k++ }
    print substr(s, 1, 50)
  }
}' >"$work/lines.txt"

# The page script: 7 pt at 600 dpi is 58.33 pixels per em, lines 66 pixels
# (7.9 pt) apart from half an inch down.
script() {
  local n=$1 p
  for ((p = 0; p < n; p++)); do
    [ "$p" -eq 0 ] || echo page
    echo "brush black solid 0x000000"
    awk -v font="$font" '{ gsub(/ /, "\\s"); printf "text 300 %d %s font=%s size=58.33 brush=black\n", 300 + 66 * (NR - 1), $0, font }' \
      "$work/lines.txt"
  done
}
# The same page in PostScript: 7 pt DejaVu Sans, lines 7.92 pt apart.
postscript() {
  local n=$1 p
  echo "%!PS"
  echo "/DejaVuSans findfont 7 scalefont setfont"
  for ((p = 0; p < n; p++)); do
    awk '{ gsub(/[\\()]/, "\\\\&"); printf "36 %.2f moveto (%s) show\n", 806 - 7.92 * (NR - 1), $0 }' "$work/lines.txt"
    echo showpage
  done
}
script 1 >"$work/one.txt"
script "$pages" >"$work/many.txt"

# CPU seconds (user + system) of a command, its output discarded.
cpu() {
  local TIMEFORMAT='%3U %3S'
  { time "${pin[@]}" "$@" >/dev/null 2>&1; } 2>"$work/time"
  awk '{ printf "%.4f\n", $1 + $2 }' "$work/time"
}
reps=${REPS:-5}
if ! [[ "$reps" =~ ^[0-9]+$ ]] || [ "$reps" -lt 1 ]; then
  echo "REPS takes a number of runs (1 or more)" >&2
  exit 2
fi
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
least() { printf '%s\n' "$@" | sort -g | sed -n 1p; }
perPage() {
  # seconds of the 1-page and the N-page job, per page in ms
  awk -v a="$1" -v b="$2" -v n="$pages" 'BEGIN { printf "%.2f\n", (b - a) * 1000 / (n - 1) }'
}

gs=()
if command -v gs >/dev/null; then
  postscript 1 >"$work/one.ps"
  postscript "$pages" >"$work/many.ps"
  if gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pxlmono -r600 -sOutputFile="$work/one.pxl" "$work/one.ps" 2>&1 |
      grep -qi 'substitut\|can.t find'; then
    echo "Ghostscript does not find DejaVu Sans by name; no reference figure" >&2
    exit 1
  fi
  gs=(gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pxlmono -r600)
fi

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) ($(getconf _NPROCESSORS_ONLN) cores), $reps runs of each job"
z1=() zn=() g1=() gn=()
for ((i = 0; i < reps; i++)); do
  z1+=("$(cpu "$zeltctl" print "$printer" -o "$work/one.zelt" --script "$work/one.txt")")
  zn+=("$(cpu "$zeltctl" print "$printer" -o "$work/many.zelt" --script "$work/many.txt")")
  if [ ${#gs[@]} -gt 0 ]; then
    g1+=("$(cpu "${gs[@]}" -sOutputFile="$work/one.pxl" "$work/one.ps")")
    gn+=("$(cpu "${gs[@]}" -sOutputFile="$work/many.pxl" "$work/many.ps")")
  fi
done
zpage=$(perPage "$(median "${z1[@]}")" "$(median "${zn[@]}")")
zleast=$(perPage "$(least "${z1[@]}")" "$(least "${zn[@]}")")
echo "zeltctl print: ${zpage} ms CPU per page, least ${zleast} ms ($pages pages: $(median "${zn[@]}") s, 1 page: $(median "${z1[@]}") s; $(stat -c %s "$work/one.zelt") bytes a page)"

if [ ${#gs[@]} -eq 0 ]; then
  echo "Ghostscript: not installed (apt-get install ghostscript), no reference figure"
  exit 0
fi
gpage=$(perPage "$(median "${g1[@]}")" "$(median "${gn[@]}")")
gleast=$(perPage "$(least "${g1[@]}")" "$(least "${gn[@]}")")
echo "Ghostscript pxlmono: ${gpage} ms CPU per page, least ${gleast} ms ($pages pages: $(median "${gn[@]}") s, 1 page: $(median "${g1[@]}") s; $(stat -c %s "$work/one.pxl") bytes a page)"
awk -v z="$zleast" -v g="$gleast" 'BEGIN { if (g > 0) printf "zeltctl / Ghostscript, least: %.2f\n", z / g }'
awk -v z="$zpage" -v g="$gpage" 'BEGIN { if (g > 0) printf "zeltctl / Ghostscript: %.2f\n", z / g }'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
