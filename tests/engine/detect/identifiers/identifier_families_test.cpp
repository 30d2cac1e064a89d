// The identifier and tax-code families inside the detector, and end to end
// through mvt_process: every identifier of the sentence table is detected as
// ID over its own bytes, tagged, and restored byte for byte.
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/recognizer_families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/detect/frame/detector_fixture.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"
#include "tests/support/engine_calls.h"

namespace
{

using morvantel::json;

struct sentence_row
{
    const char* label;
    const char* prefix;
    const char* value;
    double score;  // 0: not proposed
    int bonus;
    const char* changed;  // the value with one character changed, or ""
};

const sentence_row sentence_rows[] = {
#include "identifier_sentences.inc"
};

constexpr const char* suffix = " on file.";

std::string describe(const std::string& text, const std::vector<detected_span>& spans)
{
    std::string s;
    for (const detected_span& span : spans)
        s += " [" + entity_kind_name(span.kind) + " \"" + detector_test::text_of(text, span) + "\"]";
    return s;
}

// VAT numbers written in digit groups also read as telephone numbers, whose
// priority is above that of a tax code: the value is protected, as PHONE.
bool taken_as_phone(const sentence_row& r)
{
    const std::string label = r.label;
    return label == "Italian VAT, grouped" || label == "French VAT, grouped";
}

bool overlaps(const detected_span& span, std::size_t begin, std::size_t end)
{
    return span.begin < end && begin < span.end;
}

// The ID candidates of the identifier and tax-code families alone, in
// bytes: a labelled value or a code after a reference noun is an ID of its
// own families whatever its checksum, so the checksums are judged here.
std::vector<detected_span> identifier_shapes(const dlib::pii_detector& detector, const std::string& text)
{
    const decoded_text decoded(text, true);
    std::vector<detected_span> out;
    for (const rule_span& c : dlib::scan_text(detector, text, decoded).shapes)
        if (c.kind == KIND_ID)
            out.push_back({decoded.offsets[c.begin], decoded.offsets[c.end], c.kind, c.score});
    return out;
}

TEST(IdentifierFamilies, DetectorFindsEveryIdentifierOverItsBytes)
{
    const auto detector = detector_test::make_detector();
    for (const sentence_row& r : sentence_rows) {
        const std::string sentence = std::string(r.prefix) + r.value + suffix;
        const std::size_t begin = std::char_traits<char>::length(r.prefix);
        const std::size_t end = begin + std::char_traits<char>::length(r.value);
        const std::vector<detected_span> spans = detector->find_spans(sentence, {});
        const entity_kind kind = taken_as_phone(r) ? KIND_PHONE : KIND_ID;
        const auto on_value = std::find_if(spans.begin(), spans.end(), [&](const detected_span& s) {
            return s.kind == kind && overlaps(s, begin, end);
        });
        if (r.score == 0) {
            EXPECT_EQ(on_value, spans.end()) << r.label << ": " << sentence << describe(sentence, spans);
        } else {
            ASSERT_NE(on_value, spans.end()) << r.label << ": " << sentence << describe(sentence, spans);
            if (kind == KIND_ID) {
                EXPECT_EQ(on_value->begin, begin) << r.label << describe(sentence, spans);
                EXPECT_EQ(on_value->end, end) << r.label << describe(sentence, spans);
                const std::vector<detected_span> shapes = identifier_shapes(*detector, sentence);
                EXPECT_TRUE(std::any_of(shapes.begin(), shapes.end(), [&](const detected_span& c) {
                    return c.begin == begin && c.end == end && c.score == r.score;
                })) << r.label << describe(sentence, shapes);
            }
        }
        if (*r.changed != '\0') {
            const std::string changed = std::string(r.prefix) + r.changed + suffix;
            const std::size_t changed_end = begin + std::char_traits<char>::length(r.changed);
            for (const detected_span& s : identifier_shapes(*detector, changed))
                EXPECT_FALSE(s.kind == KIND_ID && overlaps(s, begin, changed_end))
                    << r.label << ", changed: " << changed << describe(changed, {s});
        }
    }
}

TEST(IdentifierFamilies, NothingWhenIdIsNotEnabled)
{
    detector_options options = detector_test::all_kinds();
    std::erase(options.enabled_kinds, KIND_ID);
    const dlib::pii_detector detector(options);
    for (const sentence_row& r : sentence_rows) {
        const std::string sentence = std::string(r.prefix) + r.value + suffix;
        for (const detected_span& s : detector.find_spans(sentence, {}))
            EXPECT_NE(s.kind, KIND_ID) << r.label << describe(sentence, {s});
    }
}

TEST(IdentifierFamilies, FrenchNirStaysNir)
{
    // 2 69 05 49 588 157 80 is a valid NIR (python-stdnum): the French
    // numbers take it as NIR, and no ID candidate competes with it.
    const auto detector = detector_test::make_detector();
    for (const std::string value : {"269054958815780", "2 69 05 49 588 157 80"}) {
        const std::string sentence = "N° de sécurité sociale : " + value + " on file.";
        const std::size_t begin = sentence.find(value);
        const std::vector<detected_span> spans = detector->find_spans(sentence, {});
        ASSERT_EQ(spans.size(), 1U) << describe(sentence, spans);
        EXPECT_EQ(spans[0].kind, KIND_NIR) << describe(sentence, spans);
        EXPECT_EQ(spans[0].begin, begin);
        EXPECT_EQ(spans[0].end, begin + value.size());
    }
}

// ---- End to end ----

const unsigned char key[32] = {7, 1, 4, 2, 8, 5, 7, 1, 4, 2, 8, 5, 7, 1, 4, 2,
                               8, 5, 7, 1, 4, 2, 8, 5, 7, 1, 4, 2, 8, 5, 7, 1};


struct engine_calls : ::testing::Test
{
    mvt_engine* engine = nullptr;

    void SetUp() override
    {
        engine = mvt_create(key, 32, nullptr, nullptr);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override { mvt_destroy(engine); }

    // The result JSON and the output of one text operation.
    std::pair<json, std::string> call(const char* operation, const std::string& text) const
    {
        json request = json::empty_object();
        request["operation"] = json(operation);
        request["name"] = json("note.txt");
        morvantel::testing::engine_reply r = morvantel::testing::process(engine, request, text);
        EXPECT_TRUE(r.ok) << operation << ": " << r.error;
        return {std::move(r.result), std::move(r.output)};
    }
};

// One line per proposed row of the table; values receives the values found
// as ID, phones those found as PHONE.
std::string proposed_lines(std::vector<std::string>& values, std::vector<std::string>& phones)
{
    std::string text;
    for (const sentence_row& r : sentence_rows) {
        if (r.score == 0)
            continue;
        text += std::string(r.prefix) + r.value + suffix + "\n";
        (taken_as_phone(r) ? phones : values).emplace_back(r.value);
    }
    return text;
}

TEST_F(engine_calls, DetectListsEveryIdentifier)
{
    std::vector<std::string> values, phones;
    const std::string text = proposed_lines(values, phones);
    const auto [result, output] = call("detect", text);
    std::vector<std::string> ids, found_phones;
    for (const json& span : result.member("spans").items()) {
        if (span.member("type").text == "ID")
            ids.push_back(span.member("text").text);
        if (span.member("type").text == "PHONE")
            found_phones.push_back(span.member("text").text);
    }
    for (const std::string& value : values)
        EXPECT_NE(std::find(ids.begin(), ids.end(), value), ids.end()) << value;
    for (const std::string& value : phones)
        EXPECT_NE(std::find_if(found_phones.begin(), found_phones.end(),
                               [&](const std::string& p) { return value.find(p) != std::string::npos; }),
                  found_phones.end())
            << value;
}

TEST_F(engine_calls, EveryIdentifierIsTaggedAndRestoredByteForByte)
{
    std::vector<std::string> values, phones;
    const std::string text = proposed_lines(values, phones);
    const auto [protected_result, protected_text] = call("anonymize_text", text);
    for (const std::vector<std::string>* list : {&values, &phones})
        for (const std::string& value : *list)
            EXPECT_EQ(protected_text.find(value), std::string::npos) << value;
    EXPECT_NE(protected_text.find("[[ID:"), std::string::npos);
    EXPECT_GE(protected_result.member("report").member("values").member("ID").integer_or(0),
              static_cast<std::int64_t>(values.size()));

    const auto [restored_result, restored_text] = call("restore_text", protected_text);
    EXPECT_EQ(restored_text, text);
    EXPECT_EQ(restored_result.member("report").member("tags_rejected").integer_or(-1), 0);
}

}  // namespace
