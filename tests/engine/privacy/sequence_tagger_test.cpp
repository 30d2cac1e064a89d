/*
 * Checks the tagger from raw text to scored spans: cutting text into tokens, turning labels into
 * spans, and choosing the best labels. Where the right answer is hard to write by hand, a slow and
 * simple computation supplies it: a tokenizer over decoded code points, a search through all
 * labellings, and a decoding put together from the tagger's own public steps. The references build
 * on one another, as the exhaustive search confirms best_labels(), which then judges find().
 * Random texts and weights come from fixed seeds, so a failure repeats. A tagger trained on a few
 * short sentences covers learning, finding and the stored form.
 */
#include "engine/privacy/pii_sequence_tagger.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"
#include "engine/privacy/pii_labels.h"
#include "tests/engine/privacy/privacy_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

using namespace dlib;
using privacy_test::labelled_sentence;

namespace
{
    // Tokens are half-open byte ranges into the text, so the length is second minus first and
    // multi-byte letters come out whole.
    std::vector<std::string> token_texts(const std::string& text)
    {
        std::vector<std::string> out;
        for (const auto& t : pii_tagger_tokenize(text))
            out.push_back(text.substr(t.first, t.second - t.first));
        return out;
    }

    TEST(TaggerTokens, WordsHandlesAndMarks)
    {
        using list = std::vector<std::string>;
        // Rows pair a text with its expected tokens. The soft hyphen in "Du\xC2\xADpont" does not
        // split the word and stays inside the token's bytes, because tokens point into the
        // original text.
        const struct
        {
            const char* text;
            list tokens;
        } table[] = {
            {" \t\n ", {}},
            {"Jean-Pierre Dupont", {"Jean", "-", "Pierre", "Dupont"}},
            {"J.P. Martin", {"J", ".", "P", ".", "Martin"}},
            {"a.b 3.14 fin.", {"a.b", "3.14", "fin", "."}},
            {"McDonald HTMLParser 3Dd", {"Mc", "Donald", "HTML", "Parser", "3", "Dd"}},
            {"@jdupont42 x@y", {"@jdupont42", "x", "@", "y"}},
            {"@JDupont", {"@J", "Dupont"}},
            {"Du\xC2\xADpont l\xE2\x80\x99homme", {"Du\xC2\xADpont", "l", "\xE2\x80\x99", "homme"}},
            {"\xC3\x89lise_2", {"\xC3\x89lise_2"}},
        };
        for (const auto& row : table)
            EXPECT_EQ(token_texts(row.text), row.tokens) << row.text;
    }

    // The tokenizer as it read a decoded_text: the reference of the one that
    // reads the bytes.
    std::vector<pii_tagger_token> plain_tokenize(std::string_view text)
    {
        // These code points separate tokens and yield none themselves; anything else that is
        // neither a word character nor the start of a handle becomes a token of its own.
        const auto is_blank = [](std::uint32_t c) {
            return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
                   (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                   c == 0x3000;
        };
        const auto is_word = [](std::uint32_t c) { return c == '_' || is_letter_or_digit(c); };
        // The subtraction is unsigned, so code points below '0' wrap to huge values and one
        // comparison checks both ends of the range.
        const auto is_digit = [](std::uint32_t c) { return c - '0' < 10u; };
        // The rules below compare whole code points; the offsets lead back to bytes, which is what
        // a token must hold.
        const decoded_text decoded(text, true);
        const auto& cp = decoded.code_points;
        const std::size_t n = cp.size();
        std::vector<pii_tagger_token> tokens;
        std::size_t i = 0;
        while (i < n) {
            const std::uint32_t c = cp[i];
            if (is_blank(c)) {
                ++i;
                continue;
            }
            // An '@' opens a handle only before a word character and not right after one:
            // "@jdupont42" is one token, while "x@y" gives "x", "@" and "y".
            const bool handle = c == '@' && i + 1 < n && is_word(cp[i + 1]) && !(i > 0 && is_word(cp[i - 1]));
            if (!handle && !is_word(c)) {
                tokens.emplace_back(decoded.offsets[i], decoded.offsets[i + 1]);
                ++i;
                continue;
            }
            const std::size_t start = i;
            // In a handle the case checks start one character later, so '@' itself is not taken as
            // the left side of a case change.
            const std::size_t checked_from = handle ? 2 : 1;
            std::size_t j = i + 1;
            while (j < n) {
                const std::uint32_t d = cp[j];
                if (!is_word(d)) {
                    // A dot stays inside a token only between two word characters: "3.14" holds
                    // together, but the dot ending "fin." becomes its own token.
                    if (d != '.' || j + 1 >= n || !is_word(cp[j + 1]) || !is_word(cp[j - 1]))
                        break;
                    // Initials are the exception. In "J.P." the dot is the second character of the
                    // token with capitals on both sides, so the token ends at "J"; "a.b" fails the
                    // capital test and stays whole.
                    if (j == start + 1 && is_upper_letter(cp[start]) && is_upper_letter(cp[j + 1]))
                        break;
                    ++j;
                    continue;
                }
                if (j - start >= checked_from) {
                    const std::uint32_t e = cp[j - 1];
                    // Zero stands for the end of the text. It is no lower-case letter, so the two
                    // rules that look ahead cannot fire on the last character.
                    const std::uint32_t f = j + 1 < n ? cp[j + 1] : 0;
                    // Splits "McDonald" before the 'D'.
                    if (is_lower_letter(e) && is_upper_letter(d))
                        break;
                    // The last capital of a run belongs to the word after it: in "HTMLParser" the
                    // cut falls at 'P', since 'L' precedes it and 'a' follows.
                    if (is_upper_letter(e) && is_upper_letter(d) && is_lower_letter(f))
                        break;
                    // "3Dd" splits into "3" and "Dd", while "3D" stays whole because no lower-case
                    // letter follows the 'D'.
                    if (is_digit(e) && is_upper_letter(d) && is_lower_letter(f))
                        break;
                }
                ++j;
            }
            // When the token runs to the end of the text, j equals n, so the offsets need a
            // closing entry after the last code point.
            tokens.emplace_back(decoded.offsets[start], decoded.offsets[j]);
            i = j;
        }
        return tokens;
    }

    // Texts of random pieces: ASCII of every class, '.', '@', '_', case
    // changes and digits, Latin, Greek and Cyrillic letters of both cases
    // and without a capital form, other scripts, the blanks and dashes the
    // reading normalises, the characters it leaves out, and malformed UTF-8
    // (stray, overlong, surrogate, cut and out-of-range sequences).
    TEST(TaggerTokens, ReadingTheBytesMatchesTheDecodedText)
    {
        // The NUL piece carries an explicit length, as a view made from the bare pointer would be
        // empty. Joined pieces can form new characters: "\xC3" followed by "\x80" is a valid
        // letter.
        static const std::string_view pieces[] = {
            "a", "z", "e", "A", "Z", "J", "P", "x", "Mc", "HTML", "0", "7", "3D", "_", ".", "..", "@", "@@",
            " ", "  ", "\t", "\n", "\r\n", "\v", "-", ":", ",", "'", "/", "#", "\x7F", std::string_view("\0", 1),
            "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xC3\xBF", "\xC5\x93", "\xC5\x92", "\xC4\xB8",
            "\xCE\xB1", "\xCE\x91", "\xCF\x82", "\xD0\xB4", "\xD0\x94", "\xE1\xBA\x9E", "\xE1\xBA\xA1",
            "\xE1\xBC\x80", "\xE4\xB8\xAD", "\xD8\xA7", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80",
            "\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF", "\xE3\x80\x80", "\xE1\x9A\x80", "\xE2\x80\xA8",
            "\xE2\x80\x90", "\xE2\x80\x93", "\xE2\x80\x99",
            "\xC2\xAD", "\xE2\x80\x8B", "\xE2\x80\x8D", "\xE2\x81\xA0", "\xEF\xBB\xBF",
            "\x80", "\xBF", "\xC0\xAF", "\xC1", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF0\x9F\x98",
            "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF", "\xFE",
        };
        constexpr std::size_t piece_count = sizeof pieces / sizeof pieces[0];
        dlib::rand rnd(42);
        for (int k = 0; k < 20000; ++k) {
            std::string text;
            // Between 0 and 23 pieces, so the empty text is covered too.
            const unsigned count = rnd.get_random_32bit_number() % 24;
            for (unsigned p = 0; p < count; ++p) {
                // Twelve extra values stand for single letters; four of them are multiples of
                // three and give a capital, the other eight a small letter.
                const unsigned pick = rnd.get_random_32bit_number() % (piece_count + 12);
                // The pieces past the list are ASCII letters, so that words
                // run long.
                if (pick >= piece_count)
                    text +=
                        static_cast<char>((pick % 3 == 0 ? 'A' : 'a') + rnd.get_random_32bit_number() % 26);
                else
                    text += pieces[pick];
            }
            ASSERT_EQ(pii_tagger_tokenize(text), plain_tokenize(text)) << text;
        }
    }

    TEST(TaggerLabels, RunsBecomeSpans)
    {
        EXPECT_EQ(pii_labels().size(), 7u);
        const std::vector<std::pair<std::uint64_t, std::uint64_t>> units = {{0, 4}, {5, 8}, {9, 12}, {13, 15}, {16, 20}};
        // A continue label opens a run too; two begin labels make two spans;
        // a label out of range is skipped.
        const std::vector<unsigned long> labels = {2, 2, 3, 3, 99};
        // Labels 2, 2 join units 0 and 1 into bytes 0 to 8, scored by the mean of 0.5 and 0.7.
        // Each 3 then opens a span of its own, and 99 adds nothing, which leaves three spans.
        const auto spans = pii_bio_to_spans(units, labels, {0.5, 0.7, 0.9, 1.0, 1.0});
        ASSERT_EQ(spans.size(), 3u);
        EXPECT_EQ(spans[0].begin, 0u);
        EXPECT_EQ(spans[0].end, 8u);
        EXPECT_EQ(spans[0].type, "GIVEN_NAME");
        EXPECT_EQ(spans[0].kind, KIND_PERSON);
        EXPECT_DOUBLE_EQ(spans[0].score, 0.6);
        EXPECT_EQ(spans[1].type, "FAMILY_NAME");
        EXPECT_EQ(spans[2].begin, 13u);
        // An empty confidence list is allowed and gives score 1; the checks below show that any
        // other mismatch in length raises an error.
        EXPECT_EQ(pii_bio_to_spans(units, labels, {})[0].score, 1.0);
        EXPECT_THROW(pii_bio_to_spans(units, {1}, {}), dlib::fatal_error);
        EXPECT_THROW(pii_bio_to_spans(units, labels, {1.0}), dlib::fatal_error);
    }

    TEST(TaggerLabels, KindsOfLabels)
    {
        EXPECT_EQ(kind_of_model_label("CITY"), KIND_LOCATION);
        EXPECT_EQ(kind_of_model_label("POSTAL_CODE"), KIND_LOCATION);
        EXPECT_EQ(kind_of_model_label("STREET_ADDRESS"), KIND_ADDRESS);
        EXPECT_EQ(kind_of_model_label("ORGANIZATION"), KIND_ORG);
        EXPECT_EQ(kind_of_model_label("USERNAME"), KIND_ID);
        EXPECT_EQ(kind_of_model_label("EMAIL"), KIND_EMAIL);
        // A name without a kind maps to 0 rather than raising an error.
        EXPECT_EQ(kind_of_model_label("WEAK"), 0);
    }

    // A tagger of random weights, each passed through shape.
    pii_sequence_tagger random_tagger(
        unsigned seed, const std::function<double(double)>& shape = [](double v) { return v; })
    {
        // Ten hash bits keep the table small: 1024 feature weights plus the transition weights.
        // The trained flag must be set, since find() refuses a tagger without it.
        pii_tagger_record record;
        record.trained = true;
        record.hash_bits = 10;
        record.weights.resize(pii_tagger_weight_count(10));
        dlib::rand rnd(seed);
        for (double& w : record.weights)
            w = shape(rnd.get_random_gaussian());
        return pii_sequence_tagger(record);
    }

    // Tries all 15^n labellings, so the texts must stay short: the four tokens of "M. Lyon 69"
    // already make 50625. Tabs and line ends are included because they limit which labels may
    // follow.
    TEST(SequenceTagger, ViterbiMatchesEveryLabelling)
    {
        const char* texts[] = {"Jean Dupont", "a\tb c", "x\ny z", "M. Lyon 69"};
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const pii_sequence_tagger tagger = random_tagger(seed);
            for (const char* text : texts) {
                const auto tokens = pii_tagger_tokenize(text);
                const auto records = pii_tagger_token_features(tagger.features(), text, tokens);
                const std::size_t n = records.size();
                std::vector<unsigned long> labels(n, 0), best;
                double best_score = -INFINITY;
                for (;;) {
                    const double s = tagger.labelling_score(records, labels);
                    if (s > best_score) {
                        best_score = s;
                        best = labels;
                    }
                    // Counts through the labellings like an odometer: a digit that reaches
                    // pii_label_count returns to 0 and carries into the next, so {14, 0} becomes
                    // {0, 1}. When the carry leaves the last digit, all have been tried.
                    std::size_t k = 0;
                    while (k < n && ++labels[k] == pii_label_count)
                        labels[k++] = 0;
                    if (k == n)
                        break;
                }
                const auto found = tagger.best_labels(records);
                EXPECT_EQ(found, best) << text;
                // If the labels differ but this holds, the two labellings merely tie.
                EXPECT_NEAR(tagger.labelling_score(records, found), best_score, 1e-9) << text;
            }
        }
    }

    // find() against the reference decoding (best_labels, and emission for
    // the confidences), span for span and score bit for bit: for weights a
    // float does not hold, weights it holds (find reads them as floats),
    // and weights of a few values, whose many ties show the order in which
    // equal labellings are chosen.
    TEST(SequenceTagger, FindGivesTheReferenceDecoding)
    {
        const char* texts[] = {
            "Jean Dupont",
            "Nom : DUPONT\nPrénom : Jean-Pierre\tAdresse: 12 bis rue des Érables 75011 Paris\n",
            "a\tb c\nx\ny z M. Lyon 69 @jdupont42 user_42 a.b, l\xE2\x80\x99homme",
            "Mit freundlichen Grüßen\nJürgen Müller-Lüdenscheidt, Schmidt GmbH & Co. KG, 10115 Berlin\r\nDank",
        };
        // Five thousand distinct words, enough to push the words of the texts out of their cache
        // slots in the third pass.
        std::string other_words;
        for (int k = 0; k < 5000; ++k)
            other_words += "Wort" + std::to_string(k) + (k % 9 == 0 ? "\n" : " ");
        const auto rounded = [](double v) { return static_cast<double>(static_cast<float>(v)); };
        // Rounds to multiples of 0.5, so 0.4 becomes 0.5 and 1.0 stays 1.0. Sums of such weights
        // often coincide exactly.
        const auto few = [](double v) { return std::round(v * 1.5) / 2; };
        const std::function<double(double)> shapes[] = {[](double v) { return v; }, rounded, few};
        for (unsigned seed = 1; seed <= 3; ++seed)
            for (const auto& shape : shapes) {
                const pii_sequence_tagger tagger = random_tagger(seed, shape);
                for (const char* text : texts) {
                    const auto tokens = pii_tagger_tokenize(text);
                    const auto records = pii_tagger_token_features(tagger.features(), text, tokens);
                    const auto labels = tagger.best_labels(records);
                    std::vector<double> confidences(labels.size(), 1.0);
                    // The confidence is the logistic function of the label's emission minus that
                    // of outside, so equal emissions give 0.5. Transitions do not enter it.
                    // Outside tokens keep the 1.0 they started with.
                    for (std::size_t t = 0; t < labels.size(); ++t)
                        if (labels[t] != 0)
                            confidences[t] = 1.0 / (1.0 + std::exp(-(tagger.emission(records[t], labels[t]) -
                                                                   tagger.emission(records[t], 0))));
                    const auto want = pii_bio_to_spans(tokens, labels, confidences);
                    // Three times: the second find reads the rows and the
                    // sums of the words' own features the first cached, the
                    // third follows a text of other words that took over
                    // their cache slots.
                    for (int pass = 0; pass < 3; ++pass) {
                        if (pass == 2)
                            tagger.find(other_words);
                        const auto got = tagger.find(text);
                        // Must stop the test on a mismatch, as the loop below indexes both lists
                        // by the same position.
                        ASSERT_EQ(got.size(), want.size()) << text;
                        for (std::size_t i = 0; i < got.size(); ++i) {
                            EXPECT_EQ(got[i].begin, want[i].begin) << text;
                            EXPECT_EQ(got[i].end, want[i].end) << text;
                            EXPECT_EQ(got[i].type, want[i].type) << text;
                            // Compares the bytes, because EXPECT_DOUBLE_EQ would accept a
                            // difference of a few last bits. A change in the order of summation
                            // inside find() can therefore fail here.
                            EXPECT_EQ(std::memcmp(&got[i].score, &want[i].score, sizeof(double)), 0)
                                << text << " " << got[i].score << " " << want[i].score;
                        }
                    }
                }
            }
    }

    TEST(SequenceTagger, ContinueLabelsNeverCrossALineOrATab)
    {
        pii_sequence_tagger tagger = random_tagger(4);
        const auto tokens = pii_tagger_tokenize("Jean\nDupont\tMartin");
        const auto records = pii_tagger_token_features(tagger.features(), "Jean\nDupont\tMartin", tokens);
        // The forbidden labellings put a continue label after the line end, after the tab, and on
        // the first token, where there is no run to continue. The last check shows that a begin
        // label may follow a line end.
        EXPECT_EQ(tagger.labelling_score(records, {1, 2, 0}), -INFINITY);
        EXPECT_EQ(tagger.labelling_score(records, {0, 1, 2}), -INFINITY);
        EXPECT_EQ(tagger.labelling_score(records, {2, 0, 0}), -INFINITY);
        EXPECT_EQ(tagger.labelling_score(records, {1, 3, 0}) > -INFINITY, true);
    }

    // Each word must be a single token to the tokenizer, because train_tagger() looks up the gold
    // label by token position. A word such as "Jean-Pierre" makes three tokens and would read past
    // the end of the labels.
    const std::vector<labelled_sentence>& sentences()
    {
        static const std::vector<labelled_sentence> s = {
            {{{"Bonjour", 0}, {"Jean", 1}, {"Dupont", 3}, {"de", 0}, {"Lyon", 11}}},
            {{{"Marie", 1}, {"Curie", 3}, {"habite", 0}, {"Paris", 11}}},
            {{{"contact", 0}, {"chez", 0}, {"Acme", 13}, {"Industries", 14}}},
            {{{"code", 0}, {"69001", 9}, {"ville", 0}, {"Lyon", 11}}},
            {{{"merci", 0}, {"Paul", 1}, {"Martin", 3}}},
        };
        return s;
    }

    TEST(SequenceTagger, ATrainedTaggerLabelsItsSentences)
    {
        const pii_sequence_tagger tagger = privacy_test::train_tagger(sentences());
        for (const labelled_sentence& s : sentences()) {
            const std::string text = s.text();
            const auto spans = tagger.find(text);
            std::vector<std::pair<std::string, std::string>> got, want;
            for (const auto& span : spans) {
                got.emplace_back(text.substr(span.begin, span.end - span.begin), span.type);
                // A score above 0.5 means that, averaged over the span, the chosen labels beat
                // outside on emission alone.
                EXPECT_GT(span.score, 0.5);
                EXPECT_LE(span.score, 1.0);
            }
            // The expected spans pass through the same conversion, so labels 13 and 14 become the
            // one span "Acme Industries". Confidences can be left empty, as scores are not
            // compared here.
            for (const auto& span : pii_bio_to_spans(pii_tagger_tokenize(text), privacy_test::token_labels(s), {}))
                want.emplace_back(text.substr(span.begin, span.end - span.begin), span.type);
            EXPECT_EQ(got, want) << text;
        }
        EXPECT_TRUE(tagger.find(" \n\t").empty());

        // The stored form reads back to the same tagger.
        std::istringstream in(privacy_test::serialized_tagger(tagger));
        // Starts as a default tagger with 20 hash bits, so reading must replace the size as well
        // as the weights.
        pii_sequence_tagger read;
        deserialize(read, in);
        EXPECT_TRUE(read.is_trained());
        EXPECT_EQ(read.features().hash_bits(), 16u);
        // The stored form is expected to hold floats, so the original weights are narrowed and
        // widened again before the exact comparison.
        std::vector<float> widened(tagger.weights().begin(), tagger.weights().end());
        EXPECT_EQ(read.weights(), std::vector<double>(widened.begin(), widened.end()));
    }

    TEST(SequenceTagger, AnUntrainedTaggerRefusesToFind)
    {
        const pii_sequence_tagger tagger;
        EXPECT_EQ(tagger.features().hash_bits(), 20u);
        // 2^20 feature weights, 15 * 15 transitions between labels and 15 weights for the first
        // label: 1048576 + 225 + 15.
        EXPECT_EQ(tagger.weights().size(), 1048816u);
        // Caught by hand rather than with EXPECT_THROW, because the message is checked too. It is
        // searched for as a part, so what() may hold more text around it.
        try {
            tagger.find("Jean");
            ADD_FAILURE() << "nothing raised";
        } catch (const dlib::fatal_error& e) {
            EXPECT_NE(std::string(e.what()).find("pii_sequence_tagger::find(): the tagger is not trained"),
                      std::string::npos);
        }
    }
}
