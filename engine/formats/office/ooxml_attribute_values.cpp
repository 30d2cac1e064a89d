// The attribute values of Office parts that hold personal values: authors
// and initials, user names, dates of revisions and comments, picture titles,
// form-field and mail-merge texts, sheet names and references; and the test
// of drawing containers for embedded pictures, objects and media.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/markup/xml_escapes.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dlib
{
    namespace
    {
        enum class attribute_action
        {
            none,
            person,
            free_text,
            email_or_id,
            label_kind,
            date,
            sheet_name,
            sheet_reference,
        };

        template <std::size_t N>
        bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept
        {
            return std::find(names.begin(), names.end(), name) != names.end();
        }

        constexpr std::string_view modern_comments_namespace = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";

        // What the attribute of the element stands for; the first rule that
        // matches decides.
        attribute_action action_of(std::string_view attribute, std::string_view element, const std::string& ns,
                                   const std::string& family)
        {
            using enum attribute_action;
            const bool word = is_wordprocessingml_namespace(ns);
            if (attribute == "author")
                return person;
            if (attribute == "initials" && element != "rPr")
                return person;
            if (attribute == "date" && word)
                return date;
            if ((attribute == "dt" || attribute == "created") && element == "cm")
                return date;
            if (attribute == "dT" && element == "threadedComment")
                return date;
            if (attribute == "fullDate" && element == "date" && word)
                return date;
            if (attribute == "dateTime" && (element == "header" || element == "userInfo"))
                return date;
            if (attribute == "userName" && (element == "fileSharing" || element == "header"))
                return person;
            if (attribute == "name" && element == "userInfo")
                return person;
            if ((attribute == "displayText" || attribute == "value") && element == "listItem" && word)
                return free_text;
            static constexpr std::array<std::string_view, 7> word_values = {
                "default", "listEntry", "helpText", "statusText", "connectString", "query", "udl"};
            if (attribute == "val" && word && is_one_of(element, word_values))
                return free_text;
            if (attribute == "val" && (element == "filter" || element == "customFilter" || element == "sheetName"))
                return free_text;
            if (attribute == "n" && element == "item")
                return free_text;
            if (attribute == "name" && (element == "dataField" || element == "section" || element == "custShow"))
                return free_text;
            if (attribute == "name" && element == "sheet" && family == "workbook")
                return sheet_name;
            if (attribute == "location" && element == "hyperlink" && family == "sheet")
                return sheet_reference;
            if (attribute == "sheet" && element == "worksheetSource")
                return sheet_reference;
            if (attribute == "name" && element == "cmAuthor")
                return person;
            if (attribute == "name" && element == "author" && ns == modern_comments_namespace)
                return person;
            if (attribute == "displayName" && element == "person")
                return person;
            if (attribute == "userId" && (element == "person" || element == "author" || element == "presenceInfo"))
                return email_or_id;
            if ((attribute == "descr" || attribute == "title") && (element == "docPr" || element == "cNvPr"))
                return free_text;
            if (attribute == "instr" && element == "fldSimple")
                return free_text;
            if (attribute == "val" && (element == "docVar" || element == "tag"))
                return free_text;
            if ((attribute == "tooltip" || attribute == "display") && element == "hyperlink")
                return free_text;
            if (attribute == "connection" && element == "dbPr")
                return free_text;
            if (attribute == "v" && element == "s" && family == "attributes")
                return label_kind;
            return none;
        }

        std::string_view prefix_of(std::string_view name) noexcept
        {
            const std::size_t colon = name.find(':');
            return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        }
    }

    void ooxml_anonymizer::gather_attribute_values(ooxml_part& part, std::size_t index, const std::string& ns,
                                                   std::string_view local)
    {
        const xml_token& token = part.tokens[index];
        for (const xml_attribute& attribute : token.attributes) {
            if (attribute.name.starts_with("xmlns"))
                continue;
            switch (action_of(xml_local_name(attribute.name), local, ns, part.family)) {
            case attribute_action::none:
                break;
            case attribute_action::person:
                add_attribute_value_paragraph(part, attribute, KIND_PERSON);
                break;
            case attribute_action::free_text:
                add_attribute_value_paragraph(part, attribute, 0);
                break;
            case attribute_action::email_or_id: {
                const std::string_view raw = std::string_view(part.content)
                                                 .substr(attribute.value_begin, attribute.value_end - attribute.value_begin);
                add_attribute_value_paragraph(part, attribute,
                                              xml_unescape(raw).find('@') != std::string::npos ? KIND_EMAIL : KIND_ID);
                break;
            }
            case attribute_action::label_kind:
                add_attribute_value_paragraph(part, attribute, static_cast<std::int32_t>(cache_field_kind));
                break;
            case attribute_action::date:
                shift_date_attribute(part, attribute);
                break;
            case attribute_action::sheet_name:
                add_attribute_text_piece(part, attribute, 2);
                break;
            case attribute_action::sheet_reference:
                add_attribute_text_piece(part, attribute, 3);
                break;
            }
        }
    }

    bool holds_embedded_content(const ooxml_part& part, std::size_t first, std::size_t last)
    {
        static constexpr std::array<std::string_view, 13> embedded = {
            "blip",     "imagedata",  "OLEObject",    "chart",         "relIds", "binData",    "contentPart",
            "videoFile", "audioFile", "wavAudioFile", "quickTimeFile", "oleObj", "webVideoPr"};
        for (std::size_t i = first; i <= last && i < part.tokens.size(); ++i) {
            const xml_token& token = part.tokens[i];
            if (token.kind != xml_token_kind::start_tag && token.kind != xml_token_kind::empty_tag)
                continue;
            const std::string_view local = xml_local_name(token.name);
            if (is_one_of(local, embedded) || (local == "pic" && prefix_of(token.name) == "pic"))
                return true;
            if (local == "fill" || local == "shape" || local == "rect")
                for (const xml_attribute& attribute : token.attributes)
                    if (prefix_of(attribute.name) == "r" && xml_local_name(attribute.name) == "id")
                        return true;
        }
        return false;
    }
}
