#!/usr/bin/env bash
# Measures what a program costs while nothing happens: its CPU time (utime + stime from
# /proc/PID/stat) over a quiet period, as a share of one core, and its wake-ups per
# second (the voluntary context switches of all its threads: each is a thread going
# back to sleep after it woke). Run on a display, e.g.
#   bash scripts/with-xvfb.sh bash scripts/idle-cost.sh build/src/app/korvane-config-tool
# or, for a command that opens no window (WINDOW=0), e.g.
#   WINDOW=0 bash scripts/idle-cost.sh build/src/app/korvane-config-tool 60 devices --watch
# Usage: idle-cost.sh <program> [seconds] [program options...]
set -euo pipefail
program=$1
seconds=${2:-60}
shift $(($# >= 2 ? 2 : 1))

"$program" "$@" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
if [ "${WINDOW:-1}" = 1 ]; then
    until xdotool search --onlyvisible --name "Korvane Config Tool" >/dev/null 2>&1; do sleep 0.1; done
fi
sleep 5 # past the start-up's own work (the first detection, the service's questions)

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
switches() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }

cpu0=$(ticks) wake0=$(switches) threads=$(ls /proc/"$pid"/task | wc -l)
sleep "$seconds"
cpu1=$(ticks) wake1=$(switches)

hz=$(getconf CLK_TCK)
awk -v c=$((cpu1 - cpu0)) -v w=$((wake1 - wake0)) -v s="$seconds" -v hz="$hz" -v t="$threads" 'BEGIN {
    printf "over %d s: %.3f %% of one core (%d ticks of 1/%d s), %.1f wake-ups per second over %d threads\n",
           s, 100 * c / hz / s, c, hz, w / s, t }'

# Which system calls the wake-ups return from, per thread, for a shorter while.
if command -v strace >/dev/null && [ "${STRACE:-1}" = 1 ]; then
    timeout 20 strace -f -c -e trace=poll,ppoll,epoll_wait,epoll_pwait,futex,select,pselect6,nanosleep,clock_nanosleep,rt_sigtimedwait \
        -p "$pid" 2>&1 | sed -n '1,30p' || true
fi
