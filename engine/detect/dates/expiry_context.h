// Whether the words before a short month and year ("05/27") announce the
// expiry or validity date of a card or document: "exp.", "expiry date",
// "caducidad", "valid thru", "gültig bis" and their like.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstddef>

// position: normally the first digit of the month.
bool expiry_context_before(const decoded_text& text, std::size_t position);
