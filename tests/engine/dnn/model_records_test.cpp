#include "engine/dnn/model_records.h"

#include "tests/engine/dnn/dnn_test_support.h"

#include <dlib/serialize.h>

#include <sstream>

using namespace dlib;
using dnn_test::raises;

namespace
{
    // A tagger stream written field by field.
    std::string tagger_stream(const std::string& tag, bool trained, const std::string& features_tag,
                              unsigned long hash_bits, long weights)
    {
        std::ostringstream out;
        serialize(tag, out);
        serialize(trained, out);
        if (!trained)
            return out.str();
        serialize(features_tag, out);
        serialize(hash_bits, out);
        matrix<float, 0, 1> w(weights);
        for (long i = 0; i < weights; ++i)
            w(i) = static_cast<float>(i % 7) - 3.5f;
        serialize(w, out);
        return out.str();
    }

    pii_tagger_record read_tagger(const std::string& bytes)
    {
        std::istringstream in(bytes);
        return read_pii_tagger_record(in);
    }

    TEST(TaggerRecord, ReadsTheWeightsOfItsHashSize)
    {
        const pii_tagger_record r =
            read_tagger(tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 10, 1024 + 240));
        EXPECT_TRUE(r.trained);
        EXPECT_EQ(r.hash_bits, 10u);
        ASSERT_EQ(r.weights.size(), 1264u);
        EXPECT_EQ(r.weights[3], -0.5);
        std::ostringstream out;
        write_pii_tagger_record(r, out);
        EXPECT_EQ(out.str(), tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 10, 1264));
    }

    TEST(TaggerRecord, AnUntrainedStreamEndsAfterItsFlag)
    {
        std::string bytes = tagger_stream("pii_sequence_tagger", false, "", 0, 0);
        bytes += "trailing";
        std::istringstream in(bytes);
        const pii_tagger_record r = read_pii_tagger_record(in);
        EXPECT_FALSE(r.trained);
        EXPECT_EQ(r.hash_bits, 20u);
        EXPECT_EQ(r.weights.size(), (1u << 20) + 240);
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, "trailing");
    }

    TEST(TaggerRecord, DamagedStreamsAreRefused)
    {
        const struct
        {
            std::string bytes;
            const char* message;
        } rows[] = {
            {tagger_stream("pii_tagger", true, "pii_tagger_features", 10, 1264),
             "Unexpected version found while deserializing dlib::pii_sequence_tagger."},
            {tagger_stream("pii_sequence_tagger", true, "features", 10, 1264),
             "Unexpected version found while deserializing dlib::pii_tagger_features."},
            {tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 9, 752),
             "Invalid hash size found while deserializing dlib::pii_tagger_features."},
            {tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 27, 0),
             "Invalid hash size found while deserializing dlib::pii_tagger_features."},
            {tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 10, 1265),
             "The weights of a pii_sequence_tagger do not match its features."},
            {tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 10, 1263),
             "The weights of a pii_sequence_tagger do not match its features."},
        };
        for (const auto& row : rows)
            EXPECT_TRUE(raises<serialization_error>([&] { read_tagger(row.bytes); }, row.message));
        // A weight count of 2^25 + 240 is accepted before any weight is read;
        // the stream then ends too early for dlib's reading.
        std::ostringstream out;
        serialize(std::string("pii_sequence_tagger"), out);
        serialize(true, out);
        serialize(std::string("pii_tagger_features"), out);
        serialize(25UL, out);
        serialize(-((1L << 25) + 240), out);
        serialize(-1L, out);
        const std::string message = dnn_test::raised_message([&] { read_tagger(out.str()); });
        EXPECT_NE(message.find("Error deserializing"), std::string::npos) << message;
    }

    std::string span_header(long e, long b, long h, bool trained, long window)
    {
        std::ostringstream out;
        write_pii_span_model_header({e, b, h, trained, window}, out);
        return out.str();
    }

    TEST(SpanModelHeader, ReadsWindowsFrom16To4096)
    {
        for (const long window : {16L, 256L, 4096L})
        {
            std::istringstream in(span_header(64, 2, 2, true, window));
            const pii_span_model_header h = read_pii_span_model_header(in, 64, 2, 2);
            EXPECT_EQ(h.window_length, window);
            EXPECT_TRUE(h.trained);
        }
        for (const long window : {15L, 4097L, -1L})
        {
            std::istringstream in(span_header(64, 2, 2, true, window));
            EXPECT_TRUE(raises<serialization_error>(
                [&] { read_pii_span_model_header(in, 64, 2, 2); },
                "Invalid window length found while deserializing dlib::pii_span_model."));
        }
    }

    TEST(SpanModelHeader, AnotherShapeOrTagIsRefused)
    {
        std::istringstream small(span_header(128, 4, 4, true, 256));
        EXPECT_TRUE(raises<serialization_error>(
            [&] { read_pii_span_model_header(small, 64, 2, 2); },
            "This pii_span_model was trained with embedding dimension 128, 4 layers and 4 heads, not 64, 2 and 2."));
        std::ostringstream out;
        serialize(std::string("pii_span"), out);
        std::istringstream other(out.str());
        EXPECT_TRUE(raises<serialization_error>([&] { read_pii_span_model_header(other, 64, 2, 2); },
                                                "Unexpected version found while deserializing dlib::pii_span_model."));
    }
}
