#include "platform/environment.h"

#include <cstdlib>

namespace morvantel::platform
{
    std::string expand_environment_strings(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        std::size_t at = 0;
        while (at < text.size())
        {
            std::size_t open = text.find('%', at);
            if (open == std::string_view::npos)
            {
                out.append(text.substr(at));
                break;
            }
            out.append(text.substr(at, open - at));
            std::size_t close = text.find('%', open + 1);
            if (close == std::string_view::npos)
            {
                out.append(text.substr(open));
                break;
            }
            std::string name(text.substr(open + 1, close - open - 1));
            const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
            if (value)
            {
                out.append(value);
                at = close + 1;
            }
            else
            {
                // The closing sign may open the next reference.
                out.append(text.substr(open, close - open));
                at = close;
            }
        }
        return out;
    }
}
