#!/usr/bin/env bash
# The bash completion file: what a user gets on Tab at each place of a command line.
#   completion.sh COMPLETION_FILE
set -uo pipefail
file=$(realpath "${1:?completion file}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch kick.wav snare.flac notes.txt

source /usr/share/bash-completion/bash_completion
source "$file"

failures=0
# expect "LINE" "WORDS": the words offered after typing LINE (its last word is completed).
expect() {
    local line=$1 wanted=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    _korvane_config_tool
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    [ "$got" = "$wanted" ] || { echo "FAIL: '$line' offered '$got', not '$wanted'" >&2; failures=$((failures + 1)); }
}

expect "korvane-config-tool " "--help --version click devices factory-reset firmware settings"
expect "korvane-config-tool fi" "firmware"
expect "korvane-config-tool firmware " "check list update"
expect "korvane-config-tool firmware update --y" "--yes"
expect "korvane-config-tool settings set V" "Vo.3= Vo.4="
expect "korvane-config-tool settings set CL.3=" "same user"
expect "korvane-config-tool settings set Vo.4=r" "reduced"
expect "korvane-config-tool click upload kick.wav --slot " "U.1 U.2 U.3 U.4"
expect "korvane-config-tool click upload " "kick.wav snare.flac"
expect "korvane-config-tool click prepare kick.wav --o" "--output"
expect "korvane-config-tool devices --progress=j" "json"

[ "$failures" -eq 0 ] || exit 1
echo "bash completion: every place offered what it should"
