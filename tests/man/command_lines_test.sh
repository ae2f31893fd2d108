#!/usr/bin/env bash
# The three programs' command lines behave alike, with a display and without one:
#   --help and -h     the help on standard output, exit 0 (and --help-all, which Qt's parser
#                     adds to zarvexd's and cardsim's)
#   --version and -v  "<program> <version>", exit 0
#   a bad option      exit 2, nothing on standard output, on standard error one line naming the
#                     fault and one line of usage
# and none of them leaves a file behind. zarvexd's help ends with the settings keys, then the exit
# codes. "Without a display" is no DISPLAY, no WAYLAND_DISPLAY and no QT_QPA_PLATFORM: a program
# that made its Qt Gui application first would stop in the platform plugin (exit 134).
#
#   command_lines_test.sh VERSION ZARVEX ZARVEXD CARDSIM
set -uo pipefail
version=$1
declare -A programs=([zarvex]=$2 [zarvexd]=$3 [cardsim]=$4)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/cwd" "$scratch/config" "$scratch/data"
cd "$scratch/cwd" || exit 1

# Each row: the name of the case and the environment changes that make it.
displays=(
  "no display|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
  "a display|QT_QPA_PLATFORM=offscreen"
)
run() { # run DISPLAY_CHANGES PROGRAM ARGUMENTS...: sets out, err, status
  local changes=$1 program=$2
  shift 2
  # shellcheck disable=SC2086
  env $changes XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    timeout 30 "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  out=$(cat "$scratch/out") err=$(cat "$scratch/err")
}

for row in "${displays[@]}"; do
  IFS='|' read -r display changes <<<"$row"
  for name in zarvex zarvexd cardsim; do
    program=${programs[$name]}
    for option in --help -h $([ "$name" = zarvex ] || echo --help-all); do
      run "$changes" "$program" "$option"
      [ "$status" -eq 0 ] || fail "$name $option, $display: exit $status: $err"
      head -n 1 <<<"$out" | grep -Eq "^Usage: (.*/)?$name( |$)" || fail "$name $option, $display: $(head -n 1 <<<"$out")"
      grep -q -- '--version' <<<"$out" || fail "$name $option, $display: --version not listed"
    done
    for option in --version -v; do
      run "$changes" "$program" "$option"
      [ "$status" -eq 0 ] && [ "$out" = "$name $version" ] \
        || fail "$name $option, $display: exit $status, printed \"$out\" $err"
    done
    for bad in --bogus -x "--port"; do
      # --port is cardsim's and takes a value: the other two do not know it at all.
      run "$changes" "$program" "$bad"
      [ "$status" -eq 2 ] || fail "$name $bad, $display: exit $status, not 2: $err"
      [ -z "$out" ] || fail "$name $bad, $display: printed on standard output: $out"
      lines=$(wc -l <"$scratch/err")
      [ "$lines" -eq 2 ] || fail "$name $bad, $display: $lines lines on standard error: $err"
      head -n 1 <<<"$err" | grep -q "^$name: ." || fail "$name $bad, $display: first line: $err"
      sed -n 2p <<<"$err" | grep -q "^Usage: $name " || fail "$name $bad, $display: no usage line: $err"
    done
  done
done

# zarvexd --help: the options, then the settings keys, then the exit codes, last.
run "-u DISPLAY" "${programs[zarvexd]}" --help
sections=$(grep -E '^(Options|Settings|Exit codes)' <<<"$out" | cut -c1-8 | tr '\n' '|')
[ "$sections" = "Options:|Settings|Exit cod|" ] || fail "zarvexd --help sections in this order: $sections"
grep -Eq '^  HostName +.*\(default 127\.0\.0\.1\)$' <<<"$out" || fail "zarvexd --help: no HostName with its default"
last=$(tail -n 1 <<<"$out")
grep -Eq '^  78 +' <<<"$last" || fail "zarvexd --help does not end with the exit codes: $last"

left=$(find "$scratch/cwd" "$scratch/config" "$scratch/data" -mindepth 1)
[ -z "$left" ] || fail "files left behind: $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "zarvex, zarvexd and cardsim answer --help, --version and a bad option alike"
