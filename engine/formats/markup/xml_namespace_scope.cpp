/*
 * Resolves prefixes to namespace names while a caller walks a token list. Every push needs one
 * matching pop, so that the bindings a tag made end with its element. The token's offsets cut the
 * values out of text, so text must be the one the token was read from.
 */
#include "engine/formats/markup/xml_namespace_scope.h"

#include "engine/formats/markup/xml_escapes.h"

namespace dlib
{
    void xml_namespace_scope::push(std::string_view text, const xml_token& token)
    {
        std::vector<std::string> frame;
        for (const xml_attribute& attribute : token.attributes) {
            std::string prefix;
            if (attribute.name == "xmlns")
                prefix.clear();
            else if (attribute.name.starts_with("xmlns:"))
                prefix = attribute.name.substr(6);
            else
                continue;
            const std::string value =
                xml_unescape(text.substr(attribute.value_begin, attribute.value_end - attribute.value_begin));
            // Has to come before the move below, after which prefix can no longer serve as a key.
            bindings_[prefix].push_back(value);
            frame.push_back(std::move(prefix));
        }
        frames_.push_back(std::move(frame));
    }

    void xml_namespace_scope::pop()
    {
        if (frames_.empty())
            return;
        for (const std::string& prefix : frames_.back()) {
            const auto found = bindings_.find(prefix);
            if (found == bindings_.end())
                continue;
            found->second.pop_back();
            // The next outer binding is in force again; without one the key goes too, so lookups
            // find nothing.
            if (found->second.empty())
                bindings_.erase(found);
        }
        frames_.pop_back();
    }

    std::string xml_namespace_scope::namespace_of(std::string_view qualified_name, bool is_attribute) const
    {
        const std::size_t colon = qualified_name.find(':');
        // A default namespace applies to unprefixed elements only, so the binding under the empty
        // prefix must not be consulted here.
        if (colon == std::string_view::npos && is_attribute)
            return std::string();
        const std::string_view prefix =
            colon == std::string_view::npos ? std::string_view() : qualified_name.substr(0, colon);
        if (prefix == "xml")
            return std::string(xml_reserved_namespace);
        const auto found = bindings_.find(prefix);
        if (found == bindings_.end() || found->second.empty())
            return std::string();
        return found->second.back();
    }
}
