// Engines of a process whose model texts hold small models made here: the
// first load fails, the next one reads them, and detection through the
// models gives every thread the answer of one.
#include "engine/interface/engine.h"

#include "engine/interface/engine_impl.h"
#include "engine/interface/engine_models.h"
#include "engine/privacy/pii_recognizers.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_recognizer.h"
#include "tests/engine/privacy/privacy_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace
{
    const std::string key32(32, '\x5a');

    // Handed over by name, not called, so the engine is given functions that yield the texts, not
    // the texts themselves.
    std::string damaged_text() { return "###"; }
    std::string empty_text() { return ""; }

    std::string tagger_text()
    {
        using privacy_test::labelled_sentence;
        const std::vector<labelled_sentence> s = {
            {{{"Bonjour", 0}, {"Jean", 1}, {"Dupont", 3}, {"de", 0}, {"Lyon", 11}}},
            {{{"Marie", 1}, {"Curie", 3}, {"habite", 0}, {"Paris", 11}}},
        };
        // Trained and serialized on the first call and kept. Initialization of a local static is
        // thread-safe, so this may be called from several threads, and each call returns a copy of
        // the same bytes.
        static const std::string text =
            privacy_test::embedded_text_of(privacy_test::serialized_tagger(privacy_test::train_tagger(s)));
        return text;
    }
    std::string span_text()
    {
        // The weights are random, so the spans this model finds mean nothing. The tests below rely
        // on its size name, on the scores staying in range and on equal answers, not on which
        // words it picks.
        static const std::string text = privacy_test::embedded_text_of(privacy_test::random_span_model(32, 4));
        return text;
    }

    TEST(EngineModels, AFailedLoadFailsEveryCreationUntilALoadSucceeds)
    {
        set_engine_model_texts({damaged_text, empty_text});
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        // Eight creations compete for the first load. Each must see the failure itself, whether
        // its thread ran the load or came after another one's.
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                // The catch has to be inside the thread: an exception that leaves a thread's
                // function ends the whole process through std::terminate.
                try {
                    morvantel::engine e(key32, {});
                } catch (const std::runtime_error& error) {
                    // rfind with position 0 is a prefix test. A runtime_error with another message
                    // is swallowed but not counted, so the total then falls short of 8.
                    if (std::string(error.what()).rfind("the models of the engine cannot be read: ", 0) == 0)
                        ++failed;
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(failed.load(), 8);
        // Even a creation whose load fails first holds the BLAS library to
        // its callers' threads, before any model is read or run: its worker
        // threads never get engine data.
        using getter = int (*)();
        // The symbol is looked up at run time, so the test links without OpenBLAS. When the
        // process has no such function, dlsym gives null and the check is skipped.
        if (const auto threads_of_blas = reinterpret_cast<getter>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"))) {
            EXPECT_EQ(threads_of_blas(), 1);
        }

        // The failure above must not be remembered: with readable texts set, the next creation
        // loads again and succeeds.
        set_engine_model_texts({tagger_text, span_text});
        const morvantel::engine engine(key32, {});
        auto& inner = engine.implementation();
        ASSERT_TRUE(inner.tagger);
        ASSERT_TRUE(inner.span_model);
        EXPECT_EQ(inner.span_model->size_name(), "tiny");
        // Loaded once: later engines share the same objects.
        const morvantel::engine second(key32, {});
        // Compares the pointers, not the contents, so a second load of an equal model would fail
        // here.
        EXPECT_EQ(second.implementation().tagger, inner.tagger);

        std::string text;
        for (int i = 0; i < 30; ++i)
            text += "Bonjour Jean Dupont de Lyon, Marie Curie habite Paris.\n";
        // The recognizer every detector of the engine gets, and the engine's
        // own detection, from eight threads at once.
        const dlib::pii_model_recognizer recognizer =
            dlib::make_pii_recognizer(inner.tagger, inner.span_model, 0.5, 0.9);
        ASSERT_TRUE(recognizer.function);
        // The minimum is 0 although the threshold passed is 0.5, because with a span model the
        // recognizer also returns WEAK spans that score under the threshold.
        EXPECT_EQ(recognizer.minimum_score, 0.0);
        const auto answer_of = [&] {
            std::string out;
            for (const dlib::pii_span& s : recognizer.function(text))
                out += std::to_string(s.begin) + "-" + std::to_string(s.end) + s.type + std::to_string(s.score) + ";";
            return out + engine.detect(text).dump();
        };
        // Computed on one thread before the others start, as the reference for them.
        const std::string expected = answer_of();
        // Without this, eight empty answers would equal an empty reference and the comparison
        // would prove nothing.
        EXPECT_NE(expected.find("GIVEN_NAME"), std::string::npos);
        std::vector<std::string> answers(8);
        threads.clear();
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                // The vector already has its 8 elements and each thread writes just its own, so no
                // lock is needed. The index is captured by value because the loop goes on changing
                // it.
                for (int round = 0; round < 3; ++round)
                    answers[i] = answer_of();
            });
        for (auto& t : threads)
            t.join();
        for (const std::string& a : answers)
            EXPECT_EQ(a, expected);
    }
}

namespace
{
    TEST(EngineModels, TheRecognizerFollowsTheModelsPresent)
    {
        // Set here again, so this test does not depend on the one above having run first.
        set_engine_model_texts({tagger_text, span_text});
        const engine_models models = shared_engine_models();
        // With neither model there is nothing to call: the function is empty, and a caller has to
        // test it before use.
        EXPECT_FALSE(dlib::make_pii_recognizer(nullptr, nullptr, 0.5, 0.9).function);
        const auto tagger_only = dlib::make_pii_recognizer(models.tagger, nullptr, 0.5, 0.9);
        ASSERT_TRUE(tagger_only.function);
        EXPECT_EQ(tagger_only.minimum_score, 0.5);
        const auto span_only = dlib::make_pii_recognizer(nullptr, models.span_model, 0.5, 0.9);
        ASSERT_TRUE(span_only.function);
        EXPECT_EQ(span_only.minimum_score, 0.0);
        // A span under 0.5 must be a WEAK one of at least 0.2: WEAK at 0.3 passes, CITY at 0.3
        // does not.
        for (const dlib::pii_span& s : span_only.function("Bonjour Jean Dupont de Lyon"))
            EXPECT_TRUE(s.score >= 0.5 || (s.type == "WEAK" && s.score >= 0.2));
    }
}
