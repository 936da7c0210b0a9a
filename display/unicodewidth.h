#pragma once

// The columns a code point takes in a pane: 2 for wide East Asian characters
// and emoji, 0 for combining marks, format characters and conjoining Hangul
// vowels and finals (they join the character before them), 1 for every other
// code point. Control characters take 1: the panes draw them as pictures.
int unicodeColumns(char32_t codePoint);

// The Unicode version the table was made from.
const char *unicodeWidthVersion();
