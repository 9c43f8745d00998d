#!/usr/bin/env bash
# Every zeltctl command with --help and with no arguments, and every command
# that reads a file with a missing file, an empty file, a directory and
# random bytes in its place. Each run must end without a crash or a hang;
# --help exits 0 with the usage on standard output; any other run that fails
# exits 1 or 2 with one line of reason on standard error ("zeltctl:
# warning:" lines of the driver aside) and leaves no file behind.
#
# usage: zeltctl_inputs.sh ZELTCTL MODELS_DIR [PART]
# PART (commands, files, bad or lib) runs one part of the cases, so that the
# parts run side by side; without it every part runs.

set -u
zeltctl=$1
models=$2
part=${3:-all}
case $part in
  all | commands | files | bad | lib) ;;
  *)
    echo "unknown part: $part"
    exit 2
    ;;
esac
# want PART: whether this run covers PART.
want() { [ "$part" = all ] || [ "$part" = "$1" ]; }
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
export ZELT_PLATFORM_ROOT=$top/root
work=$top/work
mkdir -p "$work"

failures=0
runs=0

say_fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}

# Random bytes, the same every run: a fixed seed for bash's generator.
RANDOM=4242
random_bytes=""
for ((i = 0; i < 2048; i++)); do
  printf -v byte '\\x%02x' $((RANDOM % 256))
  random_bytes+=$byte
done

# The inputs put where a command reads a file.
make_inputs() {
  rm -rf "${work:?}"/*
  : >"$work/empty"
  mkdir "$work/dir"
  printf "$random_bytes" >"$work/random"
}

# check LABEL KIND ARGS...: runs zeltctl ARGS and checks the outcome. KIND
# is help (exit 0, usage on stdout), may (success allowed; a failure with
# one line and no file left behind) or fail (as may, but it must fail).
check() {
  local label=$1 kind=$2
  shift 2
  runs=$((runs + 1))
  local before after code lines problem=""
  before=$(cd "$work" && find . | sort)
  timeout 60 "$zeltctl" "$@" >"$top/out" 2>"$top/err"
  code=$?
  after=$(cd "$work" && find . | sort)
  lines=$(grep -vc '^zeltctl: warning: ' "$top/err")
  if [ "$code" -ge 124 ]; then
    problem="crashed or hung (exit $code)"
  elif [ "$kind" = help ]; then
    if [ "$code" -ne 0 ] || ! grep -q '^usage: zeltctl ' "$top/out" || [ -s "$top/err" ]; then
      problem="help exits $code, usage $(grep -c '^usage: zeltctl ' "$top/out") lines, $(wc -l <"$top/err") on stderr"
    fi
  elif [ "$kind" = fail ] && [ "$code" -eq 0 ]; then
    problem="succeeded"
  elif [ "$code" -ne 0 ]; then
    if [ "$code" -ne 1 ] && [ "$code" -ne 2 ]; then
      problem="exit $code, not 1 or 2"
    elif [ "$lines" -ne 1 ]; then
      problem="$lines lines of reason on stderr: $(tr '\n' '|' <"$top/err")"
    elif ! grep -v '^zeltctl: warning: ' "$top/err" | grep -q '^zeltctl: .'; then
      problem="the reason is not \"zeltctl: ...\": $(cat "$top/err")"
    elif [ "$before" != "$after" ]; then
      problem="left behind: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
    fi
  fi
  [ -n "${ZELT_VERBOSE:-}" ] && echo "exit $code: $label"
  [ -z "$problem" ] || say_fail "$label" "$problem"
}

# A printer on the small sample, for the commands that need one.
if ! "$zeltctl" printer add P --model "$models/zelt-small.zmd" >/dev/null; then
  echo "FAIL: cannot add the printer the cases use"
  exit 1
fi

# Every command the overview lists: --help and no arguments.
mapfile -t commands < <("$zeltctl" --help | sed -n '/^commands:$/,/^$/p' | grep '^  [a-z]' |
  sed -E 's/^  ([a-z]+( [a-z]+)?).*/\1/' | sed -E 's/ [A-Z].*$//' | sort -u)
if [ "${#commands[@]}" -lt 20 ]; then
  echo "FAIL: the overview lists ${#commands[@]} commands"
  exit 1
fi
if want commands; then
make_inputs
for c in "${commands[@]}"; do
  read -ra words <<<"$c"
  check "$c --help" help "${words[@]}" --help
  check "$c: no arguments" may "${words[@]}"
done
fi

# Each command that reads a file: its name, its arguments with FILE where
# the file goes and OUT for an output file that must not appear when the
# command fails, and the inputs it may take without failing (every other
# one must fail).
if want files; then
file_cases=(
  "printer add|printer add Q --model FILE|"
  "model lint|model lint FILE|"
  "model dump|model dump FILE|random"
  "model compile|model compile FILE|"
  "model check|model check FILE|"
  "devmode show|devmode show FILE|"
  "devmode merge|devmode merge P FILE -o OUT|"
  "settings load|settings load P FILE -o OUT|"
  "settings save|settings save P FILE|missing empty random"
  "whatif|whatif P TRAY --devmode FILE|"
  "summary|summary P --devmode FILE|"
  "exclusion|exclusion P FILE|"
  "api devmode|api devmode P --mode 8 --devmode FILE -o OUT|"
  "api quality|api quality P --devmode FILE|"
  "api status|api status P set 9 @FILE|random"
  "api status|api status P run FILE|"
  "caps|caps P --devmode FILE|"
  "query|query P copies --devmode FILE|"
  "sheet|sheet P --devmode FILE -o OUT list ok|"
  "print|print P --devmode FILE -o OUT|"
  "print|print P --script FILE -o OUT|empty"
  "stream show|stream show FILE --images OUT|empty"
  "cmm check|cmm check FILE|"
  "plugins add|plugins add P UIControl u1 --library FILE|empty random"
)
for entry in "${file_cases[@]}"; do
  IFS='|' read -r name line allowed <<<"$entry"
  listed=0
  for c in "${commands[@]}"; do [ "$c" = "$name" ] && listed=1; done
  [ "$listed" = 1 ] || say_fail "$name" "not a command of the overview"
  for input in missing empty dir random; do
    make_inputs
    read -ra args <<<"$line"
    for i in "${!args[@]}"; do
      case ${args[$i]} in
        FILE) args[$i]=$work/$input ;;
        OUT) args[$i]=$work/out ;;
      esac
    done
    kind=fail
    [[ " $allowed " == *" $input "* ]] && kind=may
    check "$name: $input file" "$kind" "${args[@]}"
  done
done

# Bad plug-in and fake names, ids, categories and rights: one line, nothing done.
fi

if want bad; then
make_inputs
bad_cases=(
  "plugins add P Nope x --library uicontrol"
  "plugins add P UIControl a\\b --library uicontrol"
  "plugins add P UIControl x"
  "plugins add P UIControl x --library uicontrol --bogus"
  "plugins add P iZELTFilter f1 --library filter --registry"
  "plugins remove P UIControl nothing"
  "plugins remove P Nope x"
  "plugins list NoSuchPrinter"
  "plugins list P --category Nope"
  "fakes add P bogus"
  "sheet P bogus"
  "sheet P click"
  "sheet P render 1002 page.bmp"
  "sheet P render 1002 page.png --open"
  "sheet P render 1002 page.png --open 0"
  "sheet P answer maybe"
  "sheet P choose 2166 #99999"
  "sheet P --no-ui list"
  "sheet NoSuchPrinter list"
  "sheet P type 2241 -"
  "sheet P dialog"
  "sheet P dialog 0"
  "sheet P dialog x"
  "sheet P dialog 1002 cancel"
  "sheet P dialog 9999 cancel"
  "sheet P help"
  "sheet P help 0"
  "sheet P help x"
  "sheet P help 9999 cancel"
  "sheet P files"
  "sheet P files C:\\work"
  "sheet P files work a.rst"
  "sheet P files C:\\work a.rst||b.rst"
  "sheet P files C:\\work sub\\a.rst"
  "--as"
  "--as alice"
  "--as alice:root state P"
  "query P extent middle"
  "query P copies --lib nope"
  "query P rules dmNoSuch"
  "query P rules dmOrientation NO_SUCH_VALUE"
  "query P state dmOrientation 1 2"
  "query P paper Bogus"
  "query P copies --current"
  "query NoSuchPrinter copies"
  "bidi restore P --lib nope"
  "bidi restore P --now"
  "bidi restore NoSuchPrinter"
  "presets rebuild P --lib nope"
  "presets rebuild NoSuchPrinter"
  "sizes P --unit cm"
  "sizes P --unit"
  "sizes NoSuchPrinter"
  "sizes P Q"
  "machine set fonts=4:Arial|4:ARIAL"
  "machine set fonts=9:Arial"
  "machine set fonts=Arial"
  "api bogus P"
  "api version"
  "api devmode P"
  "api devmode P --mode x"
  "api devmode NoSuchPrinter --mode 1"
  "api devmode P --mode 0"
  "api quality P"
  "api check nope C:\\x"
  "api jobitem P nope"
  "api jobitem NoSuchPrinter user-code"
  "api check font"
  "api chapters P"
  "api chapters P bogus"
  "api chapters P add:x"
  "api chapters P add:3-"
  "api chapters P del:-1"
  "api chapters NoSuchPrinter add:3"
  "api profiles"
  "api profiles NoSuchPrinter"
  "api caps P"
  "api caps P x"
  "api caps P -1"
  "api caps P 1 --api"
  "api caps NoSuchPrinter 1"
  "api record NoSuchPrinter"
  "api record P extra"
  "lock show"
  "lock show P --nope"
  "lock show NoSuchPrinter --files"
  "lock open P"
  "api status P"
  "api status P put 9"
  "api status P get x"
  "api status P get 9 --version"
  "api status P set 9"
  "api status P set 9 0102zz"
  "api status P set 9 01"
  "api status P set 9 01000000 --mode"
  "api status NoSuchPrinter get 9"
  "api status P set 9 noSuchField=1"
  "api status P set 9 value"
  "api status P set 9 value=0x100000000"
  "api status P set 9 value=1 0100000002000000"
  "api status P set 9 version=x value=1"
  "api status P set 40 objectValues[12]=1"
  "api status P set 40 objectValues=1,2,"
  "api status P run"
  "api info P"
  "api info P x"
  "api info P 246 1234"
  "api info P 254 x"
  "api info P 0 --api"
  "api info NoSuchPrinter 0"
  "presets add P relative.rst"
  "presets add P C:\\no\\such.rst"
  "presets add P C:\\"
  "presets add P C:\\a.rst --name"
  "presets move P 0 1"
  "presets move P 1 99"
  "presets move P x 1"
  "presets delete P 0"
  "presets delete P 1"
  "presets delete P -1"
  "presets rename P 0 Name"
  "presets rename P 3 Name"
  "presets rename P 1"
  "presets rename NoSuchPrinter 1 Name"
  "cmm check a b"
  "cmm bogus x"
  "server bogus"
  "jobctl bogus P"
  "cmm check \\\\server\\share\\none.rcm"
  "cmm check C:\\中.rcm"
  "cmm check C:\\Windows"
)
# A profile path past what the header check opens (259 bytes).
bad_cases+=("cmm check C:\\$(printf 'a%.0s' {1..2000}).rcm")
for line in "--as alice state P" "--as alice:admin sheet P --no-ui" "api version P NoSuchPrinter" \
  "api devmode P --mode 4" "api check rpo C:\\a\\b.rpo" \
  "api check type C:\\a\\b.bmp" "api jobitem P user-code" "api check font Arial" \
  "api chapters P add:3 add:7-9 del:0 read:0 clear add:0" "api profiles P" \
  "api caps P 0 1 2 3 13 20 86 124 131 0x50000" "api record P --api 5" \
  "api status P get 9 --api 5" "api status P set 9 0100000002000000" \
  "api status P set 9 value=2 switchValue=1" "api status P set 40 objectValues=-1,2 --api 9" \
  "api info P 0" "api info P 248" "api info P 256 TRACK-7" "api info P 254 0"; do
  read -ra args <<<"$line"
  check "$line" may "${args[@]}"
done
for lib in ui exc gr; do
  for line in "query P extent max" "query P copies" "query P rules dmOrientation" "query P state dmOrientation" \
    "query P paper 384 --current" "bidi restore P --api" "presets rebuild P" "sizes P --unit in"; do
    read -ra args <<<"$line"
    check "--lib $lib $line" may --lib "$lib" "${args[@]}"
  done
done
for line in "${bad_cases[@]}"; do
  read -ra args <<<"$line"
  check "$line" fail "${args[@]}"
done
fi

# Whose answers the shared code gives: each library's for the commands that
# build a context; an unknown or missing --lib is a bad command line.
if want lib; then
make_inputs
printf '[ZELT]\n' >"$work/settings.rst"
for lib in ui exc gr; do
  lib_cases=(
    "context P"
    "devmode default P -o $work/dm-$lib"
    "devmode merge P $work/dm-$lib -o $work/merged-$lib"
    "settings set P dmCopies=2"
    "settings save P $work/saved-$lib.rst"
    "settings load P $work/settings.rst"
    "presets load P 0"
    "bidi query P"
    "modules"
    "modules send P command 305"
    "modules send P event 6 --item rdmMediaType"
  )
  for line in "${lib_cases[@]}"; do
    read -ra args <<<"$line"
    check "--lib $lib $line" may --lib "$lib" "${args[@]}"
  done
done
check "--lib after the command" may devmode default P -o "$work/dm-after" --lib exc
for line in "--lib x context P" "--lib" "context P --lib" "--lib exc" "--lib EXC context P" \
  "modules send P command 5000" "modules send P event 19" "modules send P event 6 --item NoSuchSetting" \
  "modules send P event 7" "modules send P command" "modules send P message 6" "modules extra"; do
  read -ra args <<<"$line"
  runs=$((runs + 1))
  timeout 60 "$zeltctl" "${args[@]}" >"$top/out" 2>"$top/err"
  code=$?
  if [ "$code" -ne 2 ] || [ "$(wc -l <"$top/err")" -ne 1 ]; then
    say_fail "$line" "exit $code, expected 2 with one line"
  fi
done
fi

echo "$runs runs, $failures failed"
[ "$failures" -eq 0 ]
