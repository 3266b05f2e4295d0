#!/bin/bash
# The bash completion of korvix2-cli, as bash-completion runs it: every command the tool's help lists
# is offered, and options, option values and arguments complete as their kind asks.
# Usage: tests/package/completion-test.sh KORVIX2_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dir1"
: >"$work/doc.txt"
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
eval "$("$cli" completion bash)"

# Completes the words after "korvix2-cli", the last one being the word under the cursor; prints the
# offers sorted, one per line.
offers() {
    COMP_WORDS=(korvix2-cli "$@")
    COMP_CWORD=$#
    COMP_LINE="korvix2-cli $*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _korvix2_cli korvix2-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

# The subcommands a help text lists.
listed() {
    "$cli" "$@" --help | awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }' | sort
}

failures=0
expect() { # WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  got:      %s\n' "$1" "$(echo $2)" "$(echo $3)"
        failures=$((failures + 1))
    fi
}

commands=$(listed)
[ -n "$commands" ] || { echo "FAIL the help lists no commands"; exit 1; }
expect "every command" "$commands" "$(offers '')"
for command in $commands; do
    expect "$command by its start" "$(printf '%s\n' "$command" "$(compgen -W "$commands" -- "${command:0:3}")" |
        sort -u)" "$(offers "${command:0:3}")"
    subcommands=$(listed "$command")
    [ -z "$subcommands" ] || expect "every subcommand of $command" "$subcommands" "$(offers "$command" '')"
done

# WORDS... | EXPECTED (offers joined by blanks)
while IFS='|' read -r words expected; do
    [ -n "$words" ] || continue
    words=${words//@/$work}
    expected=${expected//@/$work}
    # shellcheck disable=SC2086
    expect "korvix2-cli $words" "$(printf '%s\n' $expected | sort)" "$(eval offers $words)"
done <<'CASES'
servers a|add
--data-dir @ st|status
status 1.2.3.4:28960 --t|--timeout --trace
kick --reason ''|
kick --password-file @/d|@/dir1 @/doc.txt
--data-dir @/d|@/dir1
--data-dir=@/d|@/dir1
guids import @/d|@/dir1 @/doc.txt
release @/d|@/dir1
history graph --s|--since
--trace @/doc|@/doc.txt
status ''|
CASES

[ $failures -eq 0 ] || exit 1
echo "completion: all cases passed"
