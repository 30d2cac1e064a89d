// Whether a number is a quantity rather than a year: a money or percent
// sign, or a unit or counted noun one blank after it ("2500 km", "1998
// Einwohner", "2020 €").
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstddef>

// position: the code point right after the number's last digit.
bool is_quantity_at(const decoded_text& text, std::size_t position);
