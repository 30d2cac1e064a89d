/*
 * Checks the span model from its separate steps up to whole calls of find. The step tests follow
 * the path of a text: invisible characters are taken out, windows are laid over the bytes, labels
 * are decoded under the continue rule, and spans are mapped back to the given text. Helpers build
 * labels and log-probabilities by hand, so those tests need no network. The model tests read
 * weights from a string stream before they call find, except the one that expects a refusal.
 * Labels are numbered 0 for none, odd for the first byte of a span, and the next even number for
 * its other bytes.
 */
#include "engine/privacy/pii_span_model.h"

#include "engine/privacy/pii_span_recognizer.h"
#include "tests/engine/privacy/privacy_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

using namespace dlib;

namespace
{
    using starts = std::vector<std::size_t>;

    TEST(SpanModelSteps, WindowsAndTheirOwners)
    {
        EXPECT_EQ(span_window_starts(256, 256), (starts{0}));
        EXPECT_EQ(span_window_starts(10, 256), (starts{0}));
        // A further window is pulled back so that it ends with the text: for 257 bytes the second
        // starts at 257 - 256 = 1.
        EXPECT_EQ(span_window_starts(257, 256), (starts{0, 1}));
        // Here the step is 192, three quarters of a window. A fifth start at 768 would end at
        // 1024, past the text, so it becomes 1000 - 256 = 744.
        EXPECT_EQ(span_window_starts(1000, 256), (starts{0, 192, 384, 576, 744}));
        // A byte held by both windows goes to the one that shows more context on its shorter side.
        // Byte 129 has 126 bytes after it in window 0, but 128 before and 127 after in window 1,
        // so window 1 owns it. Byte 128 has 127 on its shorter side in both, and the tie goes to
        // the earlier window.
        const auto owners = span_window_owners(257, 256, span_window_starts(257, 256));
        EXPECT_EQ(owners[0], 0u);
        EXPECT_EQ(owners[128], 0u);
        EXPECT_EQ(owners[129], 1u);
        EXPECT_EQ(owners[256], 1u);
    }

    TEST(SpanModelSteps, TheBytesTheNetworkReads)
    {
        const span_model_input a = span_model_bytes("Du\xC2\xADpont");
        EXPECT_EQ(a.bytes, "Dupont");
        // There is one offset more than there are bytes, the last being the length of the given
        // text. The soft hyphen fills offsets 2 and 3, so "p" maps to 4.
        EXPECT_EQ(a.offsets, (std::vector<std::uint64_t>{0, 1, 4, 5, 6, 7, 8}));
        // Malformed bytes stay, alone; a lone zero-width space goes.
        const span_model_input b = span_model_bytes("\xFF" "a\xE2\x80\x8B\xC3\xA9\xC3");
        EXPECT_EQ(b.bytes, "\xFF" "a\xC3\xA9\xC3");
        // The zero-width space took offsets 2 to 4, hence the jump from 1 to 5. The last \xC3 has
        // no second byte and is kept at 7.
        EXPECT_EQ(b.offsets, (std::vector<std::uint64_t>{0, 1, 5, 6, 7, 8}));
        EXPECT_TRUE(span_model_bytes("\xC2\xAD\xC2\xAD").bytes.empty());
    }

    // Log-probabilities that favour one label per byte.
    std::vector<float> favouring(const std::vector<unsigned long>& labels)
    {
        // The favoured label gets 0.9 and 14 others share the remaining 0.1, so a row of 15 labels
        // sums to one. The gap is wide enough that decoding leaves the favoured label just where
        // the rule forbids it.
        std::vector<float> logp(labels.size() * pii_label_count, std::log(0.1f / 14));
        for (std::size_t j = 0; j < labels.size(); ++j)
            logp[j * pii_label_count + labels[j]] = std::log(0.9f);
        return logp;
    }

    // Labels of a text: B over the first byte of each marked range, I after.
    std::vector<unsigned long> marked(std::size_t n, std::initializer_list<std::tuple<std::size_t, std::size_t, unsigned long>> ranges)
    {
        std::vector<unsigned long> labels(n, 0);
        // For a range {5, 13, 3}, byte 5 gets label 3 and bytes 6 to 12 get label 4. The end is
        // exclusive, and the range counts bytes left after stripping, not bytes of the given text.
        for (const auto& [b, e, y] : ranges)
            for (std::size_t j = b; j < e; ++j)
                labels[j] = j == b ? y : y + 1;
        return labels;
    }

    // Runs stripping, decoding and span building on one text, and gives each span as "text/TYPE".
    // The labels must match the stripped bytes in number, while the spans are cut from the
    // unstripped text, so a wrong offset shows up as a wrong string.
    std::vector<std::string> answer_texts(const std::string& text, const std::vector<unsigned long>& labels)
    {
        const span_model_input in = span_model_bytes(text);
        std::vector<std::string> out;
        for (const pii_span& s : span_model_answer(in, text, favouring(labels)))
            out.push_back(text.substr(s.begin, s.end - s.begin) + "/" + s.type);
        return out;
    }

    TEST(SpanModelSteps, DecodingNeverContinuesAcrossABreak)
    {
        // Continue labels are favoured at the start and over the line break.
        std::vector<unsigned long> labels = {2, 2, 2, 2, 2, 2, 2};
        const std::string text = "ab\ncd e";
        // The favoured labels cannot stand as they are. The best path the rule allows is 1, 2, 0,
        // 1, 2, 2, 2: a span opens, the line break closes it, and a new one has to open after it.
        const auto decoded = span_constrained_labels(favouring(labels), text);
        EXPECT_FALSE(decoded[0] % 2 == 0 && decoded[0] != 0);
        EXPECT_EQ(decoded[2], 0u);
        for (std::size_t j = 1; j < decoded.size(); ++j)
            if (decoded[j] != 0 && decoded[j] % 2 == 0) {
                // A continue label follows itself or the begin label just below it: 2 may come
                // after 1 or 2, never after 0 or 3.
                EXPECT_TRUE(decoded[j - 1] == decoded[j] || decoded[j - 1] + 1 == decoded[j]);
            }
    }

    // The constrained decoding written as its rule reads: for every label,
    // every previous label tried in order.
    std::vector<unsigned long> reference_labels(const std::vector<float>& logp, std::string_view bytes)
    {
        // A Viterbi search: score[y] holds the best total of a path that ends in label y at the
        // current byte, and back remembers the label before it. It is slow but plain, which makes
        // it a yardstick for span_constrained_labels. The text must hold at least one byte, since
        // the first is read before any loop.
        constexpr std::size_t L = pii_label_count;
        constexpr double none = -std::numeric_limits<double>::infinity();
        const auto is_break = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
        const std::size_t n = bytes.size();
        std::vector<double> score(L), next(L);
        std::vector<unsigned char> back(n * L, 0);
        // Nothing precedes the first byte, so a continue label cannot stand there, and a break
        // leaves label 0 alone.
        for (std::size_t y = 0; y < L; ++y)
            score[y] = y == 0 ? logp[0] : y % 2 == 1 ? (is_break(bytes[0]) ? none : logp[y]) : none;
        for (std::size_t t = 1; t < n; ++t) {
            for (std::size_t y = 0; y < L; ++y) {
                double best = none;
                std::size_t from = 0;
                bool found = false;
                for (std::size_t p = 0; p < L; ++p) {
                    // Paths already ruled out are skipped. A NaN score is not equal to minus
                    // infinity, so it stays a candidate.
                    if (score[p] == none || (y != 0 && y % 2 == 0 && p != y - 1 && p != y))
                        continue;
                    // The first candidate is taken whatever its value; later ones must be strictly
                    // greater. Ties therefore go to the lowest label, and a NaN taken first is
                    // never replaced, because comparisons with NaN are false. The tested function
                    // has to agree on both points.
                    if (!found || score[p] > best) {
                        best = score[p];
                        from = p;
                        found = true;
                    }
                }
                back[t * L + y] = static_cast<unsigned char>(from);
                // On a tab or line break, labels other than 0 are ruled out here, which also stops
                // a continue label on the next byte from reaching back over it.
                next[y] = (!found || (y != 0 && is_break(bytes[t]))) ? none : best + logp[t * L + y];
            }
            score.swap(next);
        }
        // The same strict comparison picks the last label, so equal totals end in the lower one.
        std::size_t y = 0;
        for (std::size_t k = 1; k < L; ++k)
            if (score[k] > score[y])
                y = k;
        std::vector<unsigned long> labels(n);
        // Walks back from the last byte. The row of byte 0 was left at zero, and what is read from
        // it is not used.
        for (std::size_t t = n; t-- > 0;) {
            labels[t] = y;
            y = back[t * L + y];
        }
        return labels;
    }

    TEST(SpanModelSteps, DecodingKeepsTheRuleOnTiesInfinitiesAndNaN)
    {
        // Scores drawn from a few values, so that ties are common, with
        // -inf and NaN among them, over bytes with breaks.
        std::mt19937 random(11);
        // The order matters, as each round draws from the front of the list: four or five values
        // stay finite, and all seven bring in minus infinity and NaN.
        const float values[] = {-0.5f, -1.0f, -1.0f, -2.0f, -7.0f, -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
        const char bytes[] = {'a', 'b', ' ', '\n', '\t', '\r', 'Z'};
        for (int round = 0; round < 3000; ++round) {
            const std::size_t n = 1 + random() % 40;
            const std::size_t kinds = round % 3 == 0 ? 7 : round % 3 == 1 ? 5 : 4;
            std::string text;
            std::vector<float> logp(n * pii_label_count);
            for (std::size_t j = 0; j < n; ++j)
                text.push_back(bytes[random() % 7]);
            for (float& v : logp)
                v = values[random() % kinds];
            // Labels are compared rather than scores, so NaN does not upset the equality. The
            // generator has a fixed seed, and the printed round is enough to find a failing case
            // again.
            ASSERT_EQ(span_constrained_labels(logp, text), reference_labels(logp, text)) << "round " << round;
        }
    }

    TEST(SpanModelSteps, SpansAreTrimmedSnappedAndMappedBack)
    {
        using list = std::vector<std::string>;
        // ", " at the end and a no-break space at the start are cut.
        EXPECT_EQ(answer_texts("Jean Dupont, x", marked(14, {{5, 13, 3}})), (list{"Dupont/FAMILY_NAME"}));
        EXPECT_EQ(answer_texts("a\xC2\xA0Lyon", marked(7, {{1, 7, 11}})), (list{"Lyon/CITY"}));
        // A span that stops inside a word takes the word, short of a case
        // change and of the next span.
        EXPECT_EQ(answer_texts("Jean Dupont", marked(11, {{0, 3, 1}, {6, 9, 3}})),
                  (list{"Jean/GIVEN_NAME", "Dupont/FAMILY_NAME"}));
        EXPECT_EQ(answer_texts("McDonald", marked(8, {{0, 2, 3}})), (list{"Mc/FAMILY_NAME"}));
        // "ab" would take the whole word, but the next span begins at byte 3, so it stops at
        // "abc"; "de" then grows to "def".
        EXPECT_EQ(answer_texts("abcdef", marked(6, {{0, 2, 1}, {3, 5, 3}})),
                  (list{"abc/GIVEN_NAME", "def/FAMILY_NAME"}));
        // Offsets of the given text, soft hyphen included.
        EXPECT_EQ(answer_texts("M Du\xC2\xADpont", marked(8, {{2, 8, 3}})), (list{"Du\xC2\xADpont/FAMILY_NAME"}));
    }

    // Sentences of exactly one window, their byte labels from marked words.
    constexpr long train_window = 32;
    struct byte_sentence
    {
        std::string text;
        std::vector<unsigned long> labels;
    };

    std::vector<byte_sentence> byte_sentences()
    {
        std::vector<byte_sentence> out;
        const auto add = [&](std::string text, std::initializer_list<std::tuple<std::size_t, std::size_t, unsigned long>> r) {
            // Padding with spaces brings the text to 32 bytes, and the labels are made afterwards
            // so that the padding is labelled 0 too. A sentence longer than the window would be
            // cut.
            text.resize(train_window, ' ');
            out.push_back({text, marked(text.size(), r)});
        };
        add("Bonjour Jean Dupont de Lyon", {{8, 12, 1}, {13, 19, 3}, {23, 27, 11}});
        add("Marie Curie habite Paris", {{0, 5, 1}, {6, 11, 3}, {19, 24, 11}});
        add("chez Acme Industries ce soir", {{5, 20, 13}});
        add("code 69001 ville de Nantes", {{5, 10, 9}, {20, 26, 11}});
        return out;
    }

    // Trains on the four sentences until they are learned by heart, then returns the written model
    // as a string, so that the test reads it like any other model stream.
    std::string trained_tiny_model()
    {
        limit_blas_threads();
        std::srand(3);
        privacy_test::tiny_network net;
        dnn_trainer<privacy_test::tiny_network, adam> trainer(net, adam(0, 0.9, 0.999));
        trainer.set_learning_rate(0.003);
        trainer.set_mini_batch_size(4);
        trainer.be_quiet();
        std::vector<matrix<int, 0, 1>> x;
        std::vector<std::vector<unsigned long>> y;
        for (const byte_sentence& s : byte_sentences()) {
            matrix<int, 0, 1> ids(train_window);
            // Going through unsigned char keeps ids within 0 to 255 where char is signed.
            for (long j = 0; j < train_window; ++j)
                ids(j) = static_cast<unsigned char>(s.text[j]);
            x.push_back(ids);
            y.push_back(s.labels);
        }
        for (int step = 0; step < 200; ++step)
            trainer.train_one_step(x, y);
        // Training steps run in a thread of the trainer. This call waits for them to finish, so
        // the network written next is complete and no longer changing.
        trainer.get_net();
        std::ostringstream out;
        write_pii_span_model<64, 2, 2>(net, true, train_window, out);
        return out.str();
    }

    TEST(SpanModel, ATrainedModelLabelsItsSentences)
    {
        std::istringstream in(trained_tiny_model());
        const pii_span_recognizer recognizer(in);
        EXPECT_EQ(recognizer.size_name(), "tiny");
        for (const byte_sentence& s : byte_sentences()) {
            std::vector<std::string> got, want;
            for (const pii_span& span : recognizer.find(s.text)) {
                got.push_back(s.text.substr(span.begin, span.end - span.begin) + "/" + span.type);
                EXPECT_GT(span.score, 0.5);
            }
            // The wanted spans come straight from the training labels, with each byte as its own
            // unit, so they do not depend on the network or its decoding.
            std::vector<std::pair<std::uint64_t, std::uint64_t>> units;
            for (std::size_t j = 0; j < s.text.size(); ++j)
                units.emplace_back(j, j + 1);
            for (const pii_span& span : pii_bio_to_spans(units, s.labels, {}))
                want.push_back(s.text.substr(span.begin, span.end - span.begin) + "/" + span.type);
            EXPECT_EQ(got, want) << s.text;
        }
        EXPECT_TRUE(recognizer.find("").empty());
        // Stripping leaves nothing of this text, so it must behave like the empty one.
        EXPECT_TRUE(recognizer.find("\xC2\xAD\xC2\xAD").empty());
    }

    TEST(SpanModel, LongTextsAreReadInWindowsWithTheSameAnswer)
    {
        // Windows of 32 bytes over a long text: each part of the answer lies
        // where the text is, and the pool keeps the copy.
        pii_span_model<64, 2, 2> model;
        std::istringstream in(privacy_test::random_span_model(32, 9));
        deserialize(model, in);
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "Jean Dupont habite Lyon. ";
        // No particular span is expected of these weights. What must hold is that spans are not
        // empty, stay inside the text and come in order without overlap, even where windows meet.
        const auto spans = model.find(text);
        for (std::size_t k = 0; k < spans.size(); ++k) {
            EXPECT_LT(spans[k].begin, spans[k].end);
            EXPECT_LE(spans[k].end, text.size());
            if (k > 0) {
                EXPECT_LE(spans[k - 1].end, spans[k].begin);
            }
        }
        EXPECT_EQ(model.pooled_networks(), 1u);
        EXPECT_EQ(model.find(text).size(), spans.size());
        EXPECT_EQ(model.pooled_networks(), 1u);
        // Reading again drops the pool.
        std::istringstream again(privacy_test::random_span_model(32, 9));
        // Pooled copies carry the weights they were made from, so keeping them over a reload would
        // mix old answers with new.
        deserialize(model, again);
        EXPECT_EQ(model.pooled_networks(), 0u);
    }

    // The fast pass of find against the network's own forward pass over the
    // same windows: a text shorter than a window, exactly one window, one
    // byte more (two windows that overlap all but a byte), a position that
    // three windows hold, and many batches of sixteen windows.
    TEST(SpanModel, TheFastPassGivesTheNetworksScores)
    {
        struct scenario
        {
            long window;
            unsigned seed;
            std::size_t length;
        };
        // With a step of three quarters, 60 bytes under a window of 32 give starts 0, 24 and 28,
        // so bytes 28 to 31 lie in three windows.
        const scenario scenarios[] = {{32, 9, 20}, {32, 9, 32}, {32, 9, 33}, {32, 9, 60}, {32, 9, 1000},
                                      {256, 4, 700}};
        const std::string sentence = "Jean Dupont habite 12 rue Victor Hugo, Lyon.\n\xC3\xA9t\xC3\xA9 ";
        for (const scenario& c : scenarios) {
            pii_span_model<64, 2, 2> model;
            std::istringstream in(privacy_test::random_span_model(c.window, c.seed));
            deserialize(model, in);
            // Without a fast pass there would be nothing to compare.
            ASSERT_TRUE(model.has_fast_pass());
            dlib::rand rnd(c.length);
            std::string bytes;
            // One byte in seven is drawn from all 256 values, so malformed sequences reach the
            // network too. The seed is the length, which makes a run repeatable.
            for (std::size_t i = 0; i < c.length; ++i)
                bytes += i % 7 == 3 ? static_cast<char>(rnd.get_random_32bit_number() % 256) : sentence[i % sentence.size()];
            const std::vector<float> fast = model.byte_log_probabilities(bytes, false);
            const std::vector<float> plain = model.byte_log_probabilities(bytes, true);
            ASSERT_EQ(fast.size(), plain.size());
            ASSERT_EQ(fast.size(), bytes.size() * pii_label_count);
            float worst = 0;
            for (std::size_t i = 0; i < fast.size(); ++i)
                worst = std::max(worst, std::abs(fast[i] - plain[i]));
            // The two passes may round differently, so they are held to a tolerance instead of
            // equality.
            EXPECT_LT(worst, 1e-4f) << "window " << c.window << ", " << c.length << " bytes";
        }
    }

    TEST(SpanModel, TwoCallsAtOnceLeaveTwoCopiesInThePool)
    {
        // Each call takes a copy of the network for itself and gives it
        // back: two that overlap need two copies, and both stay pooled for
        // later calls. Overlap is made likely with a long text and a common
        // start; rounds in which the two did not meet are tried again.
        pii_span_model<64, 2, 2> model;
        std::istringstream in(privacy_test::random_span_model(32, 5));
        deserialize(model, in);
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "Jean Dupont habite Lyon. ";
        const auto expected = model.find(text);
        ASSERT_EQ(model.pooled_networks(), 1u);
        // Stops at the first round that leaves two copies; after 50 rounds without overlap the
        // check below fails.
        for (int round = 0; round < 50 && model.pooled_networks() < 2; ++round) {
            std::atomic<int> ready{0};
            std::vector<std::size_t> sizes(2);
            std::vector<std::thread> threads;
            for (int t = 0; t < 2; ++t)
                threads.emplace_back([&, t] {
                    ++ready;
                    // Both threads spin until the other has started, so that their calls to find
                    // begin close together.
                    while (ready.load() < 2) {
                    }
                    // Each thread writes its own element, and they are read after the joins, so no
                    // lock is needed.
                    sizes[t] = model.find(text).size();
                });
            for (auto& t : threads)
                t.join();
            EXPECT_EQ(sizes[0], expected.size());
            EXPECT_EQ(sizes[1], expected.size());
            EXPECT_LE(model.pooled_networks(), 2u);
        }
        EXPECT_EQ(model.pooled_networks(), 2u);
        // A single call after them takes one copy and gives it back.
        EXPECT_EQ(model.find(text).size(), expected.size());
        EXPECT_EQ(model.pooled_networks(), 2u);
    }

    TEST(SpanRecognizer, ProbesTheSizeAndRefusesOtherStreams)
    {
        const std::string tiny = privacy_test::random_span_model(16, 1);
        std::istringstream in(tiny);
        EXPECT_EQ(pii_span_model_size(in), "tiny");
        // Probing must put the stream back at its start, because the same stream is then handed to
        // the constructor that loads it.
        EXPECT_EQ(in.tellg(), 0);
        std::istringstream junk("not a model");
        EXPECT_EQ(pii_span_model_size(junk), "");
        EXPECT_EQ(junk.tellg(), 0);
        std::ostringstream other;
        pii_span_model_header header;
        // The header is written properly, but its width of 32 belongs to no known size. No weights
        // follow it, so the refusal has to come from the header.
        header.embedding_width = 32;
        header.blocks = 2;
        header.heads = 2;
        write_pii_span_model_header(header, other);
        std::istringstream odd(other.str());
        EXPECT_EQ(pii_span_model_size(odd), "");
        try {
            pii_span_recognizer recognizer(odd);
            ADD_FAILURE() << "nothing raised";
        } catch (const serialization_error& e) {
            EXPECT_EQ(std::string(e.what()), "pii_span_recognizer: the stream holds no tiny or small span model");
        }
    }

    TEST(SpanModel, AnUntrainedModelRefusesToFind)
    {
        const pii_span_model<64, 2, 2> model;
        EXPECT_EQ(model.window_length(), 256);
        try {
            model.find("Jean");
            ADD_FAILURE() << "nothing raised";
        } catch (const fatal_error& e) {
            // The message is searched for, not compared whole, so other text around it does no
            // harm.
            EXPECT_NE(std::string(e.what()).find("pii_span_model::find(): the model is not trained"), std::string::npos);
        }
    }
}
