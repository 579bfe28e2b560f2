#!/usr/bin/env bash
# Prepares a bare X server (Xvfb without a window manager) for JUCE windows, then runs
# the command. Without a window manager the window-manager atoms do not exist, and
# JUCE 7.0.5 reads window properties under those missing atoms, which X answers with
# a fatal BadAtom error. Setting (then removing) a root window property of each name
# creates the atoms; the server must run with -noreset so they stay (see with-xvfb.sh).
set -euo pipefail
atoms=WM_PROTOCOLS,WM_TAKE_FOCUS,WM_DELETE_WINDOW,_NET_WM_PING,WM_CHANGE_STATE,WM_STATE
atoms+=,_NET_WM_WINDOW_TYPE,_NET_WM_STATE,_NET_WM_STATE_HIDDEN,_NET_WM_WINDOW_TYPE_NORMAL
atoms+=,_NET_WM_WINDOW_TYPE_COMBO,_NET_WM_STATE_SKIP_TASKBAR,_NET_WM_STATE_ABOVE,_NET_FRAME_EXTENTS
atoms+=,_MOTIF_WM_HINTS,_NET_WM_ALLOWED_ACTIONS,_NET_WM_STATE_FULLSCREEN,_NET_ACTIVE_WINDOW
for atom in ${atoms//,/ }; do
    xprop -root -f "$atom" 8s -set "$atom" x
    xprop -root -remove "$atom"
done
exec "$@"
