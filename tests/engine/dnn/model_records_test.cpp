/*
 * Checks how tagger records and span model headers are read from and written to dlib streams, with
 * damaged input matched by its exact error message. tagger_stream builds whole records from
 * numbers, while stream_of_weights takes each weight as raw bytes so that a test can plant odd or
 * broken ones. expect_same_outcome reads the same bytes twice, through an ordinary string stream
 * and through a byte_view_buffer, and requires the same record, end position or error. A weight
 * count has to equal 2^hash_bits + 240, which is why 1264 recurs beside 10 hash bits.
 */
#include "engine/dnn/model_records.h"

#include "engine/dnn/serialized_numbers.h"
#include "tests/engine/dnn/dnn_test_support.h"

#include <dlib/serialize.h>

#include <cfloat>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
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
        // An untrained stream ends here, so the remaining arguments are ignored.
        if (!trained)
            return out.str();
        serialize(features_tag, out);
        serialize(hash_bits, out);
        matrix<float, 0, 1> w(weights);
        // The values run from -3.5 to 2.5 in steps of 1, which a float holds exactly; weight 3 is
        // 3 - 3.5 = -0.5.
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
        // 2^10 hashed weights plus 240 more make 1264.
        const pii_tagger_record r =
            read_tagger(tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 10, 1024 + 240));
        EXPECT_TRUE(r.trained);
        EXPECT_EQ(r.hash_bits, 10u);
        ASSERT_EQ(r.weights.size(), 1264u);
        EXPECT_EQ(r.weights[3], -0.5);
        std::ostringstream out;
        write_pii_tagger_record(r, out);
        // The record keeps weights as double, so equal bytes also show that writing them back as
        // float loses nothing.
        EXPECT_EQ(out.str(), tagger_stream("pii_sequence_tagger", true, "pii_tagger_features", 10, 1264));
    }

    TEST(TaggerRecord, AnUntrainedStreamEndsAfterItsFlag)
    {
        std::string bytes = tagger_stream("pii_sequence_tagger", false, "", 0, 0);
        // The extra text has to be still unread after the record, which shows that the reader
        // stops at the flag.
        bytes += "trailing";
        std::istringstream in(bytes);
        const pii_tagger_record r = read_pii_tagger_record(in);
        EXPECT_FALSE(r.trained);
        // An untrained record still has a usable shape: 20 hash bits and 2^20 + 240 = 1048816
        // weights.
        EXPECT_EQ(r.hash_bits, 20u);
        EXPECT_EQ(r.weights.size(), (1u << 20) + 240);
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, "trailing");
    }

    TEST(TaggerRecord, DamagedStreamsAreRefused)
    {
        // The row with 9 bits carries the matching count, 512 + 240 = 752, so only the hash size
        // can be at fault. The last two rows miss 1264 by one on either side.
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
        // dlib's matrix form begins with the row and column counts, both negated. Writing them by
        // hand announces 33554672 weights without having to build them.
        serialize(-((1L << 25) + 240), out);
        serialize(-1L, out);
        // The message has to be dlib's: a complaint about the weights not matching the features
        // would mean the count itself was refused.
        const std::string message = dnn_test::raised_message([&] { read_tagger(out.str()); });
        EXPECT_NE(message.find("Error deserializing"), std::string::npos) << message;
    }

    // A trained tagger stream of 2^10 feature weights with the given weights'
    // bytes (each dlib's form of a float, or any bytes).
    std::string stream_of_weights(const std::vector<std::string>& weights)
    {
        std::ostringstream out;
        serialize(std::string("pii_sequence_tagger"), out);
        serialize(true, out);
        serialize(std::string("pii_tagger_features"), out);
        serialize(10UL, out);
        // The count follows the vector, so callers pass 1264 entries to match the 10 hash bits,
        // even when some entries are damaged.
        serialize(-static_cast<long>(weights.size()), out);
        serialize(-1L, out);
        for (const std::string& w : weights)
            out << w;
        return out.str();
    }

    std::string float_bytes(float value)
    {
        std::ostringstream out;
        serialize(value, out);
        return out.str();
    }

    struct record_outcome
    {
        // Empty after a successful read; otherwise record and used keep their defaults and mean
        // nothing.
        std::string error;
        pii_tagger_record record;
        std::ptrdiff_t used = 0;
    };

    record_outcome read_through(std::istream& in)
    {
        record_outcome o;
        // Only serialization_error counts as an outcome; another exception passes through and
        // fails the test.
        try {
            o.record = read_pii_tagger_record(in);
            o.used = in.tellg();
        } catch (const serialization_error& e) {
            o.error = e.what();
        }
        return o;
    }

    void expect_same_outcome(const std::string& bytes)
    {
        std::istringstream plain(bytes);
        const record_outcome expected = read_through(plain);
        // The view points into bytes and doesn't copy them, so bytes has to outlive both the view
        // and the stream.
        byte_view_buffer view(bytes);
        std::istream in(&view);
        record_outcome got;
        try {
            got.record = read_pii_tagger_record(in);
            // The end is taken from the view itself, as a distance from the start of bytes, to
            // compare with tellg of the plain stream.
            got.used = view.position() - bytes.data();
        } catch (const serialization_error& e) {
            got.error = e.what();
        }
        // The byte count is printed because callers pass many cuts of one stream, and the length
        // tells which cut failed.
        ASSERT_EQ(got.error, expected.error) << bytes.size();
        if (!expected.error.empty())
            return;
        EXPECT_EQ(got.used, expected.used);
        EXPECT_EQ(got.record.trained, expected.record.trained);
        EXPECT_EQ(got.record.hash_bits, expected.record.hash_bits);
        ASSERT_EQ(got.record.weights.size(), expected.record.weights.size());
        // Comparing bytes tells -0 from 0 and lets equal NaNs match, neither of which == on
        // doubles would do.
        EXPECT_EQ(std::memcmp(got.record.weights.data(), expected.record.weights.data(),
                              got.record.weights.size() * sizeof(double)),
                  0);
    }

    // Read in place from a byte view, a stream gives the record of dlib's
    // own reading through the stream: the weights bit for bit, the end of
    // the record, and the same error for a stream cut at any byte or damaged.
    TEST(TaggerRecord, AByteViewReadsAsTheStream)
    {
        std::mt19937 random(5);
        std::vector<std::string> weights;
        // Signed zeros, the smallest normal and subnormal values, the largest magnitude, a value
        // with no exact binary form, and the non-finite ones.
        const float specials[] = {0.0f, -0.0f, FLT_MIN, FLT_TRUE_MIN, -FLT_MAX, 0.1f,
                                  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
        for (unsigned i = 0; i < 1264; ++i) {
            std::uint32_t bits = static_cast<std::uint32_t>(random());
            float value;
            std::memcpy(&value, &bits, sizeof value);
            // Every third weight is a special, taken in turn: i = 0 gives the first, i = 21 the
            // eighth and i = 24 the first again. The others are random bit patterns, NaNs
            // included.
            weights.push_back(float_bytes(i % 3 == 0 ? specials[i / 3 % std::size(specials)] : value));
        }
        const std::string whole = stream_of_weights(weights) + "after";
        // n runs up to the full size, so the last rounds cut only the trailing text, and there the
        // record has to be read whole.
        for (std::size_t n = 0; n <= whole.size(); ++n)
            expect_same_outcome(whole.substr(0, n));

        // Weights in dlib's older text form are dlib's to read; a damaged
        // binary weight is refused by dlib's message.
        const struct
        {
            // The index of the weight whose bytes are replaced; 1263 is the last one, directly
            // before the trailing text.
            std::size_t at;
            const char* bytes;
        } rows[] = {
            {0, "0.25 "}, {7, "inf "}, {1263, "-1e-3 "}, {8, "nan "}, {9, "0.5"},
            {10, "\x0A\x01"}, {11, "\x01\x05\x03"}, {12, "\x01\x05\x01"}, {1263, "\x09"},
        };
        for (const auto& row : rows) {
            // Starting from a copy leaves a single changed weight in each stream.
            std::vector<std::string> changed = weights;
            changed[row.at] = row.bytes;
            expect_same_outcome(stream_of_weights(changed) + "after");
        }
        std::vector<std::string> text_weight = weights;
        text_weight[3] = "0.25 ";
        const std::string bytes = stream_of_weights(text_weight);
        byte_view_buffer view(bytes);
        std::istream in(&view);
        // expect_same_outcome also passes when both readings fail, so the value is checked here to
        // show that a text weight is really read.
        EXPECT_EQ(read_pii_tagger_record(in).weights[3], 0.25);
    }

    std::string span_header(long e, long b, long h, bool trained, long window)
    {
        std::ostringstream out;
        // The header comes from the production writer, so these tests check the reader and the
        // writer against each other and not against fixed bytes.
        write_pii_span_model_header({e, b, h, trained, window}, out);
        return out.str();
    }

    TEST(SpanModelHeader, ReadsWindowsFrom16To4096)
    {
        // 16 and 4096 are the accepted ends of the range; the loop below takes the values just
        // outside them, and a negative one.
        for (const long window : {16L, 256L, 4096L})
        {
            std::istringstream in(span_header(64, 2, 2, true, window));
            const pii_span_model_header h = read_pii_span_model_header(in, 64, 2, 2);
            EXPECT_EQ(h.window_length, window);
            EXPECT_TRUE(h.trained);
        }
        for (const long window : {15L, 4097L, -1L})
        {
            // The shape matches what the reader is told to expect, so the window is the only
            // reason to refuse.
            std::istringstream in(span_header(64, 2, 2, true, window));
            EXPECT_TRUE(raises<serialization_error>(
                [&] { read_pii_span_model_header(in, 64, 2, 2); },
                "Invalid window length found while deserializing dlib::pii_span_model."));
        }
    }

    TEST(SpanModelHeader, AnotherShapeOrTagIsRefused)
    {
        // The window of 256 is valid, so the refusal comes from the shape, and the message lists
        // the stored numbers before the expected ones.
        std::istringstream small(span_header(128, 4, 4, true, 256));
        EXPECT_TRUE(raises<serialization_error>(
            [&] { read_pii_span_model_header(small, 64, 2, 2); },
            "This pii_span_model was trained with embedding dimension 128, 4 layers and 4 heads, not 64, 2 and 2."));
        std::ostringstream out;
        // The stream holds nothing after the tag, so this message can appear only if the tag is
        // checked before the next field is read.
        serialize(std::string("pii_span"), out);
        std::istringstream other(out.str());
        EXPECT_TRUE(raises<serialization_error>([&] { read_pii_span_model_header(other, 64, 2, 2); },
                                                "Unexpected version found while deserializing dlib::pii_span_model."));
    }
}
