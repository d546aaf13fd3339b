#!/usr/bin/env bash
# NETSIFT A against B: bench/ab_bench.sh PROGRAM_A PROGRAM_B [SIZE]
#
# Times two netsift programs (two builds of different commits) on the same
# generated nodelist of SIZE (default 256M) and on the start-up lists, each
# configuration run by A and by B right after each other, the order flipping
# from round to round, so that a machine whose speed drifts within seconds
# (others building on it) moves both alike. Prints, for each configuration,
# the medians of wall time and of CPU time (user + system) and B / A.
# Before the timed rounds it checks that both write the same route file.
#
# Environment:
#   ROUNDS=21        timed runs of each program on each configuration
#   CONFIGS="..."    default: full none r10 r1000 hpt nets one real
#   SEED=1           generator seed
#   BUILD_DIR=...    where the generator and the timer are built (default:
#                    <repo>/build-bench; built when missing)
#   BENCH_TMPDIR=... where the temporary directory goes
#   BENCH_CPU=LIST   run the timed commands on these CPUs (taskset -c LIST);
#                    give two (3,4): a large list is read on a second thread
#   STARTUP_LIST=... the real list of the "real" configuration
# See bench/README.md.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
die() { echo "ab_bench.sh: $*" >&2; exit 1; }
case "${1:-}" in
  -h|--help | "") sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
[ $# -ge 2 ] || die "give two programs"
a=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
b=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
if [ ! -x "$a" ] || [ ! -x "$b" ]; then die "both programs must be executable"; fi
size=${3:-256M}
ROUNDS=${ROUNDS:-21}
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"
CONFIGS=${CONFIGS:-full none r10 r1000 hpt nets one real}
BUILD_DIR=${BUILD_DIR:-$repo/build-bench}
real_list=${STARTUP_LIST:-$repo/../shared/testdata/nodelists/fidonet/1996/NODELIST.362}

generate=$BUILD_DIR/bench/netsift_generate_nodelist
measure=$BUILD_DIR/bench/netsift_measure
if [ ! -x "$generate" ] || [ ! -x "$measure" ]; then
  cmake -S "$repo" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j4 --target netsift_generate_nodelist netsift_measure >/dev/null
fi
pin=()
[ -z "${BENCH_CPU:-}" ] || pin=(taskset -c "$BENCH_CPU")

work=$(mktemp -d "${BENCH_TMPDIR:-${TMPDIR:-/tmp}}/netsift-ab.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

dir=$work/list
"$generate" --size "$size" --dir "$dir" --seed "${SEED:-1}" >/dev/null
{ sed 's/route-full\.cfg/route-hpt.cfg/' "$dir/full.nsc"; printf 'format,hpt\r\npatterns,nodes\r\n'; } >"$dir/hpt.nsc"
{ sed 's/route-full\.cfg/route-nets.cfg/' "$dir/full.nsc"; printf 'format,hpt\r\n'; } >"$dir/nets.nsc"
printf 'Zone,2,x\r\n' >"$dir/NL.001"
printf 'nodelist,.,NL.001\r\noutput,route-one.cfg\r\nzoneroute,2,2:2/1\r\n' >"$dir/one.nsc"
if [ -f "$real_list" ]; then
  cp "$real_list" "$dir/REAL.001"
  printf 'nodelist,.,REAL.001\r\noutput,route-real.cfg\r\nzoneroute,1,1:1/1\r\nregioroute,2:24,2:24/1\r\nhostroute,2:240,2:240/1\r\nhostroute,1:396,1:1/2\r\nhubroute,2:2400/100,2:2/3\r\n' >"$dir/real.nsc"
else
  CONFIGS=${CONFIGS//real/}
fi
cat "$dir"/nodelist/* >/dev/null

# Each program writes its own route files, from the second run on over its
# own old ones, as a run each week does.
for p in a b; do
  mkdir -p "$dir/$p"
  for c in $CONFIGS; do
    sed "s/route-$c\\.cfg/$p\\/route-$c.cfg/" "$dir/$c.nsc" >"$dir/$p/$c.nsc"
  done
done
run_once() {  # program config -> "wall cpu"
  local out
  out=$("$measure" --chdir "$dir" -- ${pin[@]+"${pin[@]}"} "$1" "$2" 2>/dev/null) || die "'$1 $2' failed ($out)"
  awk '{for (i = 1; i <= NF; i++) {split($i, kv, "="); v[kv[1]] = kv[2]}}
       END {printf "%s %.6f %s\n", v["wall_s"], v["user_s"] + v["sys_s"], v["maxrss_kb"]}' <<<"$out"
}
for c in $CONFIGS; do
  run_once "$a" "a/$c.nsc" >/dev/null
  run_once "$b" "b/$c.nsc" >/dev/null
  cmp -s "$dir/a/route-$c.cfg" "$dir/b/route-$c.cfg" || die "$c: the two programs wrote different route files"
done
sync

samples=$work/samples
: >"$samples"
echo "A: $a"
echo "B: $b"
echo "$size list, $ROUNDS rounds${BENCH_CPU:+, CPU $BENCH_CPU}; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 0; r < ROUNDS; r++)); do
  for c in $CONFIGS; do
    if ((r % 2 == 0)); then order="a b"; else order="b a"; fi
    for p in $order; do
      prog=$a; [ "$p" = b ] && prog=$b
      echo "$c $p $(run_once "$prog" "$p/$c.nsc")" >>"$samples"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v configs="$CONFIGS" '
  function median(list,    n, x, i, j, t) {
    n = split(list, x, " ")
    for (i = 2; i <= n; i++) { t = x[i] + 0; for (j = i - 1; j >= 1 && x[j] + 0 > t; j--) x[j + 1] = x[j]; x[j + 1] = t }
    return n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
  }
  { wall[$1, $2] = wall[$1, $2] " " $3; cpu[$1, $2] = cpu[$1, $2] " " $4; if ($5 > rss[$1, $2]) rss[$1, $2] = $5 }
  END {
    printf "%-6s %10s %10s %7s %10s %10s %7s %8s %8s\n", "config", "A wall s", "B wall s", "B/A", "A cpu s", "B cpu s", "B/A", "A KiB", "B KiB"
    n = split(configs, c, " ")
    for (i = 1; i <= n; i++) {
      C = c[i]; wa = median(wall[C, "a"]); wb = median(wall[C, "b"]); ca = median(cpu[C, "a"]); cb = median(cpu[C, "b"])
      printf "%-6s %10.4f %10.4f %7.3f %10.4f %10.4f %7.3f %8d %8d\n", C, wa, wb, wb / wa, ca, cb, cb / ca, rss[C, "a"], rss[C, "b"]
    }
  }' "$samples"
