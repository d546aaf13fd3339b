#!/bin/sh
# netsift-weekly.sh: rebuild the route file after the weekly nodelist update
# and reload the mail processor only when netsift succeeded.
#
# It is installed beside netsift: /usr/bin/netsift-weekly.sh from the Debian
# package, /usr/local/bin/netsift-weekly.sh from a plain "cmake --install"
# (bin/ under the prefix you chose). "man netsift-weekly.sh" describes it.
#
# Run it right after the job that unpacks the new nodelist, for example from
# cron on the day the list comes out (check the times against your own
# nodelist job), with the package's path:
#
#   # m  h  dom mon dow  command
#     30 5  *   *   5    /usr/bin/netsift-weekly.sh
#
# or call it at the end of the script that unpacks the nodelist.
#
# Each setting below may also be given in the environment, for example in
# the crontab line (RELOAD_COMMAND='...' /usr/bin/netsift-weekly.sh); do that
# rather than edit the installed script, which an upgrade replaces. To try it
# on a copy of the installed examples folder, without a mail processor:
#
#   cp -r /usr/share/doc/netsift/examples /tmp/ex
#   FTN_DIR=/tmp/ex netsift-weekly.sh
#
# The configuration's "output" line names the route file. Point your mail
# processor's configuration at that file (with its include statement), so
# that a reload picks up the new routes. netsift replaces the route file in
# one step, so the mail processor never reads half a file, and a failed run
# leaves the old file in place.
#
# Old lists may stay in the nodelist folder: a wildcard name such as
# NODELIST.* takes the newest list (by the time of its last change), and the
# weekly ZIP archive (NODELIST.Z99) may lie there as it comes, unpacked or
# not. Set ARCHIVE_OLD_LISTS=yes below to move older lists aside all the
# same, to keep the folder tidy.
#
# Weekly difference files: with a "nodediff" line in the configuration,
#
#   nodelist,nodelist,NODELIST.*
#   nodediff,nodelist,NODEDIFF.*
#
# the job that fetches the week's files only has to put the difference file
# (NODEDIFF.ddd, or the archive NODEDIFF.Zdd) into the nodelist folder, and
# this script does the rest: the check applies the difference in memory and
# checks the routes against the new list, the run applies it again, writes
# the new list (NODELIST.ddd, beside the old one, which stays) and the route
# file from it. Missed weeks chain, when their difference files are all
# there. A damaged or truncated difference file stops the check with error
# 72 and nothing is written: fetch it again. The log names each difference
# applied and the list written. Old lists and applied difference files are
# not removed; ARCHIVE_OLD_LISTS=yes moves the older lists aside.
#
# The script first runs "netsift --check", which reads everything and writes
# nothing. When the check finds an invalid configuration line or a route that
# matched no line of the nodelist (exit status 2), the route file is left as
# it is and nothing is reloaded, unless ON_CHECK_FINDINGS=go-on below.
#
# Exit status: 0 when the routes were rebuilt (and the reload, if set, worked);
# 2 when the check found something and the script stopped; otherwise
# netsift's own status (1: no nodelist found, other: its error number) or the
# reload command's status.

set -u

# --- Settings: set them in the environment, or edit them in a copy ---------

# The folder in which netsift runs. Relative names in the configuration
# (nodelist folder, route file) are taken from here.
FTN_DIR=${FTN_DIR:-/var/spool/ftn}

# The configuration file, relative to FTN_DIR or absolute.
CONFIG=${CONFIG:-netsift.nsc}

# Where the console output of the last run goes (relative to FTN_DIR or
# absolute).
LOG=${LOG:-netsift.log}

# The netsift program.
NETSIFT=${NETSIFT:-netsift}

# The folder and base name of the weekly lists, for the check below
# (relative to FTN_DIR or absolute).
NODELIST_DIR=${NODELIST_DIR:-nodelist}
NODELIST_BASE=${NODELIST_BASE:-NODELIST}

# yes: before the run, move every numbered list but the newest (by time of
# last change) into NODELIST_DIR/old, to keep the folder tidy (netsift takes
# the newest list by itself).
ARCHIVE_OLD_LISTS=${ARCHIVE_OLD_LISTS:-no}

# stop: when the check finds an invalid line or a route that matched nothing,
# keep the old route file and stop. go-on: write the route file all the same
# (a route to a net that has just left the nodelist, say), after saying so.
ON_CHECK_FINDINGS=${ON_CHECK_FINDINGS:-stop}

# >>> YOUR RELOAD COMMAND GOES HERE <<<
# The command that makes your mail processor read its configuration again,
# for example a signal to its daemon or its own reload command. It runs only
# after netsift has ended with exit status 0. Left empty, the script rebuilds
# the route file and reminds you that nothing was reloaded.
RELOAD_COMMAND=${RELOAD_COMMAND:-}

# --- End of settings --------------------------------------------------------

say() {
  printf '%s\n' "netsift-weekly.sh: $*" >&2
}

# The numbered lists of the folder (names ending in three digits), newest
# first. The names are plain 8.3 names, so ls and grep handle them safely.
# shellcheck disable=SC2010
numbered_lists() {
  ls -t -- "$NODELIST_DIR" 2>/dev/null |
    grep -i "^$NODELIST_BASE\.[0-9][0-9][0-9]\$"
}

cd "$FTN_DIR" || {
  say "cannot change to $FTN_DIR"
  exit 2
}

if [ "$ARCHIVE_OLD_LISTS" = yes ]; then
  newest=$(numbered_lists | head -n 1)
  if [ -n "$newest" ]; then
    numbered_lists | tail -n +2 | while read -r old; do
      mkdir -p -- "$NODELIST_DIR/old" &&
        mv -f -- "$NODELIST_DIR/$old" "$NODELIST_DIR/old/" &&
        say "moved the older list $old to $NODELIST_DIR/old"
    done
  fi
fi

# run_netsift ARGS: runs netsift with its console text in the log; the
# diagnostics (error line, invalid configuration lines and their detail,
# notes, skipped nodes, the check's summary) go to the log and to standard
# error, which cron mails to you; a check that passed is not mailed. Its
# status is netsift's.
run_netsift() {
  "$NETSIFT" "$@" >>"$LOG" 2>"$LOG.err"
  run_status=$?
  if [ -s "$LOG.err" ]; then
    printf '\n--- diagnostics ---\n' >>"$LOG"
    cat -- "$LOG.err" >>"$LOG"
    if [ "$1" != --check ] || [ "$run_status" -ne 0 ]; then
      cat -- "$LOG.err" >&2
    fi
  fi
  rm -f -- "$LOG.err"
  return "$run_status"
}

: >"$LOG"

# The check reads the configuration and the nodelist as the run does and
# leaves the route file alone.
run_netsift --check "$CONFIG"
status=$?
case $status in
  0)
    ;;
  2)
    if [ "$ON_CHECK_FINDINGS" = go-on ]; then
      say "the check found invalid lines or routes that matched nothing" \
          "(see above); going on because ON_CHECK_FINDINGS=go-on"
    else
      say "the check found invalid lines or routes that matched nothing" \
          "(see above); the route file is unchanged, nothing reloaded"
      exit 2
    fi
    ;;
  1)
    say "no nodelist found; the route file is unchanged, nothing reloaded"
    exit 1
    ;;
  72)
    say "the check stopped with error 72: a damaged nodelist or difference" \
        "file (fetch it again); the route file is unchanged, nothing" \
        "reloaded (see $FTN_DIR/$LOG)"
    exit 72
    ;;
  *)
    say "the check stopped with error $status; the route file is unchanged," \
        "nothing reloaded (see $FTN_DIR/$LOG)"
    exit "$status"
    ;;
esac

printf '\n--- the run ---\n' >>"$LOG"
run_netsift "$CONFIG"
status=$?

case $status in
  0)
    ;;
  2)
    # Only after the check's findings with ON_CHECK_FINDINGS=go-on: the
    # route file was written from a configuration that lost lines, or from
    # a list whose CRC did not match under crc,note.
    say "netsift wrote the route file, but the configuration lost lines or" \
        "the list failed its CRC (see above); going on because" \
        "ON_CHECK_FINDINGS=go-on"
    ;;
  1)
    say "no nodelist found; the route file is unchanged, nothing reloaded"
    exit 1
    ;;
  *)
    say "netsift stopped with error $status; the route file is unchanged," \
        "nothing reloaded (see $FTN_DIR/$LOG)"
    exit "$status"
    ;;
esac

if [ -z "$RELOAD_COMMAND" ]; then
  say "route file rebuilt; no RELOAD_COMMAND is set, so the mail processor" \
      "was not reloaded"
  exit 0
fi

sh -c "$RELOAD_COMMAND"
status=$?
if [ "$status" -ne 0 ]; then
  say "the reload command failed with status $status: $RELOAD_COMMAND"
fi
exit "$status"
