// Pictures of Word documents and slides: the image part an element shows,
// described once per package; the text that takes a Word picture's place in
// its run and the grey text box of the picture's size that takes a slide
// picture's place; and, when restoring, the recognition of those boxes.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/markup/html_tokenizer.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/interface/document_report.h"
#include "engine/interface/pictures.h"

#include <algorithm>
#include <cmath>

namespace dlib
{
    namespace
    {
        bool is_tag(const xml_token& token) noexcept
        {
            return token.kind == xml_token_kind::start_tag || token.kind == xml_token_kind::empty_tag;
        }

        bool is_space(char c) noexcept { return c == ' '; }

        // The decimal number of a raw value; 0 when it holds anything else
        // or is too long to be a size.
        std::int64_t decimal_of(std::string_view text) noexcept
        {
            // Fifteen digits reach at most 999,999,999,999,999, far below the limit of
            // std::int64_t, so the sum below cannot overflow and needs no check of its own.
            constexpr std::size_t max_digits = 15;
            if (text.empty() || text.size() > max_digits)
                return 0;
            std::int64_t value = 0;
            for (const char c : text) {
                // A sign, a space or a unit makes the whole value 0 rather than keeping the digits
                // before it: "12a" gives 0, not 12.
                if (c < '0' || c > '9')
                    return 0;
                value = value * 10 + (c - '0');
            }
            return value;
        }

        // The font size in points at which the description fits the box.
        int fitting_font_size(std::int64_t cx, std::int64_t cy, std::size_t characters)
        {
            // Sizes come in EMU, 12700 to the point. The 7.2 points are the two insets of 45720
            // EMU (3.6 points each) that slide_picture_text_box writes on opposite sides, so the
            // two places must change together.
            const double width = static_cast<double>(cx) / 12700.0 - 7.2;
            const double height = static_cast<double>(cy) / 12700.0 - 7.2;
            // Tries 14 points down to 7, taking a character as half the font size wide and a line
            // as 1.2 times the font size high. A box of 2540000 by 1270000 EMU leaves 192.8 by
            // 92.8 points. For 200 characters, 12 points needs 7 lines or 100.8 points and fails,
            // while 11 points needs 6 lines or 79.2 points and is taken.
            for (int s = 14; s >= 7; --s) {
                // The floor of one character per line keeps the division below meaningful when the
                // box is narrower than its insets and width is zero or negative.
                const double per_line = std::max(width / (s * 0.5), 1.0);
                const double lines = std::ceil(static_cast<double>(characters) / per_line);
                if (height >= lines * s * 1.2)
                    return s;
            }
            // Also the result for an unknown size: with cy 0 the height is -7.2, which no number
            // of lines can satisfy.
            return 6;
        }
    }

    // Matches the name with its prefix and returns the value undecoded, so an entity stays as it
    // was written. A missing attribute and an empty one both give an empty string.
    std::string attribute_raw_value(std::string_view content, const xml_token& token, std::string_view name)
    {
        for (const xml_attribute& attribute : token.attributes)
            if (attribute.name == name)
                return std::string(content.substr(attribute.value_begin, attribute.value_end - attribute.value_begin));
        return {};
    }

    // Returns a view into name, so the name must outlive the result. "a:blip" gives "a" and "blip"
    // gives an empty view.
    std::string_view xml_prefix(std::string_view name) noexcept
    {
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    }

    std::string ooxml_anonymizer::picture_part_of(const ooxml_part& part, std::size_t first, std::size_t last)
    {
        if (package == nullptr)
            return {};
        // Both bounds are inclusive, and the second test keeps a last index beyond the tokens from
        // being read.
        for (std::size_t k = first; k <= last && k < part.tokens.size(); ++k) {
            const xml_token& token = part.tokens[k];
            if (!is_tag(token))
                continue;
            const std::string_view local = xml_local_name(token.name);
            if (local != "blip" && local != "imagedata")
                continue;
            for (const xml_attribute& attribute : token.attributes) {
                const std::string_view attribute_local = xml_local_name(attribute.name);
                // A blip names its picture by an embed attribute under whatever prefix. For
                // imagedata the prefix must be exactly "r", because a plain id on that element is
                // not a relationship id.
                const bool candidate = local == "blip" ? attribute_local == "embed"
                                                       : attribute_local == "id" && xml_prefix(attribute.name) == "r";
                if (!candidate)
                    continue;
                const std::string_view id =
                    std::string_view(part.content).substr(attribute.value_begin, attribute.value_end - attribute.value_begin);
                std::vector<ooxml_relationship> relationships;
                try {
                    relationships = package->relationships_of(part.name);
                } catch (const std::exception&) {
                    // Relationships that cannot be read count as no picture, so one bad
                    // relationship part does not stop the caller here.
                    return {};
                }
                for (const ooxml_relationship& relationship : relationships) {
                    // An external relationship points outside the package, so there are no bytes
                    // to describe. The search goes on with the remaining relationships and tokens.
                    if (relationship.external || relationship.id != id)
                        continue;
                    // The target is tried in two resolved spellings, in this order. The lookup key
                    // is in lower case, while the name handed back is the one stored with the
                    // part.
                    for (const std::string& name : {resolve_target(part.name, relationship.target),
                                                    resolve_target_raw(part.name, relationship.target)}) {
                        const auto found = package->parts().find(lower_ascii(name));
                        if (found != package->parts().end())
                            return found->second.name;
                    }
                }
            }
        }
        return {};
    }

    // Finds the part with picture_part_of and asks picture_function at most once for each part
    // name that gets an answer. An empty result means that there is no picture part or no
    // description for it.
    std::string ooxml_anonymizer::describe_picture_element(const ooxml_part& part, std::size_t first, std::size_t last)
    {
        const std::string name = picture_part_of(part, first, last);
        if (name.empty())
            return {};
        const auto known = described_pictures.find(name);
        if (known != described_pictures.end())
            return known->second;
        document_image image;
        image.bytes = package->part(name);
        // The kind read from the bytes goes first, and the content type declared in the package is
        // used only when the bytes are not recognised.
        image.media_type = morvantel::picture_kind(image.bytes);
        if (image.media_type.empty())
            image.media_type = package->content_type_of(name);
        image.name = name;
        std::string description;
        if (image.media_type.starts_with("image/"))
            description = picture_function(image);
        // Empty descriptions are stored too, so a part that is no image or yields no text is not
        // examined again for the next element that shows it.
        described_pictures[name] = description;
        return description;
    }

    // Builds a text element for the run around the token at index, taking the prefix from that run
    // so that the new element lands in the same namespace: inside "w:r" it writes "w:t". Returns
    // an empty string when index is not inside a run.
    std::string word_picture_text(const ooxml_part& part, std::size_t index, std::string_view description)
    {
        // Walks back from the token before index. The test compares before it decrements, so the
        // unsigned counter ends after token 0 without wrapping.
        for (std::size_t k = index; k-- > 0;) {
            const xml_token& token = part.tokens[k];
            const std::string_view local = xml_local_name(token.name);
            if (token.kind == xml_token_kind::start_tag && local == "r") {
                const std::string_view prefix = xml_prefix(token.name);
                const std::string p = prefix.empty() ? std::string() : std::string(prefix) + ":";
                return "<" + p + "t xml:space=\"preserve\">" + xml_escape_text(description) + "</" + p + "t>";
            }
            // Meeting a paragraph start or the end of an earlier run first means that no run is
            // open at index, and a text element there would have no run to belong to.
            if ((token.kind == xml_token_kind::start_tag && local == "p") ||
                (token.kind == xml_token_kind::end_tag && local == "r"))
                return {};
        }
        return {};
    }

    // Collects prefix, id, name and transform in one walk, then writes a complete text shape
    // around them. The vector ends must run parallel to part.tokens and give for each start the
    // index of its closing token, negative if there is none. Without a transform or an id the
    // result is empty, as the shape could not be placed or identified.
    std::string slide_picture_text_box(const ooxml_part& part, std::size_t first, std::size_t last,
                                       const std::vector<std::int64_t>& ends, std::string_view description)
    {
        std::string pic_prefix, id, name, transform, transform_prefix;
        bool have_transform = false;
        std::int64_t cx = 0, cy = 0;
        for (std::size_t k = first; k <= last && k < part.tokens.size(); ++k) {
            const xml_token& token = part.tokens[k];
            if (!is_tag(token))
                continue;
            const std::string_view local = xml_local_name(token.name);
            if (local == "pic" && pic_prefix.empty() && !xml_prefix(token.name).empty())
                pic_prefix = std::string(xml_prefix(token.name));
            // The first cNvPr with a non-empty id wins, and the name is taken from that same
            // element so that the two belong together.
            if (local == "cNvPr" && id.empty()) {
                id = attribute_raw_value(part.content, token, "id");
                if (!id.empty())
                    name = attribute_raw_value(part.content, token, "name");
            }
            // The first xfrm is copied as written, so the box keeps everything the picture's
            // transform says. One without a known end is passed over, because its text could not
            // be cut out.
            if (local == "xfrm" && !have_transform && ends[k] >= 0) {
                have_transform = true;
                transform_prefix = std::string(xml_prefix(token.name));
                const std::uint64_t end = part.tokens[static_cast<std::size_t>(ends[k])].end;
                transform = part.content.substr(token.begin, end - token.begin);
            } else if (local == "ext" && have_transform && cx == 0) {
                cx = decimal_of(attribute_raw_value(part.content, token, "cx"));
                cy = decimal_of(attribute_raw_value(part.content, token, "cy"));
            }
        }
        if (!have_transform || id.empty())
            return {};
        const std::string P = pic_prefix.empty() ? std::string() : pic_prefix + ":";
        const std::string A = transform_prefix.empty() ? std::string() : transform_prefix + ":";
        std::size_t characters = 0;
        // Counts code points by leaving out UTF-8 continuation bytes, those of the form 10xxxxxx,
        // so a two-byte letter counts as one character.
        for (const char c : description)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++characters;
        // The sz attribute is in hundredths of a point: a fitting size of 11 becomes "1100".
        const std::string size = std::to_string(fitting_font_size(cx, cy, characters) * 100);
        std::string out;
        // The id and name are raw values and go in unescaped, because escaping them again would
        // turn "&amp;" into "&amp;amp;". The attribute txBox="1" and the fill E6E6E6 are the marks
        // that is_picture_text_box looks for, so a change here must be made there as well.
        out += "<" + P + "sp><" + P + "nvSpPr><" + P + "cNvPr id=\"" + id + "\" name=\"" + name + "\"/><" + P +
               "cNvSpPr txBox=\"1\"/><" + P + "nvPr/></" + P + "nvSpPr><" + P + "spPr>" + transform;
        out += "<" + A + "prstGeom prst=\"rect\"><" + A + "avLst/></" + A + "prstGeom><" + A + "solidFill><" + A +
               "srgbClr val=\"E6E6E6\"/></" + A + "solidFill></" + P + "spPr><" + P + "txBody><" + A +
               "bodyPr wrap=\"square\" lIns=\"45720\" tIns=\"45720\" rIns=\"45720\" bIns=\"45720\" anchor=\"ctr\"/><" +
               A + "lstStyle/><" + A + "p><" + A + "pPr algn=\"ctr\"/><" + A + "r><" + A + "rPr lang=\"en-US\" sz=\"" +
               size + "\" dirty=\"0\"><" + A + "solidFill><" + A + "srgbClr val=\"404040\"/></" + A + "solidFill></" +
               A + "rPr><" + A + "t>" + xml_escape_text(description) + "</" + A + "t></" + A + "r></" + A + "p></" +
               P + "txBody></" + P + "sp>";
        return out;
    }

    // The two marks alone could belong to a box the user drew, so the visible text must also
    // consist of one single placeholder. Text is gathered over all the text elements in the range
    // first, which lets a placeholder split between runs still be found.
    bool ooxml_anonymizer::is_picture_text_box(const ooxml_part& part, std::size_t first, std::size_t last)
    {
        bool text_box = false, grey = false, in_text = false;
        std::string text;
        for (std::size_t k = first; k <= last && k < part.tokens.size(); ++k) {
            const xml_token& token = part.tokens[k];
            const std::string_view local = xml_local_name(token.name);
            if (is_tag(token)) {
                if (local == "cNvSpPr" && attribute_raw_value(part.content, token, "txBox") == "1")
                    text_box = true;
                if (local == "srgbClr" && attribute_raw_value(part.content, token, "val") == "E6E6E6")
                    grey = true;
                if (token.kind == xml_token_kind::start_tag && local == "t")
                    in_text = true;
            } else if (token.kind == xml_token_kind::end_tag && local == "t") {
                in_text = false;
            } else if (token.kind == xml_token_kind::text && in_text) {
                text += xml_unescape(std::string_view(part.content).substr(token.begin, token.end - token.begin));
            }
        }
        // An unset placeholder_finder must be caught here, since calling an empty std::function
        // throws.
        if (!text_box || !grey || text.empty() || !placeholder_finder)
            return false;
        // The finder needs a report to write to. A scratch one keeps this probe out of the real
        // counts.
        document_report scratch;
        const auto ranges = placeholder_finder(text, scratch);
        if (ranges.size() != 1)
            return false;
        std::size_t first_visible = 0, last_visible = text.size();
        while (first_visible < text.size() && is_space(text[first_visible]))
            ++first_visible;
        while (last_visible > first_visible && is_space(text[last_visible - 1]))
            --last_visible;
        // Only outer spaces may lie outside the placeholder. In " AB " the visible part is 1 to 3,
        // so a range of 1 to 3 passes. In "See AB" the range 4 to 6 starts after 0, and the box is
        // left as the user's own.
        return ranges[0].first <= first_visible && ranges[0].second >= last_visible;
    }
}
