// The protect operation over the stand-in engine: what is recorded (the
// sealed original, the row, its entries, pictures and substitutes), the
// refusals in their order, a failure at each step of the writing leaving
// nothing behind, and many callers at once through the worker slots.
#include "tests/service/core/service_fixture.h"

#include "foundation/time_stamps.h"
#include "service/records/digests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::ElementsAre;
        namespace fs = std::filesystem;

        class service_protect : public service_test
        {
        protected:
            service_protect() { start_test_engine(); }

            bool protect(std::string_view input, const std::string& name, bool record = true, bool tags = false,
                         std::int64_t earlier = 0)
            {
                // Cleared before each call, so that a record id or an error code seen afterwards
                // cannot be left over from the call before.
                result_ = protect_result();
                error_ = user_error();
                return service_.protect(input, name, "web", record, tags, result_, error_, earlier);
            }

            std::size_t blobs() { return vault().list().size(); }

            protect_result result_;
            user_error error_;
        };

        TEST_F(service_protect, a_protection_keeps_its_original_and_writes_its_whole_record)
        {
            const std::string input = "Hello Alice\nentry:docs/a.txt\nentry:\npicture:0123456789abcdef\n";
            ASSERT_TRUE(protect(input, "note.txt")) << error_.message;
            EXPECT_EQ(result_.bytes, "Hello Bella\nentry:docs/a.txt\nentry:\npicture:0123456789abcdef\n");
            EXPECT_EQ(result_.name, "p-note.txt");
            EXPECT_EQ(result_.kind, "txt");
            EXPECT_EQ(result_.sha256, sha256_of_text(result_.bytes));
            // An id above 0 means that a record was written; the lookups below depend on it, hence
            // the ASSERT.
            ASSERT_GT(result_.record, 0);
            EXPECT_FALSE(result_.report.member("tags").flag);
            EXPECT_TRUE(result_.report.member("restorable").flag);

            file_record row;
            ASSERT_TRUE(db().file_by_id(result_.record, row));
            EXPECT_EQ(row.source, "web");
            EXPECT_EQ(row.original_name, "note.txt");
            EXPECT_EQ(row.output_name, "p-note.txt");
            // The two digests differ in what they cover: this one the bytes that came in, the next
            // one the bytes handed out.
            EXPECT_EQ(row.original_sha256, sha256_of_text(input));
            EXPECT_EQ(row.output_sha256, result_.sha256);
            EXPECT_EQ(row.original_size, static_cast<std::int64_t>(input.size()));
            EXPECT_EQ(row.encoding, "utf-8");
            EXPECT_FALSE(row.tags);
            std::string original;
            // The row holds only the name of the blob; the vault must open it to exactly the
            // input.
            ASSERT_TRUE(vault().open(row.original_blob, original));
            EXPECT_EQ(original, input);

            // The text pair belongs to the record; the pair of the name goes
            // to the shared substitutes only.
            EXPECT_THAT(db().text_substitutes(result_.record, false), ElementsAre(substitute_pair{"Bella", "{P_1}"}));
            EXPECT_THAT(db().recent_tags("Nomen"), ElementsAre("{N_1}"));
            record_entry entry;
            ASSERT_TRUE(db().entry_by_digest(std::string(64, 'e'), entry));
            EXPECT_EQ(entry.record, result_.record);
            EXPECT_EQ(entry.name, "docs/a.txt");
            // The picture is stored and linked: forgetting the record takes
            // its blob along with the original.
            picture_record picture;
            ASSERT_TRUE(db().picture_by_id("0123456789abcdef", picture));
            // One blob for the original and one for the picture.
            EXPECT_EQ(blobs(), 2u);
            ASSERT_TRUE(service_.forget_record(result_.record, ""));
            EXPECT_EQ(blobs(), 0u);
        }

        TEST_F(service_protect, the_size_limit_counts_in_mib_and_a_waiting_key_import_refuses_first)
        {
            settings(10240, 45, 1);
            // The limit itself is still accepted: 1 MiB is 1048576 bytes, and only the byte beyond
            // it is refused.
            EXPECT_TRUE(protect(std::string(1048576, 'a'), "exact.txt"));
            EXPECT_FALSE(protect(std::string(1048577, 'a'), "over.txt"));
            EXPECT_EQ(error_.code, "file_too_large");
            EXPECT_EQ(error_.message, "the file is larger than 1 MB");
            // The number is also given apart from the message, as text.
            EXPECT_EQ(error_.args.member("mb").string_or(""), "1");

            service_.set_key_import_pending();
            // The input is still one byte too large, so both refusals apply. Getting the code
            // stopping shows that the waiting import is checked before the size.
            EXPECT_FALSE(protect(std::string(1048577, 'a'), "over.txt"));
            EXPECT_EQ(error_.code, "stopping");
            EXPECT_EQ(error_.message, "the service restarts with the key imported");
        }

        TEST_F(service_protect, without_an_engine_nothing_is_protected)
        {
            // Attaching nothing takes away the engine that the constructor started.
            service_.attach_engine(nullptr, nullptr);
            EXPECT_FALSE(protect("Alice", "a.txt"));
            EXPECT_EQ(error_.code, "engine");
            EXPECT_EQ(error_.message, "the engine is not ready");
        }

        TEST_F(service_protect, an_engine_refusal_keeps_its_whole_text)
        {
            EXPECT_FALSE(protect("data", "x.bin"));
            EXPECT_EQ(error_.code, "unsupported");
            // The code is drawn from the ending of the engine's text, but the text itself, file
            // name included, reaches the caller uncut.
            EXPECT_EQ(error_.message, "x.bin: this kind of file is not supported");
            EXPECT_EQ(error_.args.member("error").string_or(""), error_.message);
            // The engine refuses before anything is sealed or written, so neither a row nor a blob
            // may appear.
            EXPECT_EQ(db().count_files(""), 0);
            EXPECT_EQ(blobs(), 0u);
        }

        // The real engine: the service hands it the file as it stands and
        // gives back exactly what the engine writes for it alone.
        class service_protect_real_engine : public service_test
        {
        };

        TEST_F(service_protect_real_engine, a_text_and_a_plain_text_file_come_back_as_the_engine_writes_them)
        {
            auto library = std::make_shared<engine_library>();
            std::string error;
            ASSERT_TRUE(library->load(MVT_ENGINE_DIR, "baseline", error)) << error;
            auto session = std::make_unique<engine_session>(library, std::string(32, 'k'), json::empty_object(), error);
            // A constructor cannot return a failure, so the session tells by ready() whether it
            // can be used, with the reason in error.
            ASSERT_TRUE(session->ready()) << error;
            // Taken before the move below. Moving the unique_ptr does not move the session itself,
            // so the reference holds as long as the service keeps the session attached.
            engine_session& engine = *session;
            service_.attach_engine(library, std::move(session));

            const std::string text =
                "Contact: jean.dupont@example.com, +33 6 12 34 56 78.\nIBAN FR76 3000 6000 0112 3456 7890 189\n";
            for (const char* name : {"note.txt", "contacts.csv"})
            {
                SCOPED_TRACE(name);
                // The request has to match the protect call further down, with the same name and
                // tags on; otherwise the two outputs could differ for reasons that have nothing to
                // do with the service.
                json request;
                request["operation"] = "anonymize";
                request["name"] = name;
                request["tags"] = true;
                json alone;
                std::string expected, failure;
                // The same session is asked directly first, and its answer is the measure for the
                // bytes and the name that the service gives.
                ASSERT_TRUE(engine.process(request, text, alone, expected, {}, failure, {})) << failure;

                protect_result result;
                user_error problem;
                ASSERT_TRUE(service_.protect(text, name, "api", true, true, result, problem)) << problem.message;
                EXPECT_EQ(result.bytes, expected);
                // Equality alone would also hold if the engine changed nothing. This check and the
                // next show that the text was really altered and the address is gone.
                EXPECT_NE(result.bytes, text);
                EXPECT_EQ(result.bytes.find("jean.dupont@example.com"), std::string::npos);
                EXPECT_EQ(result.name, alone.member("name").string_or(""));
                ASSERT_GT(result.record, 0);
                file_record row;
                ASSERT_TRUE(db().file_by_id(result.record, row));
                std::string original;
                ASSERT_TRUE(vault().open(row.original_blob, original));
                // The vault holds the text as it came in, while the digest checked next belongs to
                // the engine's output.
                EXPECT_EQ(original, text);
                EXPECT_EQ(row.output_sha256, sha256_of_text(expected));
            }
        }

        TEST(unsupported_kind_message, endings_give_their_codes)
        {
            const struct
            {
                const char* text;
                const char* code;
            } rows[] = {
                {"a.doc: this kind of file is not supported", "unsupported"},
                {"a.txt: the content of this file does not match its name", "kind_mismatch"},
                {"a.txt: this file holds encoded parts that the detector cannot read", "encoded_content"},
                {"a.txt: out of memory", "protect_failed"},
                {"this kind of file is not supported", "protect_failed"},
            };
            // protect_failed is the fallback the caller passes. Out of memory gets it because no
            // ending fits. The last row gets it although its words are known, because the file
            // name and the colon before them are missing.
            for (const auto& row : rows) EXPECT_EQ(unsupported_kind_message(row.text, "protect_failed"), row.code);
        }

        TEST(bytes_are_ascii, only_bytes_below_0x80)
        {
            EXPECT_TRUE(bytes_are_ascii(""));
            // 0x7f is the highest byte that still counts as ASCII; the lone 0x80 below is the
            // lowest that does not.
            EXPECT_TRUE(bytes_are_ascii(std::string("a\x7f", 2)));
            EXPECT_FALSE(bytes_are_ascii("caf\xc3\xa9"));
            EXPECT_FALSE(bytes_are_ascii("\x80"));
        }

        // A failure at the seal or at any of the five parts of the write
        // leaves no row, no entry, no text substitute and no sealed original.
        TEST_F(service_protect, a_failure_after_the_engine_leaves_no_half_record_and_no_blob)
        {
            const std::string input = "Hello Alice\nentry:docs/a.txt\n";
            // Part 0 fails the seal, before the database is reached; parts 1 to 5 each fail the
            // database write at a later point.
            for (int part = 0; part <= 5; ++part)
            {
                SCOPED_TRACE(part);
                if (part == 0) service_.fail_protect_step_for_testing(service::protect_step::seal);
                else db().fail_protection_after_for_testing(part);
                EXPECT_FALSE(protect(input, "note.txt"));
                // The code tells which store failed: vault for the seal, database for every part
                // of the write.
                EXPECT_EQ(error_.code, part == 0 ? "vault" : "database");
                EXPECT_EQ(result_.record, 0);
                EXPECT_EQ(db().count_files(""), 0);
                // From part 1 on the original was already sealed when the database failed. Undoing
                // the database write does not touch the vault, so the service has to remove the
                // blob itself.
                EXPECT_EQ(blobs(), 0u);
                record_entry entry;
                EXPECT_FALSE(db().entry_by_digest(std::string(64, 'e'), entry));
                // Both switches are reset because each round sets only one of them. A seal left
                // failing would stop round 1 before the database and hide what that round is meant
                // to test.
                service_.fail_protect_step_for_testing(service::protect_step::none);
                db().fail_protection_after_for_testing(0);
            }
            // The same input now goes through, so the six failures left nothing behind that blocks
            // a later protection. The single blob is the original; the entry needs none.
            ASSERT_TRUE(protect(input, "note.txt"));
            EXPECT_EQ(db().count_files(""), 1);
            EXPECT_EQ(blobs(), 1u);
        }

        TEST_F(service_protect, without_recording_the_report_tells_what_can_come_back)
        {
            // Alice is replaced and no record is kept, so nothing could bring the name back and
            // the report must say so.
            ASSERT_TRUE(protect("Hello Alice", "a.txt", false, false));
            EXPECT_EQ(result_.record, 0);
            EXPECT_FALSE(result_.report.member("restorable").flag);
            ASSERT_TRUE(protect("Hello Alice", "a.txt", false, true));
            EXPECT_FALSE(result_.report.member("restorable").flag);
            // Same options as the call before, only the text differs. With no Alice in it nothing
            // was replaced, so the result counts as restorable even without a record.
            ASSERT_TRUE(protect("Hello there", "a.txt", false, true));
            EXPECT_TRUE(result_.report.member("restorable").flag);
            EXPECT_EQ(db().count_files(""), 0);
            EXPECT_EQ(blobs(), 0u);

            // No room for the original: protected all the same, not kept.
            settings(0, 45, 1);
            // In a room of 0 MiB any original is too large. That costs the caller the record,
            // shown by id 0, but not the protected file.
            ASSERT_TRUE(protect("Hello there", "a.txt", true, true));
            EXPECT_EQ(result_.record, 0);
            EXPECT_EQ(blobs(), 0u);
        }

        TEST_F(service_protect, protecting_an_output_again_carries_its_substitutes_and_points_at_its_record)
        {
            ASSERT_TRUE(protect("Hello Alice", "a.txt"));
            const std::int64_t first = result_.record;
            const std::string output = result_.bytes;
            // The input is now the output of the first call. The service recognises it, gives the
            // engine the one pair known for it and returns the first record's id, so neither a
            // second row nor a second blob is made.
            ASSERT_TRUE(protect(output, "p-a.txt"));
            EXPECT_EQ(result_.report.member("substitutions_given").integer_or(0), 1);
            EXPECT_EQ(result_.record, first);
            EXPECT_TRUE(result_.report.member("restorable").flag);
            EXPECT_EQ(db().count_files(""), 1);
            EXPECT_EQ(blobs(), 1u);

            // A changed text with the earlier record named inherits its pairs.
            ASSERT_TRUE(protect("Hi there", "b.txt", true, false, first));
            // This text is no known output and does not contain Bella, so only the id passed as
            // the earlier record can lead to the pair. The new record then holds the pair itself.
            EXPECT_EQ(result_.report.member("substitutions_given").integer_or(0), 1);
            EXPECT_THAT(db().text_substitutes(result_.record, true), ElementsAre(substitute_pair{"Bella", "{P_1}"}));
        }

        TEST_F(service_protect, vault_blobs_no_record_names_go_once_past_their_grace_period)
        {
            // Blobs are sealed at the real time, so the test's clock has to start from it too;
            // with another start their age would mean nothing.
            now_ = now_seconds();
            ASSERT_TRUE(protect("Hello Alice", "a.txt"));
            const std::string stray = vault().seal("left by a protection that never finished");
            // A young blob without a row may belong to a protection still under way, because the
            // original is sealed before its row is written. It is left alone until the grace
            // period is over.
            EXPECT_EQ(service_.remove_orphan_blobs(orphan_blob_grace_seconds), 0);
            now_ = now_seconds() + orphan_blob_grace_seconds + 1;
            // Both blobs are now equally old. Only the stray goes, because the other is named by
            // the record of a.txt.
            EXPECT_EQ(service_.remove_orphan_blobs(orphan_blob_grace_seconds), 1);
            EXPECT_FALSE(vault().exists(stray));
            EXPECT_EQ(blobs(), 1u);
        }

        // 64 callers at once over 8 slots: each is served or answered busy,
        // none hangs, and the records and blobs are those of the successes.
        TEST_F(service_protect, many_callers_through_the_worker_slots_lose_nothing)
        {
            size_worker_slots(service_.slots(), 8);
            std::atomic<int> served{0}, busy{0}, failed{0};
            std::vector<std::thread> callers;
            for (int i = 0; i < 64; ++i)
                callers.emplace_back([&, i] {
                    // Half the callers wait long, half hardly at all.
                    const std::int64_t wait_ms = i % 2 == 0 ? 20000 : 1;
                    // The guard gives the slot back however the lambda ends, also on the early
                    // return for busy. Even callers get up to 20 seconds to obtain one, odd
                    // callers a single millisecond.
                    worker_slot_guard slot(service_.slots(), acquire_worker_slot(service_.slots(), wait_ms));
                    if (!slot.taken())
                    {
                        ++busy;
                        return;
                    }
                    // Own variables for each thread: the fixture's protect() writes to the shared
                    // result_ and error_, which the threads would overwrite for one another.
                    protect_result result;
                    user_error error;
                    // The number makes every text different. Equal texts could not show that each
                    // success has a record and a blob of its own.
                    const std::string input = "Alice number " + std::to_string(i);
                    if (service_.protect(input, "n" + std::to_string(i) + ".txt", "api", true, true, result, error))
                        ++served;
                    else
                        ++failed;
                });
            for (std::thread& t : callers) t.join();
            // How many are served depends on timing, so only the sum is fixed: each of the 64
            // callers ends as served or busy.
            EXPECT_EQ(served + busy, 64);
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(db().count_files(""), served.load());
            EXPECT_EQ(static_cast<int>(blobs()), served.load());
            // The count of free slots is shared under this mutex, so it is read under it as well.
            // All 8 being free again shows that no caller kept its slot.
            std::lock_guard<std::mutex> hold(service_.slots().mutex);
            EXPECT_EQ(service_.slots().free, 8);
        }
    }
}
