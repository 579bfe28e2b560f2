#!/usr/bin/env bash
# The command line as a script meets it: the simulator edition's commands run as
# processes with no display, chained on one virtual device through its state file, each
# checked by its exit code, its output and the device it leaves behind; Ctrl-C during an
# update, then a rerun that finishes it; and the tool proper, on this machine without a
# metronome, saying so with exit code 3.
#   sim-commands.sh SIM_BINARY TOOL_BINARY
set -uo pipefail
sim=$(realpath "${1:?simulator binary}")
tool=$(realpath "${2:?tool binary}")
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run EXPECTED_CODE ARGS...: runs one command; its output is left in $out and $err.
run() {
    local expected=$1 code=0
    shift
    "$@" >out.txt 2>err.txt </dev/null || code=$?
    out=$(cat out.txt) err=$(cat err.txt)
    [ "$code" -eq "$expected" ] || fail "'${*:2}' ended with $code, not $expected; stdout: $out; stderr: $err"
}
expect_out() { [ "$out" = "$1" ] || fail "stdout was '$out', not '$1'"; }
expect_err_has() { grep -qF -- "$1" <<<"$err" || fail "stderr has no '$1': $err"; }
json() { python3 -c "import json,sys; d=json.load(open('out.txt')); print($1)" 2>/dev/null; }
sim() { run "$1" "$sim" --device-state=device.json "${@:2}"; }

sox -n -r 44100 -c 1 click.wav synth 0.05 sine 1000 || { echo "sox could not make click.wav" >&2; exit 1; }

# --- Help and usage errors --------------------------------------------------------------
run 0 "$sim" --help
grep -q "^Usage: korvane-config-tool \[COMMAND\]" out.txt || fail "--help printed no usage line: $out"
run 0 "$sim" click --help
grep -q "^Usage: korvane-config-tool click upload FILE --slot" out.txt || fail "click --help: $out"
run 1 "$sim"
expect_err_has "no display to open the window on (DISPLAY is not set)."
run 2 "$sim" frobnicate
expect_out ""
expect_err_has "unknown command 'frobnicate'"
expect_err_has "Try 'korvane-config-tool --help' for more information."

# --- One virtual device through a chain of commands --------------------------------------
sim 0 devices
expect_out "Cadenzor connected. Firmware version 5.2"

sim 0 settings set CL.3=user Vo.3=5
sim 0 settings show --json
[ "$(json 'd["settings"]["CL.3"]["value"], d["settings"]["Vo.3"]["value"], d["ok"]')" = "user 5 True" ] ||
    fail "settings show --json after set: $out"

sim 0 click prepare click.wav -o prepared.wav
python3 - <<'PY' || fail "prepared.wav is not 4096 mono 16-bit samples at 31915 Hz"
import wave, sys
w = wave.open("prepared.wav")
sys.exit(not (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()) == (1, 2, 31915, 4096))
PY

sim 1 click prepare click.wav -o no-such-folder/prepared.wav
expect_err_has "Could not write $work/no-such-folder/prepared.wav"

cp device.json before-bad-slot.json
sim 2 click upload click.wav --slot U.5
expect_err_has "no slot 'U.5': use U.1, U.2, U.3 or U.4"
cmp -s device.json before-bad-slot.json || fail "a refused upload changed the device"

sim 0 click upload click.wav --slot U.3 --progress=none
python3 - <<'PY' || fail "slot U.3 does not hold the click"
import json, re, sys
flash = json.load(open("device.json"))["flash"]
sys.exit(sorted(p["page"] for p in flash) != list(range(112, 120))
         or all(re.fullmatch(r"[fF]*", p["words"]) for p in flash))
PY

sim 0 firmware check
expect_out "The current firmware of your Cadenzor is FW 5.2

New firmware available: FW 5.3"

cp device.json before-update.json
sim 2 firmware update
expect_err_has "Nothing was done: there is no terminal to ask for confirmation. Add --yes to confirm."
cmp -s device.json before-update.json || fail "an unconfirmed update changed the device"

sim 0 firmware update --yes --progress=json
expect_out "Your Cadenzor has been successfully updated to FW 5.3."
python3 -c "
import json, sys
lines = [json.loads(l) for l in open('err.txt') if l.strip()]
sys.exit(not lines or lines[-1]['progress'] != 100)" || fail "--progress=json did not end at 100 percent: $err"
sim 0 devices --json
[ "$(json 'd["devices"][0]["firmware"], d["devices"][0]["mode"]')" = "5.3 normal" ] || fail "devices --json: $out"

sim 0 factory-reset --yes --progress=none
sim 0 settings show --json
[ "$(json 'd["settings"]["CL.3"]["value"], d["settings"]["Vo.3"]["value"]')" = "same reduced" ] ||
    fail "settings after factory-reset: $out"

# --- Ctrl-C during an update, then a rerun ------------------------------------------------
rm -f device.json
"$sim" --device-state=device.json firmware update --yes --progress=lines >out.txt 2>err.txt </dev/null &
pid=$!
for _ in $(seq 100); do grep -q "%" err.txt && break; sleep 0.05; done
kill -INT "$pid"
code=0
wait "$pid" || code=$?
err=$(cat err.txt)
[ "$code" -eq 130 ] || fail "Ctrl-C during an update ended with $code, not 130: $err"
expect_err_has "Interrupted. The job stopped after the exchange in flight. The device now: Cadenzor connected."
sim 0 firmware update --yes --progress=none
expect_out "Your Cadenzor has been successfully updated to FW 5.3."

# --- No usable device ----------------------------------------------------------------------
run 3 "$sim" --devices=2 settings show
expect_err_has "Multiple Korvane devices are connected, please connect one device only and refresh."
run 3 "$sim" --devices=0 devices --json
[ "$(json 'd["ok"], d["exitCode"], d["error"]')" = "False 3 No device connected." ] || fail "devices --json without one: $out"
run 3 "$tool" devices
expect_out ""
expect_err_has "No device connected."

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "command line: every simulator command and the tool's devices behaved as expected"
