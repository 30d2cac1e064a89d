// The trained span model of tools/model_training: the committed file loads
// through the engine's loading path as the tiny model, finds a plain
// person's name alone and in the engine's "detect" without the tagger, and
// answers the recorded texts as it did when it was trained.
#include "engine/interface/engine.h"
#include "engine/interface/engine_models.h"
#include "engine/privacy/model_loading.h"
#include "engine/privacy/pii_span_model.h"
#include "engine/privacy/pii_span_recognizer.h"
#include "tests/engine/privacy/privacy_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace dlib;

namespace
{
    // Used in failure messages; the tests get the bytes through committed_span_model.
    const std::string model_path = std::string(MVT_SOURCE_DIR) + "/tools/model_training/models/pii_span_model.dat";

    std::string committed_span_model() { return privacy_test::committed_model_file("pii_span_model.dat"); }

    // Compares the covered text and the type exactly, but not the position: a value that occurs
    // twice matches at either place.
    bool has_span(const std::vector<pii_span>& spans, const std::string& text, const std::string& value,
                  const std::string& type)
    {
        for (const pii_span& s : spans)
            if (text.substr(s.begin, s.end - s.begin) == value && s.type == type)
                return true;
        return false;
    }

    TEST(TrainedSpanModel, TheCommittedFileLoadsAsTheTinyModelAndFindsAName)
    {
        const std::string model = committed_span_model();
        ASSERT_FALSE(model.empty()) << model_path << " is missing";
        // The empty first text leaves out the tagger, so what is loaded is the span model alone.
        const engine_models models = load_models_from("", privacy_test::embedded_text_of(model));
        ASSERT_TRUE(models.span_model);
        EXPECT_EQ(models.span_model->size_name(), "tiny");
        const std::string text = "I met Anna Müller at the station.";
        const auto spans = models.span_model->find(text);
        EXPECT_TRUE(has_span(spans, text, "Anna", "GIVEN_NAME")) << spans.size();
        EXPECT_TRUE(has_span(spans, text, "Müller", "FAMILY_NAME")) << spans.size();
        for (const pii_span& s : spans)
            EXPECT_TRUE(s.score > 0 && s.score <= 1) << s.score;
    }

    // The span model alone in the engine (no tagger): its answers reach
    // "detect" through the span-model recognizer.
    TEST(TrainedSpanModel, TheEngineWithTheSpanModelAloneReportsThePerson)
    {
        // The callback below captures nothing and may be called after this test has ended, so the
        // text needs static storage. It is assigned on its own line so that a repeated run sets it
        // again.
        static std::string span_text;
        span_text = privacy_test::embedded_text_of(committed_span_model());
        // The texts are set before the shared models are asked for and before the engine is built,
        // so that both see them.
        set_engine_model_texts({[] { return std::string(); }, [] { return span_text; }});
        const engine_models models = shared_engine_models();
        // With a tagger present, the person could come from it and the test would say nothing
        // about the span model.
        ASSERT_TRUE(!models.tagger && models.span_model);
        const morvantel::engine engine(std::string(32, '\x27'), {});
        const std::string text = "The report was written by Emily Clarke.";
        const std::string name = "Emily Clarke";
        const std::uint64_t begin = text.find(name), end = begin + name.size();
        bool found = false;
        const morvantel::json spans = engine.detect(text);
        for (const morvantel::json& s : spans.items())
            if (s.member("type").string_or("") == "PERSON")
                found = found || (static_cast<std::uint64_t>(s.member("begin").integer_or(0)) <= begin &&
                                  static_cast<std::uint64_t>(s.member("end").integer_or(0)) >= end);
        EXPECT_TRUE(found) << spans.dump();
    }

    // The committed model's fast pass against the network's own forward pass
    // on a text of many windows: the same log-probabilities to 1e-4, so the
    // same spans with the same scores.
    TEST(TrainedSpanModel, TheFastPassAnswersAsTheNetworkOnALongText)
    {
        const std::string model_bytes = committed_span_model();
        ASSERT_FALSE(model_bytes.empty()) << model_path << " is missing";
        pii_span_model<64, 2, 2> model;
        std::istringstream in(model_bytes);
        deserialize(model, in);
        ASSERT_TRUE(model.has_fast_pass());
        std::string text;
        for (const char* line : {"Please send the invoice to Brightwater Logistics Ltd, 14 Mill Lane, Leeds LS1 4AB.\n",
                                 "Merci de transmettre le dossier \xC3\xA0 Claire Dubreuil avant vendredi. ",
                                 "Sehr geehrter Herr Bergmann, Ihre Bestellung wird nach M\xC3\xBCnchen geliefert.\t",
                                 "Il sig. Marco Rossi abita in via Roma 12, Milano. ", "Contacte a Luc\xC3\xAD" "a G\xC3\xB3mez en Sevilla.\n"})
            text += line;
        // substr stops at the end of the text, so a text below 700 bytes doubles, and a longer one
        // gains 700 bytes a turn. The result has between 3000 and 3699 bytes.
        while (text.size() < 3000)
            text += text.substr(0, 700);
        // Both passes read the stripped bytes. The offsets are kept as well, since
        // span_model_answer needs them to place spans in the given text.
        const span_model_input input = span_model_bytes(text);
        const std::vector<float> fast = model.byte_log_probabilities(input.bytes, false);
        const std::vector<float> plain = model.byte_log_probabilities(input.bytes, true);
        ASSERT_EQ(fast.size(), plain.size());
        float worst = 0;
        for (std::size_t i = 0; i < fast.size(); ++i)
            worst = std::max(worst, std::abs(fast[i] - plain[i]));
        EXPECT_LT(worst, 1e-4f);
        const auto spans = model.find(text);
        // Builds the answer from the network's own scores, so that find is checked through
        // decoding and mapping as well, not just on its log-probabilities.
        const auto expected = span_model_answer(input, text, plain);
        ASSERT_EQ(spans.size(), expected.size());
        // Two empty answers would also agree, so a fair number of spans is required.
        EXPECT_GT(spans.size(), 20u);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].begin, expected[i].begin);
            EXPECT_EQ(spans[i].end, expected[i].end);
            EXPECT_EQ(spans[i].type, expected[i].type);
            EXPECT_NEAR(spans[i].score, expected[i].score, 1e-4);
        }
    }

    // The span model the engine embeds is the committed file.
    TEST(TrainedSpanModel, TheEmbeddedTextIsTheCommittedModel)
    {
        const std::string text = span_model_text();
        ASSERT_FALSE(text.empty()) << "no span model is embedded in this build";
        // The other tests here read the committed file. This byte-for-byte comparison ties their
        // results to the model that is built in, and fails if one is changed without the other.
        EXPECT_EQ(decode_model_text(text), committed_span_model());
    }

    // Every span, label and score (to 1e-4) of the committed model over fixed
    // texts, recorded when it was trained: a change of the inference or of the
    // file shows here.
    TEST(TrainedSpanModel, TheCommittedModelAnswersAsRecorded)
    {
        const engine_models models = load_models_from("", privacy_test::embedded_text_of(committed_span_model()));
        ASSERT_TRUE(models.span_model);
        std::ifstream in(std::string(MVT_SOURCE_DIR) + "/tests/engine/privacy/data/span_model_answers.txt");
        ASSERT_TRUE(in) << "the recorded answers are missing";
        std::string line;
        std::size_t texts = 0;
        while (std::getline(in, line)) {
            // "text<TAB>begin-end-TYPE-score;..."
            const std::size_t tab = line.find('\t');
            // The first tab ends the text, so a recorded text can hold neither a tab nor a line
            // break.
            ASSERT_NE(tab, std::string::npos) << line;
            const std::string text = line.substr(0, tab);
            const auto spans = models.span_model->find(text);
            std::vector<std::string> recorded;
            std::istringstream fields(line.substr(tab + 1));
            // A closing ";" adds no empty field, and a line with nothing after its tab gives an
            // empty list, which stands for a text without spans.
            for (std::string field; std::getline(fields, field, ';');)
                recorded.push_back(field);
            ASSERT_EQ(spans.size(), recorded.size()) << text;
            for (std::size_t i = 0; i < spans.size(); ++i) {
                unsigned long long b = 0, e = 0;
                char type[32] = {};
                double score = 0;
                // "5-11-FAMILY_NAME-0.97" gives 5, 11, the type and 0.97. The type stops at the
                // hyphen, which is outside its set, and its 31 characters leave room for the
                // closing null. Fewer than four values means a malformed record.
                ASSERT_EQ(std::sscanf(recorded[i].c_str(), "%llu-%llu-%31[A-Z_]-%lf", &b, &e, type, &score), 4)
                    << recorded[i];
                EXPECT_EQ(spans[i].begin, b) << text;
                EXPECT_EQ(spans[i].end, e) << text;
                EXPECT_EQ(spans[i].type, type) << text;
                EXPECT_NEAR(spans[i].score, score, 1e-4) << text;
            }
            ++texts;
        }
        // An empty or shortened file would pass the loop with little or nothing checked, so a
        // minimum number of texts is required.
        EXPECT_GE(texts, 10u);
    }
}
