#include "service/core/picture_describer.h"

namespace morvantel
{
    std::string picture_describer::describe(std::string_view, std::string_view, std::string_view, std::string& reason)
    {
        reason = "no picture-description server is available";
        return {};
    }
}
