#!/usr/bin/env bash
# The shell completions against the program: every long option qx-alpha --help lists is
# offered by the bash completion and named in the zsh and fish ones, each offers the edge modes
# the program takes, and bash completes option values, folders and image files as a user at a
# prompt would get them.
#   completions-test.sh QX_ALPHA COMPLETIONS_DIR
set -uo pipefail
program=$1
dir=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

source /usr/share/bash-completion/bash_completion || { echo "bash-completion is missing" >&2; exit 1; }
source "$dir/qx-alpha.bash" || { echo "cannot load $dir/qx-alpha.bash" >&2; exit 1; }

# Completes the words as typed (the last one is the word under the cursor) and prints the
# offers, one per line, sorted.
complete_words() {
    COMP_WORDS=(qx-alpha "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _qx_alpha qx-alpha "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

options=$("$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
[ -n "$options" ] || fail "no options in qx-alpha --help"
offered=$(complete_words --)
for option in $options; do
    grep -qx -- "$option" <<<"$offered" || fail "bash does not offer $option"
    grep -q -- "$option" "$dir/_qx-alpha" || fail "zsh does not know $option"
    grep -q -- "-l ${option#--}\b" "$dir/qx-alpha.fish" || fail "fish does not know $option"
done
for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$offered"); do
    grep -qx -- "$option" <<<"$options" || fail "bash offers $option, which --help does not list"
done

expect() {
    local what=$1 want=$2
    shift 2
    local got
    got=$(complete_words "$@" | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "$what: got '$got', want '$want'"
}
expect "edge modes" "best mip ring " --edges ''
expect "levels after =" "0 1 2 3 4 5 6 7 8 9 keep " --level=''
expect "a level begun" "keep " -l k
expect "--fill" "none " --fill n
expect "--fill auto" "auto " --fill a
expect "--strip" "all safe " --strip ''

# Every completion offers exactly the edge modes the program takes, as it lists them when
# --edges gets none of them: the modes' table is their one source.
modes=$("$program" --edges '' . 2>&1 | sed -nE "s/.*--edges wants (.*), not ''.*/\1/p" |
    sed 's/ or /, /; s/,//g')
[ -n "$modes" ] || fail "qx-alpha names no edge modes"
sorted_words() { tr ' ' '\n' | grep -v '^$' | sort | tr '\n' ' '; }
want=$(sorted_words <<<"$modes")
expect "the program's edge modes" "$want" --edges ''
got=$(sed -nE "s/.*'--edges=\[[^]]*\]:[^:]*:\(([^)]*)\)'.*/\1/p" "$dir/_qx-alpha" | sorted_words)
[ "$got" = "$want" ] || fail "zsh offers the edge modes '$got', the program takes '$want'"
got=$(sed -nE "s/.* -l edges .*-a '([^']*)'.*/\1/p" "$dir/qx-alpha.fish" | sorted_words)
[ "$got" = "$want" ] || fail "fish offers the edge modes '$got', the program takes '$want'"

# The values --help spells out beside an option's value name (--strip safe|all, --level N|keep)
# are offered by every completion.
while read -r long value; do
    for word in $(tr '|' '\n' <<<"$value" | grep -E '^[a-z]+$'); do
        complete_words "$long" '' | grep -qx -- "$word" || fail "bash does not offer $word after $long"
        grep -qE -- "$long.*[( ]$word[ )]" "$dir/_qx-alpha" || fail "zsh does not offer $word after $long"
        grep -qE -- "-l ${long#--} .*-a '([^']* )?$word( [^']*)?'" "$dir/qx-alpha.fish" ||
            fail "fish does not offer $word after $long"
    done
done < <("$program" --help | sed -n '/^Options:$/,/^$/p' |
    sed -nE 's/^  (-[^ ,]+,)?(--[a-z0-9-]+) ([^ ]+) .*/\2 \3/p')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/art" "$work/out"
touch "$work/art/hero.png" "$work/art/LOGO.BMP" "$work/art/notes.txt"
cd "$work"
expect "images and folders" "art/LOGO.BMP art/hero.png " art/
expect "folders for --output-dir" "art out " -o ''
expect "any file for --files-from" "art/LOGO.BMP art/hero.png art/notes.txt " --files-from art/

if [ "$failures" -ne 0 ]; then
    echo "$failures completion checks failed" >&2
    exit 1
fi
echo "completions: all checks passed"
