#!/usr/bin/env bash
# The manual page and the README against the program, whose option table is the one source of
# the options: the manual page's OPTIONS section has an entry for exactly the options
# qx-alpha --help lists, with the same names and value names, and its --edges entry names every
# edge mode the program takes; the README names every option.
#   manual-test.sh QX_ALPHA MANUAL_PAGE README
set -uo pipefail
program=$1
manual=$2
readme=$3
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# "-t,--threshold N", one option a line, from the Options list of --help.
help_options=$("$program" --help | sed -n '/^Options:$/,/^$/p' |
    sed -nE 's/^  (-[^ ]+( [^ ]+)?)( {2,}.*)?$/\1/p' | sort)
[ -n "$help_options" ] || fail "no options in qx-alpha --help"

# The same from the line after each .TP of the OPTIONS section: ".BR \-t ", " \-\-threshold
# " \fIN\fR"" gives "-t,--threshold N".
section=$(sed -n '/^\.SH OPTIONS$/,/^\.SH /p' "$manual")
manual_options=$(awk 'tp { print; tp = 0 } /^\.TP$/ { tp = 1 }' <<<"$section" |
    sed -E 's/^\.B[IR]? //; s/\\-/-/g; s/\\f[BIRP]//g; s/"//g; s/ +/ /g; s/ , /,/g; s/ $//' | sort)
[ -n "$manual_options" ] || fail "no options in the OPTIONS section of $manual"

while read -r option; do
    grep -qxF -- "$option" <<<"$manual_options" || fail "the manual page has no entry '$option'"
done <<<"$help_options"
while read -r option; do
    grep -qxF -- "$option" <<<"$help_options" ||
        fail "the manual page's entry '$option' is not an option qx-alpha --help lists"
done <<<"$manual_options"

# The edge modes, as the program lists them when --edges gets none of them.
modes=$("$program" --edges '' . 2>&1 | sed -nE "s/.*--edges wants (.*), not ''.*/\1/p" |
    sed 's/ or /, /; s/,//g')
[ -n "$modes" ] || fail "qx-alpha names no edge modes"
edges_entry=$(awk '/^\.BI \\-\\-edges / { on = 1; next } on && /^\.TP$/ { exit } on' <<<"$section")
for mode in $modes; do
    grep -qE "^\.BR? $mode( |$)" <<<"$edges_entry" || fail "the manual's --edges says nothing of $mode"
done

# The README is a summary, not a second help text, but it names every option in some form.
while read -r option; do
    names=${option%% *}
    found=false
    for name in ${names//,/ }; do
        grep -qE -- "(^|[^a-zA-Z0-9-])$name([^a-zA-Z0-9-]|$)" "$readme" && found=true
    done
    $found || fail "the README does not name $names"
done <<<"$help_options"

if [ "$failures" -ne 0 ]; then
    echo "$failures manual checks failed" >&2
    exit 1
fi
echo "manual: all checks passed"
