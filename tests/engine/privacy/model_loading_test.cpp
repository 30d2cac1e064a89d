/*
 * Checks the way from the text of a model to a loaded model: pieces are joined, base64 is decoded,
 * the bytes are decompressed, and the models are deserialized from them. Small models made on the
 * spot supply valid texts, which some tests then damage. The in-place decoding is held against a
 * reference path built here from dlib's stream decoder, with results and errors both turned into
 * strings so that one comparison covers them. The loaded taggers are compared in the same way,
 * down to the bits of their weights.
 */
#include "engine/privacy/model_loading.h"

#include "engine/formats/archive/inflate.h"
#include "engine/privacy/embedded_model_data.h"
#include "engine/privacy/pii_feature_contract.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_recognizer.h"
#include "tests/engine/privacy/privacy_test_support.h"
#include "tools/model_training/model_file.h"

#include <dlib/base64.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace dlib;

namespace
{
    // Trains anew at each call, so a test that damages a text or compares two readings of it keeps
    // one copy. The 12 is the number of hash bits that a test below reads back from the loaded
    // tagger.
    std::string tagger_text()
    {
        const privacy_test::labelled_sentence s{{{"Jean", 1}, {"Dupont", 3}}};
        return privacy_test::embedded_text_of(privacy_test::serialized_tagger(privacy_test::train_tagger({s}, 12)));
    }

    // Gives the error's message, or a fixed text when the call returns, so a test can ask for an
    // exact message or just for some failure.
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
        // Three pieces and a total of 2 + 3 + 1 = 6 characters.
        const embedded_model_text text{pieces, 3, 6};
        EXPECT_EQ(model_text_of(text), "abcdef");
        // With a count of zero the null array must not be read.
        EXPECT_EQ(model_text_of(embedded_model_text{nullptr, 0, 0}), "");
    }

    // The texts of the build are reserved once at their exact length: the
    // recorded length is the sum of the pieces.
    TEST(ModelLoading, TheEmbeddedLengthsAreThoseOfTheirPieces)
    {
        for (const embedded_model_text* text : {&embedded_tagger_text(), &embedded_span_model_text()}) {
            std::size_t sum = 0;
            // strlen stops at the first zero byte, so the sum is right for pieces that are
            // zero-terminated and hold no zero inside, as base64 text does.
            for (std::size_t i = 0; i < text->piece_count; ++i)
                sum += std::strlen(text->pieces[i]);
            EXPECT_EQ(sum, text->length);
            EXPECT_EQ(model_text_of(*text).size(), text->length);
        }
    }

    TEST(ModelLoading, TextsDecodeToTheSerializedModels)
    {
        // Bytes outside printable text show that the round trip keeps binary data as it is.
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
        // The label 1 given to "Jean" in training comes back as GIVEN_NAME, so the weights and the
        // label names both survived the loading.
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
        // Swaps the middle character for another letter of the alphabet, whatever it was. Length
        // and padding stay valid, so the damage has to be noticed after the base64 step.
        damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
        // The tagger fails before the span model text is looked at.
        EXPECT_NE(failure_of([&] { load_models_from(damaged, "%%%"); }), "(no failure)");
        EXPECT_NE(failure_of([&] { load_models_from("%%%", ""); }), "(no failure)");
        // The wrapping is sound here and just the content is wrong, so the error comes from
        // reading the model, not from decoding the text.
        EXPECT_EQ(failure_of([&] { load_models_from("", privacy_test::embedded_text_of("not a model")); }),
                  "pii_span_recognizer: the stream holds no tiny or small span model");
        EXPECT_NE(failure_of([&] { load_models_from(privacy_test::embedded_text_of("x"), ""); }).find("deserializing"),
                  std::string::npos);
    }

    // What a call gives: its bytes, or its error.
    std::string outcome_of(const std::function<std::string()>& f)
    {
        try {
            return "bytes " + f();
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
    }

    // The reading of a text before it was done in place: dlib's decoder
    // through streams.
    std::string dlib_base64_decoded(const std::string& text)
    {
        std::istringstream in(text);
        std::ostringstream out;
        base64().decode(in, out);
        return out.str();
    }

    // The reference for a whole decoding: dlib's base64, then decompression under the same size
    // limit. Changing it changes what the tests below accept.
    std::string old_decode_model_text(const std::string& text)
    {
        return zlib_decompress(dlib_base64_decoded(text), model_text_limit);
    }

    TEST(ModelTextBase64, DecodesTheVectorsOfRfc4648)
    {
        // Three bytes make four characters. A remainder of one byte ends in "==" and one of two
        // bytes in "=": "foob" is 3 + 1 bytes, hence "Zm9vYg==".
        const std::pair<const char*, const char*> vectors[] = {
            {"", ""},         {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
            {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
        };
        for (const auto& [text, bytes] : vectors)
            EXPECT_EQ(base64_decode_model_text(text), bytes) << text;
    }

    // coreutils' base64 of random bytes of many lengths, in lines of 76 and
    // in one line, decodes to the bytes.
    TEST(ModelTextBase64, DecodesWhatCoreutilsEncodes)
    {
        // An unset or empty variable falls back to /tmp. The process id in the folder's name keeps
        // test processes running at the same time apart.
        const char* base = std::getenv("MVT_TEST_TMP");
        const std::filesystem::path folder = std::filesystem::path(base && *base ? base : "/tmp") /
                                             ("model-base64-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "bytes").string();
        std::vector<std::size_t> lengths;
        // Each length up to 64 covers the three paddings many times, and also the first line
        // break: 57 bytes fill a line of 76 characters exactly, and 58 start a second one.
        for (std::size_t n = 0; n <= 64; ++n)
            lengths.push_back(n);
        for (std::size_t n = 65; n < 2000; n += 37)
            lengths.push_back(n);
        lengths.insert(lengths.end(), {4095, 4096, 4097, 100001});
        // A fixed seed gives the same bytes on each run, so a failing length can be repeated.
        std::mt19937 random(17);
        for (const std::size_t n : lengths) {
            std::string bytes(n, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            // The stream is a temporary: it is closed at the end of this statement, so the file is
            // complete before the command below opens it. Opening it again for the next length
            // truncates it.
            std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(n));
            for (const char* wrap : {"", " -w 0"}) {
                FILE* pipe = popen(("base64" + std::string(wrap) + " " + file).c_str(), "r");
                ASSERT_NE(pipe, nullptr);
                std::string text;
                char buffer[4096];
                // The output can exceed the buffer, as 100001 bytes become over 133000 characters,
                // so it is gathered until a read gives nothing.
                for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                    text.append(buffer, got);
                ASSERT_EQ(pclose(pipe), 0) << "coreutils base64 is not available";
                EXPECT_EQ(base64_decode_model_text(text), bytes) << n << wrap;
            }
        }
        std::filesystem::remove_all(folder);
    }

    // Over generated texts of the alphabet, padding, line breaks, spaces and
    // other bytes, in every arrangement: the bytes and errors of dlib's
    // decoder (skipped bytes, a first '=' skipped, padding inside groups, a
    // last group cut short).
    TEST(ModelTextBase64, DecodesAsDlibDecodes)
    {
        // The byte 0xFF is left out on purpose of comparison, as it has its own check after the
        // loop.
        const char symbols[] = "AQgw09+/=\n\r \t!%-_~\x80\xFE";
        std::mt19937 random(23);
        for (int i = 0; i < 300000; ++i) {
            std::string text;
            const unsigned length = random() % 16;
            // Lengths run from 0 to 15. Subtracting 1 from the array's size keeps its closing zero
            // out of the texts.
            for (unsigned k = 0; k < length; ++k)
                text += symbols[random() % (sizeof symbols - 1)];
            // One text in four begins with a well-formed encoding, so stray bytes are also met
            // after complete groups and after padding, which short random texts seldom reach.
            if (i % 4 == 0)
                text = privacy_test::embedded_text_of(text) + text;
            ASSERT_EQ(outcome_of([&] { return base64_decode_model_text(text); }),
                      outcome_of([&] { return dlib_base64_decoded(text); }))
                << text;
        }
        // Byte 0xFF, which dlib looks up past its table, is refused.
        EXPECT_EQ(outcome_of([] { return base64_decode_model_text("Zm9v\xFFYmFy"); }),
                  "error the encoded data holds the byte 0xFF, which is not base64.");
    }

    // Damaged texts of a model are refused as they were, with the same
    // errors; bytes outside the alphabet are skipped as they were.
    TEST(ModelTextBase64, DamagedModelTextsFailAsBefore)
    {
        const std::string text = tagger_text();
        // The cases cut the padding, end inside a group, add characters at the end, or alter the
        // text near character 40, a group boundary. An inserted "%" or line break there is skipped
        // and the model still decodes, while dropping character 41 shifts the bits of what
        // follows.
        std::vector<std::string> damaged = {
            "Zm9vYg=",  "Zm9vYg",  "Zm9vY", "%%%", "=", "",
            text.substr(0, text.size() - 1), text.substr(0, text.size() - 2), text.substr(0, text.size() / 2),
            text.substr(0, text.size() / 2 + 1), text + "=", text + "A", text + "AAAA", "=" + text,
            text.substr(0, 40) + "%" + text.substr(40), text.substr(0, 40) + "\n" + text.substr(40),
            text.substr(0, 41) + text.substr(42), text.substr(0, 40) + "=" + text.substr(40),
        };
        for (const std::string& d : damaged)
            EXPECT_EQ(outcome_of([&] { return decode_model_text(d); }),
                      outcome_of([&] { return old_decode_model_text(d); }))
                << d.substr(0, 60);
    }

    // The tagger loaded before the weights were read in place: decoded by
    // dlib and read through a string stream.
    std::shared_ptr<pii_sequence_tagger> old_loaded_tagger(const std::string& text)
    {
        auto tagger = std::make_shared<pii_sequence_tagger>();
        std::istringstream in(old_decode_model_text(text));
        deserialize(*tagger, in);
        check_pii_feature_contract(in);
        return tagger;
    }

    void expect_same_tagger(const pii_sequence_tagger& got, const pii_sequence_tagger& expected)
    {
        EXPECT_EQ(got.is_trained(), expected.is_trained());
        EXPECT_EQ(got.features().hash_bits(), expected.features().hash_bits());
        // Must stop the comparison when the sizes differ, since the memcmp below reads that many
        // doubles from both sides.
        ASSERT_EQ(got.weights().size(), expected.weights().size());
        // Compares bits rather than values: 0.0 and -0.0 count as different here, though == would
        // call them equal.
        EXPECT_EQ(std::memcmp(got.weights().data(), expected.weights().data(), got.weights().size() * sizeof(double)),
                  0);
        const std::string sentence = "Le dossier a été transmis par Thibaude Kerjean, 12 rue Pasteur, 69003 Lyon.";
        const auto a = got.find(sentence), b = expected.find(sentence);
        // The loop indexes both lists by the length of the first, so unequal lengths have to end
        // the check here.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].begin, b[i].begin);
            EXPECT_EQ(a[i].end, b[i].end);
            EXPECT_EQ(a[i].type, b[i].type);
            EXPECT_EQ(std::memcmp(&a[i].score, &b[i].score, sizeof a[i].score), 0);
        }
    }

    // The embedded tagger and the committed model file (as MVT_MODEL_FILE
    // reads it) load to the tagger of the old reading, weight for weight.
    TEST(ModelLoading, TheTaggerIsTheOneOfTheOldReading)
    {
        const std::string model_file = std::string(MVT_SOURCE_DIR) + "/tools/model_training/models/pii_tagger.dat";
        std::vector<std::string> texts = {tagger_text(), model_training::model_file_text(model_file)};
        // A build whose embedded tagger text is empty is still tested with the other two texts.
        if (!tagger_model_text().empty())
            texts.push_back(tagger_model_text());
        for (const std::string& text : texts) {
            const engine_models models = load_models_from(text, "");
            ASSERT_TRUE(models.tagger);
            // Both readings start from the same string, so a difference can come just from the way
            // it is read.
            expect_same_tagger(*models.tagger, *old_loaded_tagger(text));
        }
    }
}
