// The test of a table cell value that looks like a proper name, which the
// table anonymizer uses to extend the kind of a column of names to the
// cells detection left alone.
#pragma once

#include <string_view>

// True for 1 to 40 characters beginning with a capital letter, made of
// letters joined by single spaces, apostrophes or hyphens, at most five
// words, and when a single word, not a common word.
bool looks_like_proper_name(std::string_view value);
