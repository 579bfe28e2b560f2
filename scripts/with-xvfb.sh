#!/usr/bin/env bash
# Runs a command on a fresh virtual display (Xvfb) prepared for JUCE windows.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash "$here/x-session.sh" "$@"
