// The namespaces in force during a walk over an XML token list: one frame
// per open element, each holding the prefixes it declared, and per prefix a
// stack of the namespace names bound to it, the innermost last.
#pragma once

#include "engine/formats/markup/xml_tokenizer.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The namespace name the prefix "xml" always has.
    inline constexpr std::string_view xml_reserved_namespace = "http://www.w3.org/XML/1998/namespace";

    class xml_namespace_scope
    {
    public:
        // Opens a frame for a start or empty tag of text, with the
        // declarations ("xmlns", "xmlns:p") among its attributes.
        void push(std::string_view text, const xml_token& token);

        // Closes the innermost frame, if any: for the matching end tag, and
        // right after an empty tag.
        void pop();

        // The namespace of a qualified element or attribute name, empty when
        // none. An unprefixed attribute is in no namespace.
        std::string namespace_of(std::string_view qualified_name, bool is_attribute) const;

    private:
        std::vector<std::vector<std::string>> frames_;
        std::map<std::string, std::vector<std::string>, std::less<>> bindings_;
    };
}
