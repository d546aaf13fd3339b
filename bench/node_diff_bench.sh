#!/usr/bin/env bash
# Difference benchmark: bench/node_diff_bench.sh [SIZE]   (default 256M)
#
# Times netsift applying a week's difference file against the floor that any
# applier has: reading the old list and the difference once and writing the
# new list once (`cat OLD DIFF > /dev/null`, then the new list copied to a
# new file and flushed to the disk, as netsift flushes it). Two pairs: the
# real FidoNet pair of ../shared/testdata (NODELIST.362 and NODEDIFF.003 of
# 1996/97), when it lies beside the repository, and a generated list of SIZE
# with 1 % of its lines changed. netsift's run also walks the new list into
# a route file; the same run on the new list without the difference is
# timed too, so that the apply's own share is the difference of the two.
# Peak memory (maxrss) shows whether the new list is held whole.
#
# Environment: ROUNDS=5, BUILD_DIR (default <repo>/build-bench),
# BENCH_TMPDIR (default $TMPDIR or /tmp). Everything generated is removed.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROUNDS=${ROUNDS:-5}
BUILD_DIR=${BUILD_DIR:-$repo/build-bench}
SIZE=${1:-256M}
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS must be a number" >&2; exit 1; }

echo "Building (Release) in $BUILD_DIR ..."
cmake -S "$repo" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DNETSIFT_TESTS=OFF \
  >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target netsift \
  netsift_generate_nodelist netsift_measure netsift_make_node_diff >/dev/null
netsift=$BUILD_DIR/netsift
measure=$BUILD_DIR/bench/netsift_measure

work=$(mktemp -d "${BENCH_TMPDIR:-${TMPDIR:-/tmp}}/netsift-diffbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# median of the wall times and the largest maxrss of ROUNDS runs of a command
# run in $dir: prints "SECONDS KB".
time_runs() {
  local dir=$1
  shift
  local times=() rss=0 line
  for _ in $(seq "$ROUNDS"); do
    rm -f "$dir/NL/NODELIST.003" "$dir/copy.003"
    line=$("$measure" --chdir "$dir" -- "$@")
    case $line in *status=0*) ;; *) echo "failed: $* ($line)" >&2; exit 1 ;; esac
    times+=("$(sed 's/.*wall_s=\([0-9.]*\).*/\1/' <<<"$line")")
    local kb
    kb=$(sed 's/.*maxrss_kb=\([0-9]*\).*/\1/' <<<"$line")
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  printf '%s\n' "${times[@]}" | sort -g | awk -v r="$rss" \
    '{ t[NR] = $1 } END { printf "%s %s\n", t[int((NR + 1) / 2)], r }'
}

# bench_pair DIR NAME: DIR/NL holds NODELIST.362, NODEDIFF.003 and, as
# NEW.003, the list the difference must give.
bench_pair() {
  local dir=$1 name=$2
  printf 'nodelist,NL,NODELIST.362\r\nnodediff,NL,NODEDIFF.003\r\noutput,routes.txt\r\n' \
    >"$dir/apply.nsc"
  printf 'nodelist,NL,NEW.003\r\noutput,routes.txt\r\n' >"$dir/walk.nsc"
  cat "$dir/NL/NODELIST.362" "$dir/NL/NODEDIFF.003" "$dir/NL/NEW.003" >/dev/null
  "$measure" --chdir "$dir" -- "$netsift" apply.nsc >/dev/null
  cmp -s "$dir/NL/NODELIST.003" "$dir/NL/NEW.003" ||
    { echo "$name: the new list differs from the expected one" >&2; exit 1; }
  local floor apply walk
  floor=$(time_runs "$dir" sh -c \
    'cat NL/NODELIST.362 NL/NODEDIFF.003 >/dev/null && cat NL/NEW.003 >copy.003 && sync copy.003')
  apply=$(time_runs "$dir" "$netsift" apply.nsc)
  walk=$(time_runs "$dir" "$netsift" walk.nsc)
  local size
  size=$(stat -c %s "$dir/NL/NODELIST.362")
  printf '%-22s %12s %10s %10s %10s %12s %12s\n' "$name" "$size" \
    "${floor% *}" "${apply% *}" "${walk% *}" "${apply#* }" "${walk#* }"
}

printf '%-22s %12s %10s %10s %10s %12s %12s\n' pair "old bytes" "floor s" \
  "apply s" "walk s" "apply KB" "walk KB"

real=$repo/../shared/testdata
if [ -f "$real/weekly/fidonet-1997/NODEDIFF.003" ]; then
  mkdir -p "$work/real/NL"
  cp "$real/nodelists/fidonet/1996/NODELIST.362" "$work/real/NL/"
  cp "$real/weekly/fidonet-1997/NODEDIFF.003" "$work/real/NL/"
  # The copy kept lost its CRs: put them back, as distributed.
  perl -pe 's/\n/\r\n/' "$real/nodelists/fidonet/1997/NODELIST.003" \
    >"$work/real/NL/NEW.003"
  bench_pair "$work/real" "fidonet 1997"
fi

mkdir -p "$work/gen/NL" "$work/src"
"$BUILD_DIR/bench/netsift_generate_nodelist" --size "$SIZE" --dir "$work/src" >/dev/null
"$BUILD_DIR/bench/netsift_make_node_diff" "$work/src"/nodelist/NODELIST.* "$work/gen/NL"
rm -rf "$work/src"
mv "$work/gen/NL/NODELIST.003" "$work/gen/NL/NEW.003"
bench_pair "$work/gen" "generated $SIZE, 1 %"
echo
echo "floor: cat OLD DIFF >/dev/null, then the new list written and flushed."
echo "apply: netsift with the nodediff line (apply, write, flush, then walk)."
echo "walk:  netsift on the new list alone; apply - walk is the apply's share."
