#!/usr/bin/env bash
# NETSIFT benchmark: bench/run_bench.sh [SIZE...]   (default: 16M 256M 1G)
#                    bench/run_bench.sh startup     (start-up CPU time)
#
# Builds a Release netsift, the nodelist generator and the timer, generates a
# nodelist of each size with its four configurations (full, none, r10, r1000)
# into a temporary directory, warms the page cache, and times netsift on each
# configuration against `wc -l` on the same file, alternating, ROUNDS times.
# Prints a table and PASS/FAIL for the speed and memory targets. Everything
# it generates is removed at the end (the build directory stays).
#
# Environment:
#   ROUNDS=5          timed runs of each command per size
#   SEED=1            generator seed (same seed, same files)
#   BUILD_DIR=...     build directory (default: <repo>/build-bench)
#   BENCH_TMPDIR=...  where the temporary directory goes (default: $TMPDIR or /tmp)
#   BENCH_CSV=FILE    also write every timed run to FILE (size,command,round,seconds,maxrss_kb)
#   BENCH_CPU=LIST    run the timed commands on these CPUs only (taskset -c
#                     LIST); give two (3,4): a large list is read on a second
#                     thread
#   BENCH_VS=PROGRAM  also time this other netsift program (an older build) on
#                     every configuration and in the start-up runs, in the
#                     same interleaved rounds, as CONFIG@vs
# See bench/README.md.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROUNDS=${ROUNDS:-5}
SEED=${SEED:-1}
BUILD_DIR=${BUILD_DIR:-$repo/build-bench}
WORK_PARENT=${BENCH_TMPDIR:-${TMPDIR:-/tmp}}
CONFIGS=(full none r10 r1000 hpt nets nocrc nfull nnone)

die() { echo "run_bench.sh: $*" >&2; exit 1; }

case "${1:-}" in
  -h|--help)
    sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'
    exit 0 ;;
esac
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number, not '$ROUNDS'"
[[ "$SEED" =~ ^[0-9]+$ ]] || die "SEED must be a number, not '$SEED'"

# "16M" -> bytes (binary suffixes K, M, G, T).
to_bytes() {
  local text=$1 number suffix
  [[ "$text" =~ ^([0-9]+)([KMGT]?)$ ]] || return 1
  number=${BASH_REMATCH[1]}
  suffix=${BASH_REMATCH[2]}
  case "$suffix" in
    "") echo "$number" ;;
    K) echo $((number << 10)) ;;
    M) echo $((number << 20)) ;;
    G) echo $((number << 30)) ;;
    T) echo $((number << 40)) ;;
  esac
}

mode=sizes
[ $# -eq 0 ] && mode=all  # the sizes, then the start-up runs
if [ "${1:-}" = startup ]; then
  mode=startup
  shift
  [ $# -eq 0 ] || die "'startup' takes no sizes"
  set -- 256K  # nothing is generated; this only passes the checks below
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16M 256M 1G)
declare -a size_bytes=()
max_bytes=0
for s in "${sizes[@]}"; do
  b=$(to_bytes "$s") || die "bad size '$s' (use e.g. 16M, 256M, 1G)"
  [ "$b" -ge $((256 << 10)) ] || die "size '$s' is below the smallest the generator makes (256K)"
  size_bytes+=("$b")
  [ "$b" -gt "$max_bytes" ] && max_bytes=$b
done

# --- Disk space: the largest nodelist (one size at a time is kept), its
# route files (at most a quarter of the list each, twice while netsift
# replaces one) and a margin.
mkdir -p "$WORK_PARENT"
need_kb=$(( (max_bytes + max_bytes / 2) / 1024 + 64 * 1024 ))
avail_kb=$(df -Pk "$WORK_PARENT" | awk 'NR == 2 { print $4 }')
if [ -z "$avail_kb" ] || [ "$avail_kb" -lt "$need_kb" ]; then
  die "not enough free disk space in $WORK_PARENT: need $((need_kb / 1024)) MiB for the ${sizes[*]} run, have $(( ${avail_kb:-0} / 1024 )) MiB (set BENCH_TMPDIR to use another file system, or give smaller sizes)"
fi
mem_avail_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
if [ "${mem_avail_kb:-0}" -gt 0 ] && [ $((max_bytes / 1024)) -gt $((mem_avail_kb / 2)) ]; then
  echo "run_bench.sh: warning: the largest list is more than half the available memory; the page cache may not hold it, and the runs then measure the disk" >&2
fi

work=$(mktemp -d "$WORK_PARENT/netsift-bench.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- Build.
echo "Building netsift and the benchmark tools (Release) in $BUILD_DIR ..."
if ! cmake -S "$repo" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >"$work/build.log" 2>&1 ||
   ! cmake --build "$BUILD_DIR" -j"$(nproc)" --target netsift netsift_generate_nodelist netsift_measure netsift_durable_floor >>"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  die "the build failed"
fi
netsift=$BUILD_DIR/netsift
generate=$BUILD_DIR/bench/netsift_generate_nodelist
measure=$BUILD_DIR/bench/netsift_measure
floor=$BUILD_DIR/bench/netsift_durable_floor
for tool in "$netsift" "$generate" "$measure" "$floor"; do
  [ -x "$tool" ] || die "missing $tool after the build"
done
vs=${BENCH_VS:-}
if [ -n "$vs" ]; then
  [ -x "$vs" ] || die "BENCH_VS=$vs is not a program"
  vs=$(cd "$(dirname "$vs")" && pwd)/$(basename "$vs")
fi
pin=()
if [ -n "${BENCH_CPU:-}" ]; then
  command -v taskset >/dev/null || die "BENCH_CPU is set but taskset is not installed (package util-linux)"
  pin=(taskset -c "$BENCH_CPU")
fi

commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$repo" status --porcelain -- src CMakeLists.txt 2>/dev/null)" ]; then
  commit="$commit + uncommitted changes in src/"
fi
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //') ($(nproc) CPUs), $(uname -sr)"
echo "Program: $commit; compiler: $(${CXX:-c++} --version 2>/dev/null | head -1)"
echo "Sizes: ${sizes[*]}; rounds: $ROUNDS; seed: $SEED; work directory: $work${BENCH_CPU:+; pinned to CPU $BENCH_CPU}"
echo

# --- Start-up: the CPU time (user + system) of whole short runs, medians of
# interleaved rounds: netsift on a one-line nodelist and on a real weekly
# list with five routes, each against the durable floor doing the same
# run's reads and writes (and against /bin/true and `wc -l`).
run_startup() {
  local rounds=${STARTUP_ROUNDS:-201}
  local real_list=${STARTUP_LIST:-$repo/../shared/testdata/nodelists/fidonet/1996/NODELIST.362}
  local dir=$work/startup c r t
  mkdir -p "$dir"
  printf 'Zone,2,x\r\n' >"$dir/NL.001"
  printf 'nodelist,.,NL.001\r\noutput,one.cfg\r\nzoneroute,2,2:2/1\r\n' >"$dir/one.nsc"
  local commands=(true one floor-one)
  [ -n "$vs" ] && commands+=(one@vs)
  if [ -f "$real_list" ]; then
    cp "$real_list" "$dir/REAL.001"
    printf 'nodelist,.,REAL.001\r\noutput,real.cfg\r\nzoneroute,1,1:1/1\r\nregioroute,2:24,2:24/1\r\nhostroute,2:240,2:240/1\r\nhostroute,1:396,1:1/2\r\nhubroute,2:2400/100,2:2/3\r\n' >"$dir/real.nsc"
    commands+=(wc real floor-real)
    [ -n "$vs" ] && commands+=(real@vs)
  else
    echo "No real list at $real_list (set STARTUP_LIST): only the one-line run is timed." >&2
  fi
  cpu_once() {
    local out
    out=$("$measure" --chdir "$dir" -- ${pin[@]+"${pin[@]}"} "$@") || die "'$*' failed ($out)"
    awk '{for (i = 1; i <= NF; i++) {split($i, kv, "="); v[kv[1]] = kv[2]}}
         END {printf "%.0f\n", (v["user_s"] + v["sys_s"]) * 1e6}' <<<"$out"
  }
  # One untimed run of each: netsift writes the route bytes the floor then
  # writes for the same run.
  for c in one real; do
    [ -f "$dir/$c.nsc" ] || continue
    cpu_once "$netsift" "$c.nsc" >/dev/null
    cp "$dir/$c.cfg" "$dir/$c.bytes"
    cp "$dir/$c.cfg" "$dir/floor-$c.cfg"
  done
  sync "$dir"/*
  local cpu_samples=$work/cpu.txt
  : >"$cpu_samples"
  echo "Start-up: $rounds interleaved rounds of: ${commands[*]}"
  for ((r = 1; r <= rounds; r++)); do
    for c in "${commands[@]}"; do
      case $c in
        true) t=$(cpu_once /bin/true) ;;
        one) t=$(cpu_once "$netsift" one.nsc) ;;
        floor-one) t=$(cpu_once "$floor" NL.001 one.bytes floor-one.cfg) ;;
        one@vs) t=$(cpu_once "$vs" one.nsc) ;;
        real@vs) t=$(cpu_once "$vs" real.nsc) ;;
        wc) t=$(cpu_once wc -l REAL.001) ;;
        real) t=$(cpu_once "$netsift" real.nsc) ;;
        floor-real) t=$(cpu_once "$floor" REAL.001 real.bytes floor-real.cfg) ;;
      esac
      echo "$c $t" >>"$cpu_samples"
    done
  done
  sort -k1,1 -k2,2n "$cpu_samples" | awk -v figures="$figures" '
    { v[$1, ++n[$1]] = $2 }
    END {
      for (c in n) med[c] = v[c, int((n[c] + 1) / 2)]
      printf "%-34s %10s\n", "command", "median us"
      printf "%-34s %10d\n", "/bin/true", med["true"]
      printf "%-34s %10d\n", "durable floor, one-line nodelist", med["floor-one"]
      printf "%-34s %10d   %.2f x /bin/true, %.2f x floor\n", "netsift, one-line nodelist", med["one"], med["one"] / med["true"], med["one"] / med["floor-one"]
      if ("one@vs" in n) printf "%-34s %10d   %.2f x floor\n", "BENCH_VS, one-line nodelist", med["one@vs"], med["one@vs"] / med["floor-one"]
      q = med["one"] / med["floor-one"]
      printf "  %-4s %-52s (%.2fx)\n", (q <= 1.5 ? "PASS" : "FAIL"), "one-line list <= 1.5 x floor, CPU time", q >>figures
      if ("wc" in n) {
        printf "%-34s %10d\n", "wc -l, real list", med["wc"]
        printf "%-34s %10d\n", "durable floor, real list", med["floor-real"]
        printf "%-34s %10d   %.2f x wc -l, %.2f x floor\n", "netsift, real list, five routes", med["real"], med["real"] / med["wc"], med["real"] / med["floor-real"]
        if ("real@vs" in n) printf "%-34s %10d   %.2f x floor\n", "BENCH_VS, real list, five routes", med["real@vs"], med["real@vs"] / med["floor-real"]
        q = med["real"] / med["floor-real"]
        printf "  %-4s %-52s (%.2fx)\n", (q <= 1.25 ? "PASS" : "FAIL"), "real list, five routes <= 1.25 x floor, CPU time", q >>figures
      }
    }'
}

# The figures against the floor and `wc -l`, gathered from both parts and
# printed last.
figures=$work/figures.txt
: >"$figures"
print_figures() {
  echo
  echo "Figures against the durable floor and wc -l (medians; targets):"
  cat "$figures"
}

if [ "$mode" = startup ]; then
  run_startup
  print_figures
  exit 0
fi


samples=$work/samples.txt   # label bytes command round seconds maxrss_kb
routes=$work/routes.txt     # label command route_file_bytes
problems=$work/problems.txt
: >"$samples"
: >"$routes"
: >"$problems"

stat_of() { sed -n "s/^$1=//p" "$2"; }

# One timed run: prints "seconds maxrss_kb"; stops the benchmark when the
# command fails.
run_once() {
  local dir=$1; shift
  local out status=0
  out=$("$measure" --chdir "$dir" -- ${pin[@]+"${pin[@]}"} "$@") || status=$?
  if [ "$status" -ne 0 ]; then
    die "'$*' in $dir ended with status $status ($out)"
  fi
  local wall rss
  wall=$(sed -n 's/.*wall_s=\([0-9.]*\).*/\1/p' <<<"$out")
  rss=$(sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p' <<<"$out")
  echo "$wall $rss"
}

for idx in "${!sizes[@]}"; do
  label=${sizes[$idx]}
  bytes=${size_bytes[$idx]}
  dir=$work/list-$label
  echo "== $label =="
  "$generate" --size "$bytes" --seed "$SEED" --dir "$dir" | sed 's|^.*/nodelist/|  generated |'
  stats=$dir/nodelist.stats
  list=$dir/nodelist/$(stat_of file "$stats")
  zones=$(stat_of zones "$stats"); regions=$(stat_of regions "$stats")
  hosts=$(stat_of hosts "$stats"); hubs=$(stat_of hubs "$stats")
  data_lines=$(stat_of data_lines "$stats")

  # hpt: the routes of full, written as fidoconfig route lines, one
  # pattern for each node; nets: the same with net patterns (the default).
  { sed 's/route-full\.cfg/route-hpt.cfg/' "$dir/full.nsc"; printf 'format,hpt\r\npatterns,nodes\r\n'; } >"$dir/hpt.nsc"
  { sed 's/route-full\.cfg/route-nets.cfg/' "$dir/full.nsc"; printf 'format,hpt\r\n'; } >"$dir/nets.nsc"
  # The walk of full without the CRC check, which full does as it reads.
  { sed 's/route-full\.cfg/route-nocrc.cfg/' "$dir/full.nsc"; printf 'crc,off\r\n'; } >"$dir/nocrc.nsc"
  # full and none with nested routes: every header of full has a route of
  # its own, so the route file is full's; none's stays empty.
  for c in full none; do
    { sed "s/route-$c\\.cfg/route-n$c.cfg/" "$dir/$c.nsc"; printf 'nested\r\n'; } >"$dir/n$c.nsc"
  done

  # The list as its network would distribute it, zipped (NODELIST.Z55 for
  # NODELIST.255), read by netsift in place with the routes of full and of
  # none, against unzip -p of it into /dev/null.
  configs=("${CONFIGS[@]}")
  zipped=
  if command -v zip >/dev/null && command -v unzip >/dev/null; then
    listname=$(basename "$list")
    zipped=$dir/zip/NODELIST.Z${listname: -2}
    mkdir -p "$dir/zip"
    (cd "$dir/nodelist" && zip -q "$zipped" "$listname") || die "zip failed"
    for c in full none; do
      { printf 'nodelist,zip,NODELIST.*\r\n'
        grep -v '^nodelist,' "$dir/$c.nsc" | sed "s/route-$c\\.cfg/route-zip$c.cfg/"
      } >"$dir/zip$c.nsc"
    done
    configs+=(zipfull zipnone)
    cat "$zipped" >/dev/null
  elif [ "$idx" = 0 ]; then
    echo "  (zip or unzip is not installed: the zipped list is not timed)"
  fi

  # Warm the page cache, then one untimed run of every configuration, which
  # also checks what netsift wrote.
  cat "$list" >/dev/null
  for c in "${configs[@]}"; do
    run_once "$dir" "$netsift" "$c.nsc" >/dev/null
    route=$dir/route-$c.cfg
    [ -f "$route" ] || { echo "$label $c: no route file written" >>"$problems"; continue; }
    echo "$label $c $(stat -c %s "$route")" >>"$routes"
    blocks=$(grep -c '^route-to ' "$route" || true)
    case "$c" in
      full)
        # Every data line gives one pattern, and every Zone line one more
        # (zone:0/0.*); every header opens one block.
        patterns=$(tr -cd '*' <"$route" | wc -c)
        want=$((data_lines + zones))
        [ "$patterns" -eq "$want" ] || echo "$label full: $patterns patterns in the route file, expected $want (one for every data line and one more for every zone)" >>"$problems"
        want=$((zones + regions + hosts + hubs))
        [ "$blocks" -eq "$want" ] || echo "$label full: $blocks route lines, expected $want (one for every header)" >>"$problems" ;;
      none)
        [ "$(stat -c %s "$route")" -eq 0 ] || echo "$label none: route file is not empty" >>"$problems" ;;
      r10)
        [ "$blocks" -eq 40 ] || echo "$label r10: $blocks route lines, expected 40" >>"$problems" ;;
      hpt)
        # The patterns of full, each once (a node number that a big net
        # lists twice is written once); at least one route line for every
        # header (long blocks wrap).
        patterns=$(tr -cd '*' <"$route" | wc -c)
        hpt_patterns=$patterns
        want=$((data_lines + zones))
        [ "$patterns" -le "$want" ] && [ "$patterns" -ge $((want * 99 / 100)) ] || echo "$label hpt: $patterns patterns in the route file, expected $want less the repeated node numbers" >>"$problems"
        lines=$(grep -c '^route normal ' "$route" || true)
        want=$((zones + regions + hosts + hubs))
        [ "$lines" -ge "$want" ] || echo "$label hpt: $lines route lines, expected at least $want" >>"$problems" ;;
      nets)
        # The nets without hubs as one pattern each: fewer patterns and a
        # smaller file than hpt's.
        patterns=$(tr -cd '*' <"$route" | wc -c)
        [ "$patterns" -lt "${hpt_patterns:-0}" ] || echo "$label nets: $patterns patterns, not fewer than hpt's ${hpt_patterns:-?}" >>"$problems"
        [ "$(stat -c %s "$route")" -lt "$(stat -c %s "$dir/route-hpt.cfg")" ] || echo "$label nets: the route file is not smaller than hpt's" >>"$problems" ;;
      r1000)
        # The routes of r10 among 990 of each kind that never match: the
        # same route file as r10.
        cmp -s "$route" "$dir/route-r10.cfg" || echo "$label r1000: route file differs from that of r10" >>"$problems" ;;
      nocrc|zipfull|nfull)
        cmp -s "$route" "$dir/route-full.cfg" || echo "$label $c: route file differs from that of full" >>"$problems" ;;
      zipnone|nnone)
        [ "$(stat -c %s "$route")" -eq 0 ] || echo "$label $c: route file is not empty" >>"$problems" ;;
    esac
  done

  # The floor writes the bytes that full writes; floorhpt those of hpt, so
  # that what the format itself costs shows apart from its larger file.
  cp "$dir/route-full.cfg" "$dir/floor.bytes"
  cp "$dir/route-full.cfg" "$dir/route-floor.cfg"
  cp "$dir/route-hpt.cfg" "$dir/floorhpt.bytes"
  cp "$dir/route-hpt.cfg" "$dir/route-floorhpt.cfg"
  # Everything written so far on the disk before the timed rounds, so that
  # no write-back of the list or the copies runs under them (a flush waits
  # for it).
  sync "$list" "$dir/floor.bytes" "$dir/route-floor.cfg" "$dir/floorhpt.bytes" "$dir/route-floorhpt.cfg"

  # Timed rounds: wc -l, the floor and the configurations, in an order that
  # rotates from round to round.
  items=(wc floor floorhpt "${configs[@]}")
  [ -z "$zipped" ] || items+=(unzip)
  if [ -n "$vs" ]; then
    for c in "${CONFIGS[@]}"; do items+=("$c@vs"); done
  fi
  for ((r = 0; r < ROUNDS; r++)); do
    printf '  round %d/%d:' $((r + 1)) "$ROUNDS"
    for ((k = 0; k < ${#items[@]}; k++)); do
      item=${items[$(((k + r) % ${#items[@]}))]}
      if [ "$item" = wc ]; then
        result=$(run_once "$dir" wc -l "$list")
      elif [ "$item" = unzip ]; then
        result=$(run_once "$dir" sh -c 'exec unzip -p "$1" >/dev/null' sh "$zipped")
      elif [ "$item" = floor ]; then
        result=$(run_once "$dir" "$floor" "$list" floor.bytes route-floor.cfg)
      elif [ "$item" = floorhpt ]; then
        result=$(run_once "$dir" "$floor" "$list" floorhpt.bytes route-floorhpt.cfg)
      else
        case $item in
          *@vs) result=$(run_once "$dir" "$vs" "${item%@vs}.nsc") ;;
          *) result=$(run_once "$dir" "$netsift" "$item.nsc") ;;
        esac
      fi
      echo "$label $bytes $item $((r + 1)) $result" >>"$samples"
      printf ' %s %ss' "$item" "${result%% *}"
    done
    echo
  done
  rm -rf "$dir"
  echo
done

if [ -n "${BENCH_CSV:-}" ]; then
  { echo "size,command,round,seconds,maxrss_kb"
    awk '{ print $1 "," $3 "," $4 "," $5 "," $6 }' "$samples"; } >"$BENCH_CSV"
fi

# --- The table and the targets.
commands="wc full none r10 r1000 hpt nets nocrc nfull nnone"
[ -n "$vs" ] && commands="$commands full@vs none@vs r10@vs r1000@vs hpt@vs"
awk -v rounds="$ROUNDS" -v order="${sizes[*]}" -v figures="$figures" -v commands="$commands floorhpt floor" '
  function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { t = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function minof(list,    n, a, i, m) { n = split(list, a, " "); m = a[1] + 0; for (i = 2; i <= n; i++) if (a[i] + 0 < m) m = a[i] + 0; return m }
  function maxof(list,    n, a, i, m) { n = split(list, a, " "); m = a[1] + 0; for (i = 2; i <= n; i++) if (a[i] + 0 > m) m = a[i] + 0; return m }
  function human(b) {
    if (b == "") return "-"
    if (b < 1024) return b " B"
    if (b < 1048576) return sprintf("%.1f KiB", b / 1024)
    return sprintf("%.1f MiB", b / 1048576)
  }
  function verdict(ok) { return ok ? "PASS" : "FAIL" }
  FILENAME ~ /routes/ { route[$1, $2] = $3; next }
  {
    label = $1; bytes[label] = $2; key = label SUBSEP $3
    times[key] = times[key] " " $5
    if ($6 + 0 > rss[key] + 0) rss[key] = $6
  }
  END {
    nsizes = split(order, labels, " ")
    ncmd = split(commands, cmds, " ")
    printf "%-6s %-9s %9s %17s %9s %8s %9s %12s\n", "size", "command", "median s", "min-max s", "MiB/s", "x wc -l", "RSS MiB", "route file"
    printf "%-6s %-9s %9s %17s %9s %8s %9s %12s\n", "------", "---------", "--------", "-----------------", "-----", "-------", "-------", "----------"
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]
      for (c = 1; c <= ncmd; c++) {
        C = cmds[c]; key = L SUBSEP C
        med[key] = median(times[key])
        mbs[key] = bytes[L] / 1048576 / med[key]
      }
      for (c = 1; c <= ncmd; c++) {
        C = cmds[c]; key = L SUBSEP C
        ratio[key] = med[key] / med[L SUBSEP "wc"]
        printf "%-6s %-9s %9.3f %8.3f-%-8.3f %9.0f %8.2f %9.2f %12s\n", L, (C == "wc" ? "wc -l" : C), med[key], minof(times[key]), maxof(times[key]), mbs[key], ratio[key], rss[key] / 1024, (C == "wc" || C ~ /^floor/ ? "" : human(route[L, C]))
      }
    }
    # The zipped list, where it was timed.
    nzip = split("zipfull zipnone unzip", zcmds, " ")
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]
      if (times[L, "unzip"] == "") continue
      for (c = 1; c <= nzip; c++) {
        C = zcmds[c]; key = L SUBSEP C
        med[key] = median(times[key])
        printf "%-6s %-9s %9.3f %8.3f-%-8.3f %9.0f %8.2f %9.2f %12s\n", L, C, med[key], minof(times[key]), maxof(times[key]), bytes[L] / 1048576 / med[key], med[key] / med[L SUBSEP "wc"], rss[key] / 1024, (C == "unzip" ? "" : human(route[L, C]))
      }
    }
    print ""
    print "Targets (medians of " rounds " rounds; MiB = 2^20 bytes):"
    # Which run sizes the targets name.
    for (s = 1; s <= nsizes; s++) {
      if (bytes[labels[s]] == 16777216) at16 = labels[s]
      if (bytes[labels[s]] == 268435456) at256 = labels[s]
      if (bytes[labels[s]] == 1073741824) at1g = labels[s]
    }
    # 1 and 2: full and none against wc -l at 1 GB.
    split("full 2.5 none 1.5", t, " ")
    for (i = 1; i <= 3; i += 2) {
      C = t[i]; limit = t[i + 1]; detail = ""
      for (s = 1; s <= nsizes; s++) detail = detail sprintf("%s%s %.2fx", (s > 1 ? ", " : ""), labels[s], ratio[labels[s], C])
      if (at1g == "") { v = "n/a "; }
      else { ok = ratio[at1g, C] <= limit; v = verdict(ok) }
      printf "  %-4s %-52s (%s)\n", v, sprintf("%s <= %.1f x wc -l at 1G", C, limit), detail
    }
    # 3: r1000 against r10 at every size.
    ok = 1; detail = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]; q = med[L, "r1000"] / med[L, "r10"]
      if (q > 1.1) ok = 0
      detail = detail sprintf("%s%s %.2fx", (s > 1 ? ", " : ""), L, q)
    }
    printf "  %-4s %-52s (%s)\n", verdict(ok), "r1000 <= 1.1 x r10 at every size", detail
    # The hpt format against route-to on the same routes.
    ok = 1; detail = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]; q = med[L, "hpt"] / med[L, "full"]
      if (q > 1.1) ok = 0
      detail = detail sprintf("%s%s %.2fx", (s > 1 ? ", " : ""), L, q)
    }
    printf "  %-4s %-52s (%s)\n", verdict(ok), "hpt <= 1.1 x full at every size", detail
    # Net patterns against one pattern for each node, on the same routes.
    ok = 1; detail = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]; q = med[L, "nets"] / med[L, "hpt"]
      if (q > 1.1) ok = 0
      detail = detail sprintf("%s%s %.2fx", (s > 1 ? ", " : ""), L, q)
    }
    printf "  %-4s %-52s (%s)\n", verdict(ok), "nets <= 1.1 x hpt at every size", detail
    # Nested routes against the same routes without them.
    ok = 1; detail = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]; qf = med[L, "nfull"] / med[L, "full"]; qn = med[L, "nnone"] / med[L, "none"]
      if (qf > 1.05 || qn > 1.05) ok = 0
      detail = detail sprintf("%s%s full %.2fx, none %.2fx", (s > 1 ? "; " : ""), L, qf, qn)
    }
    printf "  %-4s %-52s (%s)\n", verdict(ok), "nested <= 1.05 x without (full, none) at every size", detail
    # The CRC check, computed in the walk, against the same walk without it.
    if (at256 == "") { v = "n/a " } else { q256 = med[at256, "full"] / med[at256, "nocrc"]; v = verdict(q256 <= 1.05) }
    detail = ""
    for (s = 1; s <= nsizes; s++) detail = detail sprintf("%s%s %.3fx", (s > 1 ? ", " : ""), labels[s], med[labels[s], "full"] / med[labels[s], "nocrc"])
    printf "  %-4s %-52s (%s)\n", v, "full <= 1.05 x nocrc (crc,off) at 256M", detail
    # The zipped list read in place against unzip -p of it.
    if (at256 == "" || times[at256, "unzip"] == "") { v = "n/a " } else { v = verdict(med[at256, "zipnone"] / med[at256, "unzip"] <= 1.2) }
    detail = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]
      if (times[L, "unzip"] != "") detail = detail sprintf("%s%s zipnone %.2fx, zipfull %.2fx", (detail != "" ? "; " : ""), L, med[L, "zipnone"] / med[L, "unzip"], med[L, "zipfull"] / med[L, "unzip"])
    }
    printf "  %-4s %-52s (%s)\n", v, "zipnone <= 1.2 x unzip -p at 256M", detail
    # 4: peak RSS <= 8 MiB everywhere, and the same at 16M and 1G.
    ok = 1; worst = 0; worstAt = ""
    for (s = 1; s <= nsizes; s++) for (c = 2; c < ncmd; c++) {
      if (cmds[c] ~ /^floor/) continue
      key = labels[s] SUBSEP cmds[c]
      if (rss[key] > worst) { worst = rss[key]; worstAt = labels[s] " " cmds[c] }
      if (rss[key] > 8 * 1024) ok = 0
    }
    printf "  %-4s %-52s (largest %.2f MiB: %s)\n", verdict(ok), "peak RSS <= 8 MiB (every configuration and size)", worst / 1024, worstAt
    if (at16 == "" || at1g == "") {
      printf "  %-4s %-52s\n", "n/a ", "peak RSS the same at 16M and 1G (needs both sizes)"
    } else {
      ok = 1; detail = ""
      for (c = 2; c < ncmd; c++) {
        if (cmds[c] ~ /^floor/) continue
        d = rss[at1g, cmds[c]] - rss[at16, cmds[c]]
        if (d > 512 || d < -512) ok = 0
        detail = detail sprintf("%s%s %+d KiB", (c > 2 ? ", " : ""), cmds[c], d)
      }
        printf "  %-4s %-52s (1G - 16M: %s)\n", verdict(ok), "peak RSS the same at 16M and 1G (within 512 KiB)", detail
    }
    # 5: throughput at 256M and 1G within 15 %.
    if (at256 == "" || at1g == "") {
      printf "  %-4s %-52s\n", "n/a ", "MiB/s at 256M and 1G within 15% (needs both sizes)"
    } else {
      ok = 1; detail = ""
      for (c = 2; c < ncmd; c++) {
        if (cmds[c] ~ /^floor/) continue
        a = mbs[at256, cmds[c]]; b = mbs[at1g, cmds[c]]
        q = (a > b ? a / b : b / a)
        if (q > 1.15) ok = 0
        detail = detail sprintf("%s%s %.0f/%.0f", (c > 2 ? ", " : ""), cmds[c], a, b)
      }
        printf "  %-4s %-52s (256M/1G MiB/s: %s)\n", verdict(ok), "MiB/s at 256M and 1G within 15% (faster/slower <= 1.15)", detail
    }
    # The figures against the floor and wc -l; the targets are judged at
    # 256M (or the largest size run below it when 256M was not run).
    at = at256
    if (at == "") at = labels[nsizes]
    fullFloor = noneWc = manyFew = hptFull = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]; sep = (s > 1 ? ", " : "")
      fullFloor = fullFloor sprintf("%s%s %.2fx", sep, L, med[L, "full"] / med[L, "floor"])
      noneWc = noneWc sprintf("%s%s %.2fx", sep, L, ratio[L, "none"])
      manyFew = manyFew sprintf("%s%s %.2fx", sep, L, med[L, "r1000"] / med[L, "r10"])
      hptFull = hptFull sprintf("%s%s %.2fx", sep, L, med[L, "hpt"] / med[L, "full"])
    }
    q = med[at, "full"] / med[at, "floor"]
    printf "  %-4s %-52s (%s)\n", verdict(q <= 1.25), "full <= 1.25 x floor at " at, fullFloor >>figures
    q = ratio[at, "none"]
    printf "  %-4s %-52s (%s)\n", verdict(q <= 1.0), "none <= 1.0 x wc -l at " at, noneWc >>figures
    q = med[at, "r1000"] / med[at, "r10"]
    printf "  %-4s %-52s (%s)\n", verdict(q <= 1.1), "r1000 <= 1.1 x r10 at " at, manyFew >>figures
    q = med[at, "hpt"] / med[at, "full"]
    printf "  %-4s %-52s (%s)\n", verdict(q <= 1.1), "hpt <= 1.1 x full at " at, hptFull >>figures
    # Not a target: each against the floor that writes its own bytes, so
    # that the cost of the larger hpt file shows apart from its formatting.
    ownFloors = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]
      ownFloors = ownFloors sprintf("%s%s hpt %.2fx, full %.2fx", (s > 1 ? "; " : ""), L, med[L, "hpt"] / med[L, "floorhpt"], med[L, "full"] / med[L, "floor"])
    }
    printf "  %-4s %-52s (%s)\n", "info", "hpt / floor of its bytes, full / floor of its bytes", ownFloors >>figures
    hptFloor = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]
      hptFloor = hptFloor sprintf("%s%s %.2fx", (s > 1 ? ", " : ""), L, med[L, "floorhpt"] / med[L, "floor"])
    }
    printf "  %-4s %-52s (%s)\n", "info", "floor of hpt bytes / floor of full bytes", hptFloor >>figures
    ok = 1; detail = ""
    for (s = 1; s <= nsizes; s++) {
      L = labels[s]; worst = 0
      for (c = 2; c < ncmd; c++) if (cmds[c] !~ /^floor/ && rss[L, cmds[c]] > worst) worst = rss[L, cmds[c]]
      if (worst > 8 * 1024) ok = 0
      detail = detail sprintf("%s%s %.2f MiB", (s > 1 ? ", " : ""), L, worst / 1024)
    }
    printf "  %-4s %-52s (%s)\n", verdict(ok), "peak RSS <= 8 MiB at every size", detail >>figures
    if (index(commands, "@vs") > 0) {
      print "  against BENCH_VS (median / median of the other program):" >>figures
      for (c = 2; c <= 6; c++) {
        detail = ""
        for (s = 1; s <= nsizes; s++) {
          L = labels[s]
          detail = detail sprintf("%s%s %.2fx", (s > 1 ? ", " : ""), L, med[L, cmds[c]] / med[L, cmds[c] "@vs"])
        }
        printf "       %-7s %s\n", cmds[c], detail >>figures
      }
    }
  }
' "$routes" "$samples"

if [ -s "$problems" ]; then
  echo
  echo "Problems found in what netsift wrote:"
  sed 's/^/  /' "$problems"
fi

if [ "$mode" = all ]; then
  echo
  run_startup
fi
print_figures
