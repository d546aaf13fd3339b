#!/bin/sh
# Checks that the manual page and the README show what the program really
# prints: the usage text of "netsift -h", and the console output and route
# file of the bundled example run (examples/console.expected and
# examples/route.cfg.expected, which the binary tests compare with a real
# run).
#
# Usage: check_docs.sh GROFF NETSIFT SOURCE_DIR
# Exits 0 when every block is found, 1 otherwise, naming what is missing.

set -u
LC_ALL=C
export LC_ALL

if [ $# -ne 3 ]; then
  echo "usage: $0 GROFF NETSIFT SOURCE_DIR" >&2
  exit 2
fi
groff=$1
netsift=$2
src=$3

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# The page as a reader sees it, without bold and underline, and with the
# indent of the top-level examples (seven columns) removed.
"$groff" -man -Tutf8 -P-cbou "$src/doc/netsift.1" >"$work/page.raw" || exit 1
sed 's/^       //' "$work/page.raw" >"$work/page.txt"

# The usage text, without the banner that comes before it.
"$netsift" -h >"$work/help.out" 2>&1
sed -n '/^Usage/,$p' "$work/help.out" >"$work/usage.txt"
if [ ! -s "$work/usage.txt" ]; then
  echo "netsift -h printed no usage text" >&2
  exit 1
fi

# The route file as "cat -A" shows it: ^M for CR, $ for LF.
cat -A "$src/examples/route.cfg.expected" >"$work/route.txt"

# contains DOC BLOCK: true when the lines of BLOCK stand in DOC as
# consecutive lines, exactly.
contains() {
  awk -v blockfile="$2" '
    BEGIN {
      n = 0
      while ((getline line < blockfile) > 0) block[++n] = line
      if (n == 0) exit 1
    }
    { doc[++m] = $0 }
    END {
      if (n == 0) exit 1
      for (i = 1; i + n - 1 <= m; i++) {
        for (j = 1; j <= n && doc[i + j - 1] == block[j]; j++) {}
        if (j > n) exit 0
      }
      exit 1
    }' "$1"
}

failed=0
check() {
  if ! contains "$1" "$2"; then
    echo "$3 does not show $4 as the program prints it:" >&2
    sed 's/^/    /' "$2" >&2
    failed=1
  fi
}

check "$work/page.txt" "$work/usage.txt" "doc/netsift.1" "the usage text"
check "$work/page.txt" "$src/examples/console.expected" "doc/netsift.1" \
  "the example run's console output"
check "$work/page.txt" "$work/route.txt" "doc/netsift.1" \
  "the example route file (cat -A)"
check "$src/README.md" "$src/examples/console.expected" "README.md" \
  "the example run's console output"
check "$src/README.md" "$work/route.txt" "README.md" \
  "the example route file (cat -A)"

exit $failed
