// The exported functions called directly, for what the C program cannot
// reach: failing allocations, the callback wrappers and concurrent calls.
#include "engine/interface/morvantel_engine.h"

#include "engine/interface/engine_buffers.h"
#include "engine/interface/engine_callbacks.h"
#include "engine/interface/engine_handle.h"
#include "engine/interface/engine_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // The bytes not listed are zero, so the array has the full 32 bytes that mvt_create is given;
    // a length of 3 is used below to get a refusal.
    const unsigned char key[32] = {9, 8, 7};

    // The length comes from size, so NUL bytes inside the text survive. A null buffer and a
    // zero-length block both give an empty string; tests that must tell them apart look at data.
    std::string text_of(const mvt_buffer& b)
    {
        return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.size) : std::string();
    }

    // Both fields must be cleared. A block of size 0 with a non-null pointer, as given for an
    // empty output, does not count as empty here.
    bool is_empty(const mvt_buffer& b) { return b.data == nullptr && b.size == 0; }

    // Plans the failure of the nth engine allocation from now and cancels the plan when the scope
    // ends, even when a fatal assertion returns early. Tests keep it in an inner block so that the
    // allocations after it succeed.
    struct failing_allocations
    {
        explicit failing_allocations(std::uint64_t nth) { morvantel::fail_engine_allocation_after(nth); }
        ~failing_allocations() { morvantel::fail_engine_allocation_after(0); }
    };

    // A host answer allocated as hosts must: with mvt_alloc.
    void answer(mvt_buffer* out, const std::string& text)
    {
        out->data = static_cast<unsigned char*>(mvt_alloc(text.size()));
        std::memcpy(out->data, text.data(), text.size());
        out->data[text.size()] = 0;
        out->size = text.size();
    }

    // status and reply are what the callback will answer; the other fields record what it was
    // given. The test changes the first two between calls without building a new resolver.
    struct resolve_host
    {
        std::int32_t status = 1;
        std::string reply;
        std::string seen;
        std::uint64_t seen_size = 0;
        bool nul_after = false;
    };

    // The buffer must arrive empty. It is filled even when the status is a refusal, so that the
    // engine has a block to release in those cases too.
    std::int32_t resolve_callback(void* user, const char* substitute, std::uint64_t size,
                                  mvt_buffer* tags)
    {
        auto* host = static_cast<resolve_host*>(user);
        EXPECT_TRUE(tags->data == nullptr && tags->size == 0);
        host->seen.assign(substitute, size);
        host->seen_size = size;
        // Reads the byte just past size: the engine has to end the substitute with a NUL that size
        // does not count.
        host->nul_after = substitute[size] == '\0';
        answer(tags, host->reply);
        return host->status;
    }

    struct picture_host
    {
        std::int32_t status = 1;
        bool leave_null = false;
        std::string reply;
        std::string id, sha256, type, name, bytes;
    };

    // Copies each field into the host so the test can compare them after the call. The picture
    // bytes are copied by size, since they may hold NUL bytes.
    std::int32_t picture_callback(void* user, const mvt_picture* picture, mvt_buffer* description)
    {
        auto* host = static_cast<picture_host*>(user);
        host->id = picture->id;
        host->sha256 = picture->sha256;
        host->type = picture->type;
        host->name = picture->name;
        host->bytes.assign(reinterpret_cast<const char*>(picture->data), picture->size);
        if (!host->leave_null)
            answer(description, host->reply);
        return host->status;
    }
}

TEST(c_interface, failed_allocations_leave_buffers_empty)
{
    // The invented address and size show that a failing call clears the buffer itself: had it left
    // the buffer untouched, is_empty would be false. Such a buffer must not reach mvt_free before
    // a call has reset it.
    mvt_buffer out{reinterpret_cast<unsigned char*>(1), 5};
    {
        failing_allocations fail(1);
        EXPECT_EQ(mvt_models(&out), 0);
        EXPECT_TRUE(is_empty(out));
    }
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    {
        failing_allocations fail(1);
        EXPECT_EQ(mvt_key_fingerprint(engine, &out), 0);
        EXPECT_TRUE(is_empty(out));
    }
    {
        // The error text itself cannot be allocated: the result stays 0 and
        // the error buffer empty.
        failing_allocations fail(1);
        mvt_buffer error{reinterpret_cast<unsigned char*>(1), 5};
        EXPECT_EQ(mvt_set_terms(engine, "x", 1, &error), 0);
        EXPECT_TRUE(is_empty(error));
    }
    {
        failing_allocations fail(1);
        mvt_buffer error{};
        // The key length of 3 is refused, and the text of that refusal is the allocation that
        // fails, so the caller gets a null engine and no explanation.
        EXPECT_EQ(mvt_create(key, 3, nullptr, &error), nullptr);
        EXPECT_TRUE(is_empty(error));
    }
    {
        failing_allocations fail(1);
        EXPECT_EQ(mvt_alloc(1), nullptr);
    }
    // The result text goes first, then the output: a failure of either
    // leaves both empty.
    for (std::uint64_t nth : {1, 2}) {
        // With nth = 2 the result text has already been allocated when the output fails, so that
        // first block has to be released and its buffer cleared as well.
        mvt_buffer result{reinterpret_cast<unsigned char*>(1), 1};
        mvt_buffer output{reinterpret_cast<unsigned char*>(1), 1};
        failing_allocations fail(nth);
        EXPECT_FALSE(morvantel::write_call_outputs("{}", "bytes", &result, &output));
        EXPECT_TRUE(is_empty(result));
        EXPECT_TRUE(is_empty(output));
    }
    mvt_buffer result{}, output{};
    EXPECT_TRUE(morvantel::write_call_outputs("{}", "", &result, &output));
    EXPECT_EQ(text_of(result), "{}");
    ASSERT_NE(output.data, nullptr);  // an empty output is still a one-byte block
    EXPECT_EQ(output.size, 0u);
    EXPECT_EQ(output.data[0], 0);
    // Null buffers are accepted and the call still succeeds; the caller simply receives nothing.
    EXPECT_TRUE(morvantel::write_call_outputs("{}", "x", nullptr, nullptr));
    mvt_free(&result);
    mvt_free(&output);
    mvt_destroy(engine);
}

TEST(c_interface, resolver_answers_are_split_and_always_released)
{
    // The resolver works on the address of this host, so the host has to outlive it.
    resolve_host host;
    const auto resolve = morvantel::resolver_of_callback(resolve_callback, &host);
    // Answers are cut at '\n' alone and empty lines are dropped, so "[[A]]\n\n[[B]]\n" gives two
    // tags, while a '\r' stays at the end of its tag and a NUL stays inside it. Any status tried
    // other than 1 gives no tags, whatever the buffer holds.
    const struct
    {
        std::int32_t status;
        std::string reply;
        std::vector<std::string> tags;
    } rows[] = {
        {1, "[[A]]\n\n[[B]]\n", {"[[A]]", "[[B]]"}},
        {1, "\n[[A]]\r\n[[B]]\r\n", {"[[A]]\r", "[[B]]\r"}},
        {1, "", {}},
        {1, "\n\n", {}},
        {1, std::string("[[A\0B]]", 7), {std::string("[[A\0B]]", 7)}},
        {0, "[[A]]", {}},
        {2, "[[A]]", {}},
        {-1, "[[A]]", {}},
    };
    for (const auto& row : rows) {
        host.status = row.status;
        host.reply = row.reply;
        // The explicit length of 11 counts four letters, the NUL and six letters; without it the
        // text would end at "Paul".
        EXPECT_EQ(resolve(std::string_view("Paul\0Martin", 11)), row.tags) << row.reply;
        EXPECT_EQ(host.seen, std::string("Paul\0Martin", 11));
        EXPECT_TRUE(host.nul_after);
    }
    // Every reply above was allocated with mvt_alloc and is released by the
    // engine whatever the status; the leak checker of the sanitized build
    // would report any that stayed.
}

TEST(c_interface, picture_answers)
{
    picture_host host;
    const auto describe = morvantel::picture_function_of(picture_callback, &host);
    const morvantel::picture_found found{"0123456789abcdef", std::string(64, 'a'), "image/png",
                                         "report.docx: image1.png", std::string_view("\x89PNG\0", 5)};
    host.reply = "a red car";
    EXPECT_EQ(describe(found), "a red car");
    EXPECT_EQ(host.id, "0123456789abcdef");
    EXPECT_EQ(host.sha256, std::string(64, 'a'));
    EXPECT_EQ(host.type, "image/png");
    EXPECT_EQ(host.name, "report.docx: image1.png");
    EXPECT_EQ(host.bytes, std::string("\x89PNG\0", 5));
    // The reply is still "a red car" here, so only the status decides that the description is
    // empty.
    for (std::int32_t status : {0, 2, -1}) {
        host.status = status;
        EXPECT_EQ(describe(found), "");  // filled but refused: released, no description
    }
    host.status = 1;
    // The callback reports success but leaves the buffer null, which must read as an empty
    // description.
    host.leave_null = true;
    EXPECT_EQ(describe(found), "");
}

TEST(c_interface, concurrent_calls_on_one_engine)
{
    mvt_engine* handle = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    // The lists are built to be told apart in a copy: two terms mean the second is "Vega", one
    // term means "Altair". Any other pairing would be a mixture of two calls.
    const std::string terms_a = "[{\"term\":\"Orion\"},{\"term\":\"Vega\",\"type\":\"PERSON\"}]";
    const std::string terms_b = "[{\"term\":\"Altair\"}]";
    const std::string columns_a = "[{\"column\":\"Nom\"},{\"column\":\"IP\",\"type\":\"IP\"}]";
    const std::string columns_b = "[{\"column\":\"Email\",\"type\":\"EMAIL\"}]";
    // The order matters: the unknown operation has to stay at index 4, which the check below
    // expects to be refused.
    const char* requests[] = {"{\"operation\":\"anonymize\",\"name\":\"a.txt\"}",
                              "{\"operation\":\"anonymize_text\"}",
                              "{\"operation\":\"restore\"}", "{\"operation\":\"detect\"}",
                              "{\"operation\":\"nothing\"}"};
    std::atomic<bool> torn{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                mvt_buffer error{}, result{}, output{}, fp{};
                // Neighbouring threads do different work in the same round: at i = 0, thread 0
                // sets terms while thread 1 sets columns.
                switch ((t + i) % 4) {
                case 0: {
                    // In this case i has the same parity as t, so even threads set terms_b and odd
                    // threads set terms_a, and the two lists compete for the one engine.
                    const std::string& list = i % 2 ? terms_a : terms_b;
                    if (mvt_set_terms(handle, list.data(), list.size(), &error) != 1)
                        ++failures;
                    break;
                }
                case 1: {
                    const std::string& list = i % 2 ? columns_a : columns_b;
                    if (mvt_set_columns(handle, list.data(), list.size(), &error) != 1)
                        ++failures;
                    break;
                }
                case 2: {
                    // The operations answer; the unknown one is refused.
                    const std::size_t r = static_cast<std::size_t>(i) % 5;
                    const bool answers = r != 4;
                    const std::int32_t ok = mvt_process(handle, requests[r], "Jean Dupont", 11, nullptr,
                                                        nullptr, nullptr, &result, &output, &error);
                    // An accepted call needs status 1, a result and no error; a refused one needs
                    // status 0, both outputs empty and an error text.
                    if (answers ? (ok != 1 || is_empty(result) || !is_empty(error))
                                : (ok != 0 || !is_empty(result) || !is_empty(output) ||
                                   error.data == nullptr))
                        ++failures;
                    break;
                }
                default: {
                    if (mvt_key_fingerprint(handle, &fp) != 1 || fp.size != 12)
                        ++failures;
                    // Each copy is one whole list as set, never a mixture.
                    const auto terms = handle->engine->implementation().make_detector_options().terms;
                    // No terms is also valid, since a reader may come before the first
                    // mvt_set_terms.
                    if (!(terms.empty() || terms.size() == 1 || terms.size() == 2) ||
                        (terms.size() == 1 && terms[0].term != "Altair") ||
                        (terms.size() == 2 && terms[1].term != "Vega"))
                        torn = true;
                    const auto columns = handle->engine->implementation().copy_imposed_columns();
                    if (columns.size() == 2 && columns[1].kind != KIND_IPV4)
                        torn = true;
                }
                }
                // All four buffers are released in every round, including those the chosen case
                // never filled.
                mvt_free(&error);
                mvt_free(&result);
                mvt_free(&output);
                mvt_free(&fp);
            }
        });
    }
    // Joining comes first because the threads still use the handle that mvt_destroy releases, and
    // the counters are final only afterwards.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(torn.load());
    mvt_destroy(handle);
}

TEST(c_interface, destroy_releases_an_engine_whose_cell_is_empty)
{
    // Built without mvt_create, so the cell holds no engine. The calls must answer "no engine"
    // instead of using it, and mvt_destroy, not the test, deletes the cell.
    auto* cell = new mvt_engine;
    mvt_buffer error{};
    EXPECT_EQ(mvt_set_terms(cell, "[]", 2, &error), 0);
    EXPECT_EQ(text_of(error), "no engine");
    mvt_free(&error);
    EXPECT_EQ(mvt_process(cell, "{}", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &error), 0);
    EXPECT_EQ(text_of(error), "no engine");
    mvt_free(&error);
    EXPECT_EQ(mvt_key_fingerprint(cell, nullptr), 0);
    mvt_destroy(cell);
}

// Output bytes grown in their own block and handed to the caller's buffer:
// the bytes in order with a NUL after them, the holder left empty; a null
// buffer releases them; an empty holder still gives a one-byte block; a
// failed result allocation leaves both buffers empty.
TEST(c_interface, output_bytes_are_handed_over)
{
    std::string expected;
    morvantel::engine_bytes bytes;
    // Pieces run from 2 to 304 bytes and total 237675, so the block has to grow many times with
    // both small and large steps.
    for (int i = 0; i < 5000; ++i) {
        const std::string piece = std::to_string(i) + (i % 7 == 0 ? std::string(300, 'x') : " ");
        bytes.append(piece);
        expected += piece;
    }
    EXPECT_EQ(bytes.view(), expected);
    mvt_buffer output{};
    ASSERT_TRUE(bytes.release_to(&output));
    // The block now belongs to output and is freed through mvt_free; the holder keeps neither
    // block nor size.
    EXPECT_FALSE(bytes.holds_block());
    EXPECT_EQ(bytes.size(), 0u);
    ASSERT_EQ(output.size, expected.size());
    EXPECT_EQ(text_of(output), expected);
    EXPECT_EQ(output.data[output.size], 0);
    mvt_free(&output);

    morvantel::engine_bytes none;
    ASSERT_TRUE(none.release_to(&output));
    ASSERT_NE(output.data, nullptr);
    EXPECT_EQ(output.size, 0u);
    EXPECT_EQ(output.data[0], 0);
    mvt_free(&output);

    morvantel::engine_bytes dropped;
    dropped.append("abc");
    EXPECT_TRUE(dropped.release_to(nullptr));
    EXPECT_FALSE(dropped.holds_block());

    mvt_buffer result{reinterpret_cast<unsigned char*>(1), 1};
    output = {reinterpret_cast<unsigned char*>(1), 1};
    morvantel::engine_bytes held;
    held.append("bytes");
    {
        failing_allocations fail(1);
        EXPECT_FALSE(morvantel::write_call_outputs("{}", held, &result, &output));
    }
    EXPECT_TRUE(is_empty(result));
    EXPECT_TRUE(is_empty(output));
    // The failed call has emptied the holder, which is why the bytes are appended again: had they
    // stayed, the output would read "bytesbytes".
    held.append("bytes");
    ASSERT_TRUE(morvantel::write_call_outputs("{}", held, &result, &output));
    EXPECT_EQ(text_of(result), "{}");
    EXPECT_EQ(text_of(output), "bytes");
    mvt_free(&result);
    mvt_free(&output);
}
