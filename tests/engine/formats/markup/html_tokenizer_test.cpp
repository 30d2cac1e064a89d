// The HTML reading: the markup kind test, the tolerant tokenizer and the
// decoding of references with its offset map.
#include "engine/formats/markup/html_tokenizer.h"

#include "engine/formats/markup/html_entities.h"
#include "tests/engine/formats/markup/token_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Runs expect_cover on the tokens before describing them, so each table row gets that check
    // besides its own comparison.
    std::string describe(std::string_view text, const std::vector<dlib::xml_token>& tokens)
    {
        markup_testing::expect_cover(text, tokens);
        return markup_testing::describe(text, tokens);
    }
}

TEST(is_html_markup, looks_at_the_head_of_the_document)
{
    EXPECT_TRUE(dlib::is_html_markup("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    EXPECT_TRUE(dlib::is_html_markup("<!DOCTYPE HTML><p>x"));
    EXPECT_TRUE(dlib::is_html_markup("<HTML>"));
    EXPECT_TRUE(dlib::is_html_markup("<root xmlns=\"http://www.w3.org/1999/xhtml\"/>"));
    EXPECT_FALSE(dlib::is_html_markup("<root><item/></root>"));
    // The blanks put "<svg" at byte 4102, beyond the part of the text that is_html_markup looks
    // at.
    EXPECT_FALSE(dlib::is_html_markup("<root>" + std::string(4096, ' ') + "<svg/></root>"));
    EXPECT_EQ(dlib::lower_ascii("AbC\xc3\x89"), "abc\xc3\x89");
}

TEST(html_tokenize, reads_what_browsers_read)
{
    // Ranges are half-open byte offsets. Script content is text up to its own end tag, so the
    // "</div>" in the string stays inside text[8,28). Constructs left open run to the end of the
    // input, and an unquoted value takes in a slash: "data-x=1/" gives "1/".
    const struct
    {
        std::string input;
        std::string tokens;
    } rows[] = {
        {"a < b and a <= c", "text[0,16);"},
        {"<img src=x.png alt>", "empty[0,19)img src=x.png alt=;"},
        {"<br><BR/>", "empty[0,4)br;empty[4,9)BR;"},
        {"<script>if (a<b) x='</div>';</SCRIPT>", "start[0,8)script;text[8,28);end[28,37)SCRIPT;"},
        {"<style></style>", "start[0,7)style;end[7,15)style;"},
        {"</p class=x>", "end[0,12)p;"},
        {"<a href='x", "start[0,10)a href=x;"},
        {"<a b=\"1\" c", "start[0,10)a b=1 c=;"},
        {"<p a=", "start[0,5)p a=;"},
        {"<!-- open", "comment[0,9);"},
        {"<!--> x -->y", "comment[0,11);text[11,12);"},
        {"<![CDATA[x", "cdata[0,10);"},
        {"<!DOCTYPE html><?php x ?>", "decl[0,15);pi[15,25);"},
        {"x</ y<1", "text[0,7);"},
        {"<a/b>", "start[0,5)a b=;"},
        {"<p data-x=1/>", "start[0,13)p data-x=1/;"},
        {"<", "text[0,1);"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(describe(row.input, dlib::html_tokenize(row.input)), row.tokens) << row.input;

    // The inner range starts after the nine bytes of "<![CDATA[" and, with no "]]>" to stop it,
    // ends with the input at 12.
    const auto cut = dlib::html_tokenize("<![CDATA[abc");
    EXPECT_EQ(cut[0].inner_begin, 9u);
    EXPECT_EQ(cut[0].inner_end, 12u);

    // An empty range adds no token. A range that starts where the last one ends extends it, so
    // [0,2) and [2,5) become [0,5); the gap before 6 starts a new token.
    std::vector<dlib::xml_token> tokens;
    dlib::append_text_token(tokens, 0, 0);
    EXPECT_TRUE(tokens.empty());
    dlib::append_text_token(tokens, 0, 2);
    dlib::append_text_token(tokens, 2, 5);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].end, 5u);
    EXPECT_EQ(tokens[0].inner_end, 5u);
    dlib::append_text_token(tokens, 6, 7);
    EXPECT_EQ(tokens.size(), 2u);
}

TEST(html_unescape, decodes_table_names_and_maps_bytes_to_their_source)
{
    EXPECT_EQ(dlib::html_entity_table().size(), 76u);
    const struct
    {
        const char* name;
        std::uint32_t code;
    } telling[] = {{"amp", 38},    {"lt", 60},     {"gt", 62},       {"quot", 34},     {"apos", 39},
                   {"nbsp", 160},  {"oelig", 339}, {"OElig", 338},   {"rsquo", 8217},  {"ndash", 8211},
                   {"hellip", 8230}, {"euro", 8364}, {"shy", 173},   {"thinsp", 8201}, {"Eacute", 201}};
    for (const auto& row : telling) {
        std::uint32_t code = 0;
        EXPECT_TRUE(dlib::find_html_entity(row.name, code)) << row.name;
        EXPECT_EQ(code, row.code) << row.name;
    }

    // The map has one entry for each output byte and one for the end. Both bytes of the decoded
    // letter point to the "&" at 1, "b" to 9, and the end to 10, the input's length.
    std::vector<std::uint64_t> map;
    EXPECT_EQ(dlib::html_unescape("a&eacute;b", &map), "a\xc3\xa9" "b");
    EXPECT_EQ(map, (std::vector<std::uint64_t>{0, 1, 1, 9, 10}));
    EXPECT_EQ(dlib::html_unescape("&Eacute;&Oacute;&yen;"), "\xc3\x89&Oacute;&yen;");
    const std::string far = "&#" + std::string(29, '0') + "65;";  // ";" 33 bytes after "&"
    EXPECT_EQ(dlib::html_unescape(far), far);
    const std::string near = "&#" + std::string(28, '0') + "65;";  // 31-byte body
    EXPECT_EQ(dlib::html_unescape(near), "A");
    // What cannot be decoded stays as written, here "&a<b;", "&#0;" and the lone "&", and reading
    // goes on right after it, so the "&lt;" that follows still decodes.
    EXPECT_EQ(dlib::html_unescape("&a<b;&amp;&#x41;&#0;&&lt;"), "&a<b;&A&#0;&<");
    // The map still holds five entries from the earlier call; the result shows that a call
    // replaces them and does not append.
    EXPECT_EQ(dlib::html_unescape("x", &map), "x");
    EXPECT_EQ(map, (std::vector<std::uint64_t>{0, 1}));
}
