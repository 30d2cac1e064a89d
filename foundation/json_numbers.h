// Number text shared by the JSON reader and writer.
#pragma once

namespace morvantel
{
    // Text to double as the C library reads it in the classic locale.
    // from_chars rounds the same way; it refuses results beyond the double
    // range, which strtod gives as an infinity or a zero.
    double text_to_double(const char* first, const char* last);
}
