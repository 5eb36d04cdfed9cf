#!/usr/bin/env bash
# The manual page cuts no word at the end of a line, at any width: no hyphenation, no break after
# the hyphen of a compound word, so that a command or an option shown on it can be copied whole.
# Options are written with \- (ASCII on every device), never with a bare hyphen.
# Usage: manpage_words.sh SOURCE_PAGE BUILT_PAGE
set -euo pipefail
source=$1
page=$2
echec() { echo "manual page: $*" >&2; exit 1; }

# A bare "-" or "--" that starts a word, outside comments: an option that would print with
# U+2010 hyphens.
if grep -nP '^(?!\.\\").*(^|[\s(\[{|])-{1,2}[A-Za-z]' "$source"; then
    echec "options above are written with a bare hyphen instead of \\-"
fi

for largeur in $(seq 40 1 160); do
    texte=$(LC_ALL=C.UTF-8 MANWIDTH=$largeur man -E UTF-8 -l "$page" 2>/dev/null)
    [ -n "$texte" ] || echec "man shows nothing at width $largeur"
    # A line that ends in a hyphen after a letter: a word cut in two (the NAME line ends in the
    # dash between the name and its summary, after a blank).
    if coupees=$(grep -nP '\p{L}[-‐]$' <<<"$texte"); then
        echec "words cut at width $largeur:"$'\n'"$coupees"
    fi
done
