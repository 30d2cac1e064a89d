// Every allocation of a call made to fail in turn: no exception may leave an
// exported function, a failed call leaves its buffers {NULL, 0}, and a failed
// replacement leaves the engine's lists as they were.
#include "engine/interface/morvantel_engine.h"

#include "engine/formats/archive/zip_writer.h"

#include "engine/interface/engine_handle.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/engine_models.h"
#include "tests/engine/privacy/privacy_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace
{
    // 0: every allocation succeeds; n: the n-th allocation from now fails.
    thread_local std::uint64_t fail_countdown = 0;

    bool should_fail()
    {
        if (fail_countdown == 0)
            return false;
        return --fail_countdown == 0;
    }

    const unsigned char key[32] = {42};

    bool is_empty(const mvt_buffer& b) { return b.data == nullptr && b.size == 0; }

    std::string text_of(const mvt_buffer& b)
    {
        return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.size) : std::string();
    }

    // Ends the failing run; true when the failure was reached.
    bool disarm()
    {
        const bool reached = fail_countdown == 0;
        fail_countdown = 0;
        return reached;
    }

    // Runs call with the n-th allocation from its start failing, for n = 1,
    // 2, ... until a run no longer reaches the failure. The call disarms the
    // countdown right after the engine function it tests, before it looks
    // at the answer, and returns whether the failure was reached.
    template <typename Call>
    void with_each_allocation_failing(Call call)
    {
        for (std::uint64_t n = 1; n < 100000; ++n) {
            bool reached = true;
            EXPECT_NO_THROW(reached = call(n));
            fail_countdown = 0;
            if (!reached)
                return;
        }
        ADD_FAILURE() << "the call never completed";
    }
}

void* operator new(std::size_t size)
{
    if (should_fail())
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The form the standard library uses for buffers it can do without (a
// stable sort's), so that every allocation goes through one countdown.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(out_of_memory, create)
{
    // A small tagger in place of the embedded one: its loading takes the
    // same path, while failing each allocation of the large model's loading
    // in turn costs minutes.
    static const std::string tagger = [] {
        dlib::pii_tagger_record record;
        record.trained = true;
        record.hash_bits = 10;
        record.weights.assign(dlib::pii_tagger_weight_count(record.hash_bits), 0.0);
        return privacy_test::embedded_text_of(privacy_test::serialized_tagger(dlib::pii_sequence_tagger(record)));
    }();
    set_engine_model_texts({[] { return tagger; }, [] { return std::string(); }});
    with_each_allocation_failing([](std::uint64_t n) {
        mvt_buffer error{};
        fail_countdown = n;
        mvt_engine* engine = mvt_create(key, 32, "{\"date_order\":\"mdy\",\"context\":\"x\"}", &error);
        const bool reached = disarm();
        EXPECT_EQ(engine != nullptr, !reached);
        if (!engine) {
            EXPECT_EQ(text_of(error), "out of memory");
        }
        mvt_free(&error);
        mvt_destroy(engine);
        return reached;
    });
}

TEST(out_of_memory, set_terms_and_columns)
{
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    const std::string old_terms = "[{\"term\":\"Orion\"}]";
    const std::string new_terms =
        "[{\"term\":\"Vega\"},{\"term\":\"Altair\",\"type\":\"PERSON\",\"case_sensitive\":true}]";
    for (bool columns : {false, true}) {
        const std::string& first = columns ? "[{\"column\":\"Nom\"}]" : old_terms;
        const std::string second =
            columns ? "[{\"column\":\"Email\",\"type\":\"EMAIL\"},{\"column\":\"IP\",\"type\":\"IP\"}]"
                    : new_terms;
        auto set = columns ? mvt_set_columns : mvt_set_terms;
        auto list_size = [&] {
            return columns ? engine->engine->implementation().copy_imposed_columns().size()
                           : engine->engine->implementation().make_detector_options().terms.size();
        };
        with_each_allocation_failing([&](std::uint64_t n) {
                if (set(engine, first.data(), first.size(), nullptr) != 1)
                    ADD_FAILURE() << "the first list was refused";
                mvt_buffer error{};
                fail_countdown = n;
                const bool ok = set(engine, second.data(), second.size(), &error) == 1;
                const bool reached = disarm();
                EXPECT_EQ(ok, !reached);
                if (!ok) {
                    EXPECT_EQ(text_of(error), "out of memory");
                    EXPECT_EQ(list_size(), 1u);  // unchanged
                } else {
                    EXPECT_TRUE(is_empty(error));
                    EXPECT_EQ(list_size(), 2u);
                }
                mvt_free(&error);
                return reached;
            });
    }
    mvt_destroy(engine);
}

TEST(out_of_memory, process_models_and_fingerprint)
{
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    for (const char* request :
         {"{\"operation\":\"anonymize_text\",\"name\":\"n\",\"substitutions\":[{\"substitute\":\"a\",\"tag\":\"b\"}]}",
          "{\"operation\":\"restore\",\"ascii_encoding\":\"windows-1252\"}", "{\"operation\":\"unknown\"}"}) {
        with_each_allocation_failing([&](std::uint64_t n) {
                mvt_buffer result{}, output{}, error{};
                fail_countdown = n;
                const std::int32_t ok = mvt_process(engine, request, "Jean", 4, nullptr, nullptr,
                                                    nullptr, &result, &output, &error);
                const bool reached = disarm();
                // The known operations succeed when no allocation failed.
                const bool answers = std::string_view(request).find("unknown") == std::string_view::npos;
                if (answers && !reached) {
                    EXPECT_EQ(ok, 1);
                    EXPECT_FALSE(is_empty(result));
                    EXPECT_TRUE(is_empty(error));
                } else {
                    EXPECT_EQ(ok, 0);
                    EXPECT_TRUE(is_empty(result));
                    EXPECT_TRUE(is_empty(output));
                    EXPECT_FALSE(text_of(error).empty());
                }
                mvt_free(&result);
                mvt_free(&output);
                mvt_free(&error);
                return reached;
            });
    }
    with_each_allocation_failing([](std::uint64_t n) {
        mvt_buffer out{};
        fail_countdown = n;
        const bool ok = mvt_models(&out) == 1;
        const bool reached = disarm();
        EXPECT_EQ(ok, !reached);
        EXPECT_EQ(ok, !is_empty(out));
        mvt_free(&out);
        return reached;
    });
    with_each_allocation_failing([&](std::uint64_t n) {
        mvt_buffer out{};
        fail_countdown = n;
        const bool ok = mvt_key_fingerprint(engine, &out) == 1;
        const bool reached = disarm();
        EXPECT_EQ(ok, !reached);
        EXPECT_EQ(ok, out.size == 12);
        mvt_free(&out);
        return reached;
    });
    mvt_destroy(engine);
}

TEST(out_of_memory, archives)
{
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    dlib::zip_archive_writer writer(6);
    writer.add("d/", "", false);
    writer.add("d/a.txt", "Courriel : jean.dupont@example.com\n", true);
    writer.add("tool.exe", std::string(64, '\x01'), true);
    const std::string zip = writer.finish();
    for (const char* request : {"{\"operation\":\"anonymize\",\"name\":\"a.zip\"}",
                                "{\"operation\":\"restore\",\"name\":\"a.zip\"}",
                                "{\"operation\":\"extract\",\"name\":\"a.zip\",\"entry\":\"d/a.txt\"}"}) {
        with_each_allocation_failing([&](std::uint64_t n) {
            mvt_buffer result{}, output{}, error{};
            fail_countdown = n;
            const std::int32_t ok = mvt_process(engine, request, zip.data(), zip.size(), nullptr, nullptr, nullptr,
                                                &result, &output, &error);
            const bool reached = disarm();
            // A failed allocation ends the call, unless it was one that the
            // standard library may do without (the buffer of a stable sort).
            if (!reached) {
                EXPECT_EQ(ok, 1) << request;
            }
            EXPECT_EQ(ok == 1, is_empty(error)) << request << " " << n;
            if (ok != 1) {
                EXPECT_EQ(text_of(error), "out of memory") << request << " " << n;
            }
            mvt_free(&result);
            mvt_free(&output);
            mvt_free(&error);
            return reached;
        });
    }
    mvt_destroy(engine);
}
