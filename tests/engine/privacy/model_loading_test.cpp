#include "engine/privacy/model_loading.h"

#include "engine/privacy/embedded_model_data.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_recognizer.h"
#include "tests/engine/privacy/privacy_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dlib;

namespace
{
    std::string tagger_text()
    {
        const privacy_test::labelled_sentence s{{{"Jean", 1}, {"Dupont", 3}}};
        return privacy_test::embedded_text_of(privacy_test::serialized_tagger(privacy_test::train_tagger({s}, 12)));
    }

    std::string failure_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no failure)";
    }

    TEST(ModelLoading, TheTextIsItsPiecesInOrder)
    {
        const char* const pieces[] = {"ab", "cde", "f"};
        const embedded_model_text text{pieces, 3, 6};
        EXPECT_EQ(model_text_of(text), "abcdef");
        EXPECT_EQ(model_text_of(embedded_model_text{nullptr, 0, 0}), "");
    }

    // The texts of the build are reserved once at their exact length: the
    // recorded length is the sum of the pieces.
    TEST(ModelLoading, TheEmbeddedLengthsAreThoseOfTheirPieces)
    {
        for (const embedded_model_text* text : {&embedded_tagger_text(), &embedded_span_model_text()}) {
            std::size_t sum = 0;
            for (std::size_t i = 0; i < text->piece_count; ++i)
                sum += std::strlen(text->pieces[i]);
            EXPECT_EQ(sum, text->length);
            EXPECT_EQ(model_text_of(*text).size(), text->length);
        }
    }

    TEST(ModelLoading, TextsDecodeToTheSerializedModels)
    {
        const std::string bytes = "model bytes \x01\x02\xFF";
        const std::string text = privacy_test::embedded_text_of(bytes);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(decode_model_text(text), bytes);

        const engine_models both = load_models_from(tagger_text(),
                                                    privacy_test::embedded_text_of(privacy_test::random_span_model(16, 2)));
        ASSERT_TRUE(both.tagger && both.span_model);
        EXPECT_TRUE(both.tagger->is_trained());
        EXPECT_EQ(both.tagger->features().hash_bits(), 12u);
        EXPECT_EQ(both.span_model->size_name(), "tiny");
        const auto spans = both.tagger->find("Jean Dupont");
        ASSERT_EQ(spans.size(), 2u);
        EXPECT_EQ(spans[0].type, "GIVEN_NAME");

        const engine_models none = load_models_from("", "");
        EXPECT_FALSE(none.tagger || none.span_model);
        EXPECT_FALSE(load_models_from(tagger_text(), "").span_model);
    }

    TEST(ModelLoading, DamagedTextsFail)
    {
        std::string damaged = tagger_text();
        damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
        // The tagger fails before the span model text is looked at.
        EXPECT_NE(failure_of([&] { load_models_from(damaged, "%%%"); }), "(no failure)");
        EXPECT_NE(failure_of([&] { load_models_from("%%%", ""); }), "(no failure)");
        EXPECT_EQ(failure_of([&] { load_models_from("", privacy_test::embedded_text_of("not a model")); }),
                  "pii_span_recognizer: the stream holds no tiny or small span model");
        EXPECT_NE(failure_of([&] { load_models_from(privacy_test::embedded_text_of("x"), ""); }).find("deserializing"),
                  std::string::npos);
    }
}
