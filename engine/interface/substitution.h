// One substitute the engine wrote in place of a value, with the tag that
// restores it.
#pragma once

#include <string>

namespace morvantel
{
    struct substitution
    {
        std::string substitute;  // as written in the output
        std::string tag;         // restoring it gives the value back
        // True when the value stood in the content of the document, false
        // when it stood in a file, entry or folder name.
        bool text = false;
    };
}
