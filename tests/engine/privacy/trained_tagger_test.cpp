// The trained tagger of tools/model_training: its stream carries the
// feature contract of this build (a changed list or feature shows here
// until the model is retrained), the embedded text is that model, and it
// finds persons whose first names the lists lack, which the rules miss.
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_models.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_operations.h"
#include "engine/privacy/embedded_model_data.h"
#include "engine/privacy/model_loading.h"
#include "engine/privacy/pii_feature_contract.h"
#include "engine/pseudonymize/crypto/sha256.h"
#include "engine/interface/text_checks.h"
#include "tests/engine/privacy/privacy_test_support.h"
#include "tools/model_training/labelled_texts.h"

#include <dlib/serialize.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace dlib;

namespace
{
    std::string committed_model() { return privacy_test::committed_model_file("pii_tagger.dat"); }

    // Trains a tagger on one three-word sentence while the test runs and returns its stream with
    // no contract record behind it. The tests below append a record of their choice, so each case
    // differs from the plain stream in nothing but those last bytes.
    std::string small_tagger()
    {
        using privacy_test::labelled_sentence;
        const std::vector<labelled_sentence> s = {{{{"merci", 0}, {"Paul", 1}, {"Martin", 3}}}};
        return privacy_test::serialized_tagger(privacy_test::train_tagger(s, 12));
    }

    // Puts the stream into the embedded text form and loads it with an empty span model. Success
    // and failure both come back as a string, so a caller compares the exact message, or
    // "(loaded)" when nothing was thrown.
    std::string failure_of(const std::string& stream)
    {
        try {
            load_models_from(privacy_test::embedded_text_of(stream), "");
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(loaded)";
    }

    TEST(TrainedTagger, TheContractIsCheckedAtLoad)
    {
        // Four records to append: the one this build writes, one with the right tag and a digest
        // of full length that differs, one with the right tag and a digest of four characters, and
        // one with an unknown tag.
        std::ostringstream recorded;
        write_pii_feature_contract(recorded);
        std::ostringstream other, damaged, foreign;
        serialize(std::string("pii_feature_contract"), other);
        serialize(std::string(64, '0'), other);
        serialize(std::string("pii_feature_contract"), damaged);
        serialize(std::string("0a1b"), damaged);
        serialize(std::string("something_else"), foreign);

        EXPECT_EQ(failure_of(small_tagger()), "(loaded)");  // no record: a test's own tagger
        EXPECT_EQ(failure_of(small_tagger() + recorded.str()), "(loaded)");
        // The message quotes the first 12 characters of both digests, hence twelve zeros out of
        // the 64 written above and substr(0, 12) of this build's own.
        EXPECT_EQ(failure_of(small_tagger() + other.str()),
                  "check_pii_feature_contract: the tagger was trained on other word lists or features (its "
                  "contract 000000000000, this build's " +
                      pii_feature_contract_digest().substr(0, 12) + "): retrain it (tools/model_training/README.md)");
        // A digest of the wrong length is reported as damage and not as another contract, so
        // retraining is not advised for a broken stream.
        EXPECT_EQ(failure_of(small_tagger() + damaged.str()),
                  "The feature contract of the pii_sequence_tagger is damaged.");
        EXPECT_EQ(failure_of(small_tagger() + foreign.str()), "Unexpected record found after the pii_sequence_tagger.");
    }

    // Fails when a word list the features read, the tokenizer, folding or a
    // feature changed after the committed model was trained.
    TEST(TrainedTagger, TheCommittedModelHasThisBuildsContract)
    {
        const std::string model = committed_model();
        // Stops here on an empty string, because deserialize would throw on it and hide the
        // reason.
        ASSERT_FALSE(model.empty()) << "tools/model_training/models/pii_tagger.dat is missing";
        std::istringstream in(model);
        pii_sequence_tagger tagger;
        // The stream is read in the order it was written: the tagger, then the tag, then the
        // digest. Reading the tagger is what moves the stream to the record, so it cannot be left
        // out.
        deserialize(tagger, in);
        EXPECT_TRUE(tagger.is_trained());
        std::string tag, digest;
        deserialize(tag, in);
        deserialize(digest, in);
        EXPECT_EQ(tag, "pii_feature_contract");
        EXPECT_EQ(digest, pii_feature_contract_digest())
            << "the word lists or the tagger's features changed since the model was trained: retrain it and "
               "embed it again (tools/model_training/README.md)";
    }

    // The generated source holds the committed model or nothing.
    TEST(TrainedTagger, TheEmbeddedTextIsTheCommittedModel)
    {
        const std::string text = tagger_model_text();
        if (text.empty())
            GTEST_SKIP() << "no tagger is embedded in this build";
        // Compares the decoded bytes, so the model file and the generated source have to be
        // renewed together.
        EXPECT_EQ(decode_model_text(text), committed_model());
    }

    // The sentences of bench/data/model_hand_written.txt without their
    // "[P|...]" marks.
    std::vector<std::string> hand_written_sentences()
    {
        return model_training::read_marked_sentences(std::string(MVT_SOURCE_DIR) + "/bench/data/model_hand_written.txt");
    }

    // What the committed model finds in the held-out texts and the
    // hand-written sentences, every span's bytes, label and score bit for
    // bit, as recorded before find was made faster (bench/tagger_outputs
    // writes the same answers in full). A retrained model records its own.
    TEST(TrainedTagger, TheCommittedModelAnswersAsRecorded)
    {
        const std::string model = committed_model();
        // The expected digest below belongs to one model. Any other file, a missing one that reads
        // as empty included, skips the test instead of failing it.
        if (to_hex(sha256_digest(model)) != "2fc9777994d00bd4ab9e9f8ab54dd4b9a4dda51c128543c1cd5374320a85efe1")
            GTEST_SKIP() << "the answers were recorded for another model";
        const engine_models models = load_models_from(privacy_test::embedded_text_of(model), "");
        std::vector<std::string> texts;
        for (const auto& r : model_training::read_labelled_texts(std::string(MVT_SOURCE_DIR) +
                                                                 "/bench/data/model_evaluation.tsv"))
            texts.push_back(r.text);
        // The counts are part of the recording: a text added or removed would change the hash.
        // Checking 2500 and 250 first tells changed input files apart from changed answers.
        ASSERT_EQ(texts.size(), 2500u);
        const std::vector<std::string> sentences = hand_written_sentences();
        ASSERT_EQ(sentences.size(), 250u);
        // The order matters, since one hash runs over all 2750 texts: the evaluation texts first,
        // then the hand-written sentences.
        texts.insert(texts.end(), sentences.begin(), sentences.end());
        sha256 hash;
        for (const std::string& text : texts) {
            // Marks the start of each text. Without it a span that moved from one text to the next
            // would leave the hash as it was, and texts with no span would leave no trace.
            hash.update("text\n");
            for (const pii_span& s : models.tagger->find(text)) {
                // Takes the score's bit pattern, so that a difference in the last bit counts,
                // which a rounded decimal could hide. A double of 0.5 would print as
                // 3fe0000000000000.
                std::uint64_t bits;
                std::memcpy(&bits, &s.score, sizeof bits);
                // Two numbers of up to 20 digits, 16 hexadecimal digits, four separators and the
                // closing zero take 61 bytes, which leaves 67 for the label. snprintf would cut a
                // longer label and not write past the array.
                char line[128];
                std::snprintf(line, sizeof line, "%" PRIu64 "-%" PRIu64 " %s %016" PRIx64 "\n", s.begin, s.end,
                              s.type.c_str(), bits);
                hash.update(line);
            }
        }
        unsigned char digest[32];
        hash.final(digest);
        EXPECT_EQ(to_hex(digest, sizeof digest), "a705ad9d375666f1c2770252d7964421cd93634848804bc348fcea4a59a786f6");
    }

    // A sentence's final period after a street, postcode or town is left
    // out of the span.
    TEST(TrainedTagger, LeavesTheSentencePeriodOutOfPlaces)
    {
        const engine_models models = load_models_from(privacy_test::embedded_text_of(committed_model()), "");
        const char* const texts[] = {
            "Le colis part de 69003 Lyon.",
            "Envoyez le chèque à Transports Morel, 12 rue Pasteur, 69003 Lyon.",
            "Adresse : 4 place du Marché, 69003 Lyon.\nMerci.",
            "Please write to 27 Larch Avenue, Leeds LS6 2QT.",
            "Das Paket geht an Lindenstraße 14, 10115 Berlin.",
            "Il pacco parte da Via dei Tigli 14, 20121 Milano.",
            "El paquete sale de Calle Mayor 5, 28013 Madrid.",
            "Ich wohne in 80331 München.",
        };
        for (const std::string text : texts) {
            bool place = false;
            // Asks the tagger directly, so neither the rules nor any later step of the engine can
            // trim the span first.
            for (const pii_span& s : models.tagger->find(text)) {
                if (s.type != "STREET_ADDRESS" && s.type != "POSTAL_CODE" && s.type != "CITY")
                    continue;
                place = true;
                // The end is exclusive, so the last byte of a span is at end - 1. In the first
                // text "Lyon" covers bytes 23 to 27 and the period is byte 27: a span 23-27
                // passes, a span 23-28 fails.
                EXPECT_NE(text[s.end - 1], '.') << text << ": " << text.substr(s.begin, s.end - s.begin);
            }
            // Without this a tagger that finds no place at all would pass, as the loop above would
            // check nothing.
            EXPECT_TRUE(place) << text;
        }
    }

    // Persons whose first names are not in the lists, in contexts the rules
    // do not read as persons.
    struct unlisted_person
    {
        // The name must occur in the text word for word, and its part before the first space is
        // taken as the first name. The second row holds two persons, of whom the first is checked.
        const char* text;
        const char* name;
    };
    const unlisted_person unlisted[] = {
        {"Le dossier a été transmis par Thibaude Kerjean.", "Thibaude Kerjean"},
        {"Anwesend: Almut Hinrichsen und Okko Tjaden.", "Almut Hinrichsen"},
        {"La pratica è stata inviata da Ezechiele Brambilla.", "Ezechiele Brambilla"},
        {"Yo, Tiburcio Larrañaga, con domicilio en Soria, declaro que los datos son ciertos.", "Tiburcio Larrañaga"},
    };

    // Tells whether any span shares at least one byte with [begin, end). "Thibaude Kerjean" covers
    // bytes 32 to 48 of its sentence: a span 41-48 over the family name counts, one that ends at
    // 32 merely touches and does not.
    bool person_over(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& persons, std::uint64_t begin,
                     std::uint64_t end)
    {
        for (const auto& [b, e] : persons)
            if (b < end && begin < e)
                return true;
        return false;
    }

    // Runs the whole engine, rules and models together, on each row and expects a PERSON span that
    // overlaps the name. Finding part of the name is enough.
    void expect_unlisted_persons_found(const std::string& tagger, const std::string& span_model)
    {
        // Static because the lambdas below capture nothing and may still be called after this
        // function returns.
        static std::string tagger_text, span_text;
        tagger_text = privacy_test::embedded_text_of(tagger);
        span_text = span_model.empty() ? std::string() : privacy_test::embedded_text_of(span_model);
        // Has to come before the engine is built: models that are already loaded would not be
        // replaced by texts set later.
        set_engine_model_texts({[] { return tagger_text; }, [] { return span_text; }});
        const morvantel::engine engine(std::string(32, '\x27'), {});
        for (const auto& row : unlisted) {
            const std::string t = row.text, name = row.name;
            // Guards the premise of the test. If the first name were added to the list, the row
            // would no longer show what the model contributes, and it fails here instead of
            // passing for another reason.
            ASSERT_FALSE(first_names().contains(fold_text(name.substr(0, name.find(' '))))) << name;
            // Offsets count bytes, not letters: the ñ of "Larrañaga" takes two.
            const std::uint64_t begin = t.find(name), end = begin + name.size();
            std::vector<std::pair<std::uint64_t, std::uint64_t>> persons;
            const morvantel::json spans = engine.detect(t);
            for (const morvantel::json& s : spans.items())
                if (s.member("type").string_or("") == "PERSON")
                    persons.emplace_back(s.member("begin").integer_or(0), s.member("end").integer_or(0));
            EXPECT_TRUE(person_over(persons, begin, end)) << t;
        }
    }

    TEST(TrainedTagger, FindsPersonsOutsideTheFirstNames)
    {
        expect_unlisted_persons_found(committed_model(), "");
    }

    // The same with the span model beside the tagger, as the engine embeds
    // them (each test runs in a process of its own: the models load once).
    TEST(TrainedTagger, FindsPersonsOutsideTheFirstNamesWithTheSpanModel)
    {
        expect_unlisted_persons_found(committed_model(), privacy_test::committed_model_file("pii_span_model.dat"));
    }

    // The control for the two tests above: the same sentences go through a detector that is given
    // options and no model. A rule that starts to cover one of these names fails here, and the row
    // then needs replacing.
    TEST(TrainedTagger, TheRulesAloneMissThem)
    {
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        pii_detector detector(options);
        for (const auto& row : unlisted) {
            const std::string t = row.text, name = row.name;
            const std::uint64_t begin = t.find(name), end = begin + name.size();
            // One detector serves all rows, so what it learned from the previous sentence is
            // cleared first. Learning the text comes before searching it.
            detector.reset_memory();
            learn_text(detector, t);
            std::vector<std::pair<std::uint64_t, std::uint64_t>> persons;
            for (const detected_span& s : detector.find_spans(t, detect_context{}))
                if (s.kind == KIND_PERSON)
                    persons.emplace_back(s.begin, s.end);
            EXPECT_FALSE(person_over(persons, begin, end)) << t;
        }
    }
}
