// The custom properties "dlib.privacy..." that tell a later restore what a
// protection did to the package. Neither read nor written in this build, so
// a restore never moves dates back (and no protection moves them).
#include "engine/formats/office/ooxml_anonymizer.h"

namespace dlib
{
    std::map<std::string, std::string> read_privacy_properties(const ooxml_package&)
    {
        return {};
    }

    void ooxml_anonymizer::write_privacy_properties(const std::map<std::string, std::string>&) {}

    void ooxml_anonymizer::remove_privacy_properties() {}
}
