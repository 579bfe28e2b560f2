#!/usr/bin/env bash
# Dependencies under src/ run one way, downwards: a folder includes only folders of a
# lower rank, never a sibling or one above it, and nothing but the window's own folders
# (ui, app) includes JUCE's GUI modules, so that every job and every command also runs
# without a window or a display.
#   base 0 < device 1 < settings, firmware, clicks 2 < jobs 3 < ui, cli 4 < app 5
# Prints each include that breaks this and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A rank=([base]=0 [device]=1 [settings]=2 [firmware]=2 [clicks]=2 [jobs]=3 [ui]=4 [cli]=4 [app]=5)
gui_rank=4

broken=0
while IFS= read -r file; do
    from=${file%%/*}
    [ -n "${rank[$from]:-}" ] || { echo "check-layers: src/$from/ has no rank" >&2; broken=1; continue; }

    while IFS=: read -r line text; do
        if [[ "$text" =~ \#include\ *\"([a-z]+)/ ]]; then
            to=${BASH_REMATCH[1]}
            [ "$to" = "$from" ] && continue
            if [ -z "${rank[$to]:-}" ] || [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
                echo "src/$file:$line: $from/ includes $to/:$text"
                broken=1
            fi
        elif [[ "$text" =~ \#include\ *\<(juce_gui_basics|juce_gui_extra|juce_audio_utils)/ ]] && { [ "${rank[$from]}" -lt "$gui_rank" ] || [ "$from" = cli ]; }; then
            echo "src/$file:$line: $from/ includes ${BASH_REMATCH[1]}, which needs a display:$text"
            broken=1
        fi
    done < <(grep -n '#include' "$file" || true)
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | grep / | sort)

[ "$broken" -eq 0 ] && echo "check-layers: every include under src/ runs downwards"
exit "$broken"
