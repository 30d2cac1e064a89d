// The XML tokenizer and its companions: token ranges that cover the input,
// the refusals with their messages, reference decoding, the escapes, UTF-16
// input and the namespace scope.
#include "engine/formats/markup/xml_tokenizer.h"

#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/markup/xml_namespace_scope.h"
#include "tests/engine/formats/markup/token_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dlib::xml_token_kind;

using markup_testing::describe;
using markup_testing::expect_cover;

TEST(xml_tokenize, tokens_cover_the_input)
{
    const struct
    {
        std::string input;
        std::string tokens;
    } rows[] = {
        {"", ""},
        {"plain & text > here", "text[0,19);"},
        {"a<b/>c", "text[0,1);empty[1,5)b;text[5,6);"},
        {"<!---->", "comment[0,7);"},
        {"<![CDATA[]]>", "cdata[0,12);"},
        {"<?xml version=\"1.0\"?><r/>", "pi[0,21);empty[21,25)r;"},
        {"<!DOCTYPE r [<!ENTITY e \"a>b\">]><r>&e;</r>", "decl[0,32);start[32,35)r;text[35,38);end[38,42)r;"},
        {"</a >", "end[0,5)a;"},
        {"</a/>", "end[0,5)a;"},
        {"<a b='1'c=\"2\"/>", "empty[0,15)a b=1 c=2;"},
        {"<a b = \"x\" >", "start[0,12)a b=x;"},
        {"<w:p w:val=\"<>\">t</w:p>", "start[0,16)w:p w:val=<>;text[16,17);end[17,23)w:p;"},
        {"<a =\"v\">", "start[0,8)a =v;"},
    };
    for (const auto& row : rows) {
        const auto tokens = dlib::xml_tokenize(row.input);
        EXPECT_EQ(describe(row.input, tokens), row.tokens) << row.input;
        expect_cover(row.input, tokens);
    }
    const auto cdata = dlib::xml_tokenize("<![CDATA[x]]>");
    EXPECT_EQ(cdata[0].inner_begin, 9u);
    EXPECT_EQ(cdata[0].inner_end, 10u);
    const auto empty = dlib::xml_tokenize("<![CDATA[]]>");
    EXPECT_EQ(empty[0].inner_begin, empty[0].inner_end);
}

TEST(xml_tokenize, refusals_name_what_is_wrong)
{
    const struct
    {
        std::string input;
        std::string message;
    } rows[] = {
        {"<!-->", "xml_tokenize(): unterminated comment"},
        {"<![CDATA[x]>", "xml_tokenize(): unterminated CDATA section"},
        {"<?xml ?", "xml_tokenize(): unterminated processing instruction"},
        {"<!DOCTYPE r [ <!ENTITY x '>' ", "xml_tokenize(): unterminated declaration"},
        {"< a>", "xml_tokenize(): tag without a name"},
        {"<>", "xml_tokenize(): tag without a name"},
        {"x<", "xml_tokenize(): tag without a name"},
        {"<a", "xml_tokenize(): unterminated tag a"},
        {"</a b>", "xml_tokenize(): attributes on an end tag"},
        {"<a b>", "xml_tokenize(): attribute without a value in a"},
        {"<a b/c='1'>", "xml_tokenize(): attribute without a value in a"},
        {"<a b=c>", "xml_tokenize(): unquoted attribute in a"},
        {"<a b=\"c>", "xml_tokenize(): unterminated attribute in a"},
    };
    for (const auto& row : rows) {
        try {
            dlib::xml_tokenize(row.input);
            ADD_FAILURE() << row.input;
        } catch (const dlib::xml_error& error) {
            EXPECT_EQ(std::string(error.what()), row.message) << row.input;
        }
    }
}

TEST(xml_unescape, decodes_only_predefined_entities_and_character_references)
{
    const std::string padded = "&#" + std::string(60, '0') + "65;";  // ";" 64 bytes after "&"
    const std::string too_far = "&#" + std::string(61, '0') + "65;";
    const struct
    {
        std::string input;
        std::string output;
    } rows[] = {
        {"no reference", "no reference"},
        {"&#65;&#x41;&#X41;&#0000065;", "AAAA"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#0;&#xD800;&#x110000;&#123456789;&nbsp;& x", "&#0;&#xD800;&#x110000;&#123456789;&nbsp;& x"},
        {"a & b &amp; c", "a & b & c"},
        {"&amp;lt;", "&lt;"},
        {"&#x1F600;&#233;", "\xf0\x9f\x98\x80\xc3\xa9"},
        {"&#x;&#;&#12a;&AMP;", "&#x;&#;&#12a;&AMP;"},
        {padded, "A"},
        {too_far, too_far},
    };
    for (const auto& row : rows)
        EXPECT_EQ(dlib::xml_unescape(row.input), row.output) << row.input;
}

TEST(xml_escapes, text_and_attribute_forms)
{
    EXPECT_EQ(dlib::xml_escape_text("a&b<c>d\"e'f\tg\nh\xc3\xa9"), "a&amp;b&lt;c&gt;d\"e'f\tg\nh\xc3\xa9");
    EXPECT_EQ(dlib::xml_escape_attribute("a&b<c>d\"e'f\tg\nh\ri"),
              "a&amp;b&lt;c&gt;d&quot;e&apos;f&#9;g&#10;h&#13;i");
    const std::string tricky = "x<&>\"'\t\n\r\x01\xc3\xa9y";
    EXPECT_EQ(dlib::xml_unescape(dlib::xml_escape_attribute(tricky)), tricky);
    EXPECT_EQ(dlib::xml_unescape(dlib::xml_escape_text(tricky)), tricky);
}

TEST(xml_escapes, a_rewrite_keeps_the_bytes_of_what_did_not_change)
{
    const struct
    {
        std::string raw;
        std::string replacement;
        bool attribute;
        std::string output;
    } rows[] = {
        {"&quot;Serif,Book&quot; &#38; Dupont", "\"Serif,Book\" & [[PERSON:Ab]]", false,
         "&quot;Serif,Book&quot; &#38; [[PERSON:Ab]]"},
        {"[[PERSON:Ab]] &apos;x&apos;", "Dupont 'x'", false, "Dupont &apos;x&apos;"},
        {"&quot;Dupont&quot;", "\"Lemercier\"", true, "&quot;Lemercier&quot;"},
        {"&quot;Dupont&quot;", "'Dupont'", true, "&apos;Dupont&apos;"},
        {"a&amp;b", "a&c", false, "a&amp;c"},
        // A changed quote is written as the raw text writes its quotes.
        {"&quot;Serif,[[ORG:Ab]]&amp;P", "\"Serif,Book\"&P", false, "&quot;Serif,Book&quot;&amp;P"},
        {"\"Serif,[[ORG:Ab]]&quot;", "\"Serif,Book\"'\"", false, "\"Serif,Book\"'&quot;"},
        {"&apos;[[ORG:Ab]]", "'Book'", false, "&apos;Book&apos;"},
        {"&#233;", "\xc3\xa8", false, "\xc3\xa8"},  // a change inside a reference rewrites all of it
        {"\"a\" &nbsp; b", "\"a\" &nbsp; c", false, "\"a\" &nbsp; c"},
        {"same &gt; text", "same > text", false, "same &gt; text"},
        {"x<!-- c -->\"y", "\"z", false, "\"z"},  // markup inside: escaped anew
        {"", "<new>", false, "&lt;new&gt;"},
        {"&amp;", "", false, ""},
    };
    for (const auto& row : rows) {
        const std::string out = dlib::xml_rewrite_escaped(row.raw, row.replacement, row.attribute);
        EXPECT_EQ(out, row.output) << row.raw;
        EXPECT_EQ(dlib::xml_unescape(out), row.replacement) << row.raw;
    }
}

TEST(xml_to_utf8, converts_utf16_and_leaves_the_rest)
{
    const auto utf16le = [](const std::u16string& s, bool mark) {
        std::string out = mark ? std::string("\xff\xfe") : std::string();
        for (const char16_t c : s) {
            out.push_back(static_cast<char>(c & 0xff));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    };
    const std::u16string doc = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9\U0001F600</a>";
    EXPECT_EQ(dlib::xml_to_utf8(utf16le(doc, true)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xc3\xa9\xf0\x9f\x98\x80</a>");
    EXPECT_EQ(dlib::xml_to_utf8(utf16le(u"<a/>", false)), "<a/>");
    std::string big = "\xfe\xff";
    for (const char c : std::string("<b/>")) {
        big.push_back(0);
        big.push_back(c);
    }
    EXPECT_EQ(dlib::xml_to_utf8(big), "<b/>");
    EXPECT_EQ(dlib::xml_to_utf8(utf16le(std::u16string(u"<a>") + char16_t(0xD800) + u"x", false)),
              "<a>\xef\xbf\xbdx");
    EXPECT_EQ(dlib::xml_to_utf8(utf16le(u"<a", false) + "z"), "<a");  // the odd byte is dropped
    for (const std::string same : {"<a>\xc3\xa9</a>", "\xef\xbb\xbf<a/>", "x", ""})
        EXPECT_EQ(dlib::xml_to_utf8(same), same);
}

TEST(xml_namespace_scope, follows_declarations_of_open_elements)
{
    EXPECT_EQ(dlib::xml_local_name("w:t"), "t");
    EXPECT_EQ(dlib::xml_local_name("t"), "t");
    EXPECT_EQ(dlib::xml_local_name("a:b:c"), "b:c");
    EXPECT_EQ(dlib::xml_local_name("a:"), "");

    const std::string doc = "<r xmlns=\"D\" xmlns:w=\"W&amp;\"><w:c xmlns:w=\"X\"/><p/></r>";
    const auto tokens = dlib::xml_tokenize(doc);
    dlib::xml_namespace_scope scope;
    scope.push(doc, tokens[0]);
    EXPECT_EQ(scope.namespace_of("p", false), "D");
    EXPECT_EQ(scope.namespace_of("w:p", false), "W&");
    EXPECT_EQ(scope.namespace_of("val", true), "");
    EXPECT_EQ(scope.namespace_of("w:val", true), "W&");
    EXPECT_EQ(scope.namespace_of("xml:space", true), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(scope.namespace_of("q:p", false), "");
    scope.push(doc, tokens[1]);
    EXPECT_EQ(scope.namespace_of("w:p", false), "X");
    scope.pop();
    EXPECT_EQ(scope.namespace_of("w:p", false), "W&");
    scope.pop();
    EXPECT_EQ(scope.namespace_of("w:p", false), "");
    scope.pop();  // nothing open: no effect
    EXPECT_EQ(scope.namespace_of("p", false), "");
}
