// The engine loader and the engine session: both real builds load and work,
// and the loader refuses a library of another build, a library that other
// accounts can change, a file that is no library and a library of another
// interface version.
#include "service/core/build_identity.h"
#include "service/core/engine_library.h"
#include "service/core/engine_session.h"
#include "tests/service/core/file_contents.h"
#include "tests/support/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        // The folder of the real builds comes from the build system as a macro. Tests that need a
        // damaged or altered library work on a copy, so this folder stays as it was built.
        const std::string real_folder = MVT_ENGINE_DIR;
        // The engine takes a key of exactly 32 bytes; the last test of this file shows the refusal
        // of a shorter one.
        const std::string key(32, '\x5a');



        // A folder of candidate files for one test.
        class engine_folder : public ::testing::Test
        {
        protected:
            // The folder must exist before a test body runs, because neither copy_file nor
            // write_all creates missing directories.
            engine_folder() { fs::create_directories(folder()); }

            // A subfolder of the sandbox, so that a test can open up its permissions without
            // changing those of the sandbox itself, and can put a second folder beside it.
            fs::path folder() const { return box_ / "install"; }

            // Puts a real build in the test's folder, under its own name unless another is given.
            void copy_build(const char* name, const char* as = nullptr)
            {
                // Without overwrite_existing, copy_file throws when the target is already there.
                fs::copy_file(fs::path(real_folder) / name, folder() / (as ? as : name),
                              fs::copy_options::overwrite_existing);
            }

            // A copy of the generic build whose build text differs in its last
            // character.
            void other_build(const char* as)
            {
                // The patch is made in the bytes of the file and keeps their number, so every
                // offset inside the library still holds and it loads like the real one; just the
                // text it reports differs.
                std::string bytes = read_all(fs::path(real_folder) / engine_baseline_file);
                const std::size_t at = bytes.find(build_text);
                // A failed ASSERT leaves this helper but not the test that called it, so the test
                // goes on without the file.
                ASSERT_NE(at, std::string::npos);
                // The new character differs from the old one in either case: a text ending in 4
                // then ends in 5, and one ending in 7 then ends in 4.
                bytes[at + build_text.size() - 1] = bytes[at + build_text.size() - 1] == '4' ? '5' : '4';
                write_all(folder() / as, bytes);
                // A newly written file gets its mode from the umask. With 0755 nobody but the
                // owner can write to it, so a refusal comes from the build text and not from the
                // check of permissions.
                fs::permissions(folder() / as, fs::perms(0755));
            }

            // Gives the build text that a file made by other_build reports. It repeats the rule
            // for the last character used there, so the two must change together.
            std::string other_build_text() const
            {
                std::string text(build_text);
                text.back() = text.back() == '4' ? '5' : '4';
                return text;
            }

            // The loader's messages and its path are compared with this text, character for
            // character.
            std::string path_of(const char* name) const { return (folder() / name).string(); }

            sandbox box_;
        };

        // Loads by folder and choice and hands the library over as the shared pointer that a
        // session takes. When loading fails the test is marked as failed, but the library object
        // still comes back, without an engine.
        std::shared_ptr<engine_library> loaded(const std::string& folder, const std::string& choice)
        {
            auto library = std::make_shared<engine_library>();
            std::string error;
            EXPECT_TRUE(library->load(folder, choice, error)) << error;
            return library;
        }

        // Runs one session through a full round: anonymize, restore, an unknown operation, then
        // terms and columns. It returns nothing because ASSERT needs a void function, and an
        // ASSERT that fails ends only this helper.
        void expect_working_session(const std::shared_ptr<engine_library>& library, const std::string& variant)
        {
            EXPECT_EQ(library->mvt_variant(), variant);
            std::string error;
            json options = json::empty_object();
            options["date_order"] = "dmy";
            // The constructor does not throw on a refusal: ready() tells whether an engine was
            // made, and error holds the reason.
            engine_session session(library, key, options, error);
            ASSERT_TRUE(session.ready()) << error;
            EXPECT_EQ(session.variant(), variant);
            EXPECT_EQ(session.build(), build_text);
            EXPECT_EQ(session.key_fingerprint().size(), 12u);
            EXPECT_TRUE(session.models().is_object());

            json request = json::empty_object();
            request["operation"] = "anonymize_text";
            request["name"] = "text";
            request["tags"] = true;
            json result;
            std::string output;
            ASSERT_TRUE(session.process(request, "Write to jean.dupont@example.org today.", result, output, {}, error,
                                        {}))
                << error;
            // Two checks are needed: the address must be gone, and a tag must stand in its place.
            // An empty output would pass the first alone.
            EXPECT_EQ(output.find("jean.dupont@example.org"), std::string::npos) << output;
            EXPECT_NE(output.find("[[EMAIL:"), std::string::npos) << output;
            EXPECT_TRUE(result.member("report").is_object());

            json restore = json::empty_object();
            restore["operation"] = "restore_text";
            restore["name"] = "text";
            std::string restored;
            // The tagged output goes back into the same session, and the text must return exactly,
            // which shows that tagging lost nothing.
            ASSERT_TRUE(session.process(restore, output, result, restored, {}, error, {})) << error;
            EXPECT_EQ(restored, "Write to jean.dupont@example.org today.");

            json unknown = json::empty_object();
            unknown["operation"] = "juggle";
            // Both outputs are filled beforehand so that the checks below can tell a failed call
            // that leaves them alone from one that clears or overwrites them.
            result = json("unchanged");
            output = "unchanged";
            EXPECT_FALSE(session.process(unknown, "", result, output, {}, error, {}));
            EXPECT_EQ(error, "unknown operation: juggle");
            EXPECT_EQ(result.text, "unchanged");
            EXPECT_EQ(output, "unchanged");

            json terms = json::parse_or_null(R"([{"term":"Projet Zephyr","type":"ORG","case_sensitive":false}])");
            EXPECT_TRUE(session.set_terms(terms, error)) << error;
            // An accepted list comes first, then one whose term is empty. The message is matched
            // in part, since its full wording is checked with the imposed terms.
            EXPECT_FALSE(session.set_terms(json::parse_or_null(R"([{"term":""}])"), error));
            EXPECT_THAT(error, ::testing::HasSubstr("each term must be a text of one line"));
            EXPECT_TRUE(session.set_columns(json::parse_or_null(R"([{"column":"Nom","type":"PERSON"}])"), error));
            // The text {} parses to an object, so the value is refused as a whole and no column in
            // it is named.
            EXPECT_FALSE(session.set_columns(json::parse_or_null("{}"), error));
            EXPECT_EQ(error, "the columns must be a list");
        }

        TEST(engine_session, the_generic_build_loads_and_works)
        {
            // Naming "baseline" asks for the generic build even on a processor that could run the
            // other one.
            auto library = loaded(real_folder, "baseline");
            EXPECT_EQ(library->path, real_folder + "/" + engine_baseline_file);
            expect_working_session(library, "baseline");
        }

        TEST(engine_session, the_avx2_build_loads_and_works_on_a_processor_with_avx2)
        {
            // Without AVX2 the automatic choice would not pick this build, so the checks below
            // would say nothing about it.
            if (!cpu_has_avx2()) GTEST_SKIP() << "this processor has no AVX2";
            // An empty choice leaves the decision to the loader. Asking for "avx2" by name must
            // then end at the same file.
            auto library = loaded(real_folder, "");
            EXPECT_EQ(library->path, real_folder + "/" + engine_avx2_file);
            expect_working_session(library, "avx2");
            EXPECT_EQ(loaded(real_folder, "avx2")->path, library->path);
        }

        TEST(engine_session, processor_test_agrees_with_the_compiler)
        {
            // Both features count: a processor that has AVX2 but lacks FMA must be reported as
            // unable to run the AVX2 build.
            EXPECT_EQ(cpu_has_avx2(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
        }

        TEST_F(engine_folder, a_library_of_another_build_is_refused_and_gives_no_engine)
        {
            // The altered build takes the generic file's name, so the loader finds it where it
            // expects a good one.
            other_build(engine_baseline_file);
            // A library object that loaded a good build before starts afresh.
            engine_library library;
            std::string error;
            // This load has to succeed first: the check for a null mvt_create further down proves
            // something only if the pointer was set before.
            ASSERT_TRUE(library.load(real_folder, "baseline", error)) << error;
            EXPECT_FALSE(library.load(folder().string(), "baseline", error));
            EXPECT_EQ(error, path_of(engine_baseline_file) + " is the engine of another build of Morvantel (" +
                                 other_build_text() + ", this program " + std::string(build_text) + ")");
            // The failed load must also drop the functions of the library loaded earlier, or a
            // caller could go on with the old engine after an error.
            EXPECT_EQ(library.mvt_create, nullptr);
            std::string session_error;
            // A session over the emptied library must be harmless to use: it is not ready, process
            // fails with its own message, and the fingerprint is empty.
            engine_session session(std::make_shared<engine_library>(library), key, json::empty_object(),
                                   session_error);
            EXPECT_FALSE(session.ready());
            EXPECT_EQ(session_error, "no engine library");
            json result;
            std::string output;
            EXPECT_FALSE(session.process(json::empty_object(), "", result, output, {}, session_error, {}));
            EXPECT_EQ(session_error, "no engine");
            EXPECT_EQ(session.key_fingerprint(), "");
        }

        TEST_F(engine_folder, automatic_choice_does_not_fall_back_from_an_avx2_build_of_another_build)
        {
            if (!cpu_has_avx2()) GTEST_SKIP() << "this processor has no AVX2";
            // A good generic build lies beside the altered AVX2 one, so a loader that merely tried
            // the next file would succeed here.
            other_build(engine_avx2_file);
            copy_build(engine_baseline_file);
            engine_library library;
            std::string error;
            // A library that loads but belongs to another build stops the search. That differs
            // from a file that cannot be loaded at all, which is passed over for the generic
            // build.
            EXPECT_FALSE(library.load(folder().string(), "", error));
            EXPECT_THAT(error, ::testing::StartsWith(path_of(engine_avx2_file) + " is the engine of another build"));
        }

        TEST_F(engine_folder, a_library_that_other_accounts_can_change_is_refused)
        {
            copy_build(engine_baseline_file);
            const std::string expected =
                path_of(engine_baseline_file) +
                " can be changed by an account other than root and the service's, it is not loaded";
            engine_library library;
            std::string error;
            // Mode 0757 lets all other accounts write, and 0775 further down lets the group write.
            // Either is enough for a refusal.
            fs::permissions(folder() / engine_baseline_file, fs::perms(0757));
            EXPECT_FALSE(library.load(folder().string(), "baseline", error));
            EXPECT_EQ(error, expected);
            EXPECT_FALSE(library.loaded());

            fs::permissions(folder() / engine_baseline_file, fs::perms(0775));
            EXPECT_FALSE(library.load(folder().string(), "baseline", error));
            EXPECT_EQ(error, expected);

            // Nor may they change the folder, where they could put another file.
            fs::permissions(folder() / engine_baseline_file, fs::perms(0755));
            // The file was set back to 0755 first, so the folder is the sole cause left. The
            // sticky bit in 01777 does not help: others could still add files. The message names
            // the library even though the folder is at fault.
            fs::permissions(folder(), fs::perms(01777));
            EXPECT_FALSE(library.load(folder().string(), "baseline", error));
            EXPECT_EQ(error, expected);
            fs::permissions(folder(), fs::perms(0755));
            // Only root may give a file away, so the check of the owner is left out under other
            // accounts. The folder is closed again before it, which leaves the foreign owner as
            // the cause.
            if (::geteuid() == 0)
            {
                ASSERT_EQ(::chown(path_of(engine_baseline_file).c_str(), 4242, 4242), 0);
                EXPECT_FALSE(library.load(folder().string(), "baseline", error));
                EXPECT_EQ(error, expected);
            }
        }

        TEST_F(engine_folder, a_file_that_is_no_library_is_skipped)
        {
            write_all(folder() / engine_baseline_file, "MZ this is not a shared object");
            write_all(folder() / engine_avx2_file, std::string(4096, '\x7f'));
            // Neither file can be loaded, so each choice runs out of candidates and ends with the
            // message that names the folder, whether or not the processor has AVX2.
            for (const char* choice : {"baseline", "avx2", ""})
            {
                engine_library library;
                std::string error;
                EXPECT_FALSE(library.load(folder().string(), choice, error)) << choice;
                EXPECT_EQ(error, "no engine library in " + folder().string()) << choice;
            }
            engine_library none;
            std::string error;
            // A folder that does not exist gives the same message as one without a usable library,
            // and no exception.
            EXPECT_FALSE(none.load((box_ / "nowhere").string(), "", error));
            EXPECT_EQ(error, "no engine library in " + (box_ / "nowhere").string());
        }

        TEST_F(engine_folder, a_library_without_the_interface_or_of_another_version_is_refused)
        {
            Dl_info info{};
            // dladdr finds the file that holds zlib's crc32: a real shared object that loads well
            // but has none of the engine's functions. It returns 0 when it finds nothing.
            ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::crc32), &info), 0);
            fs::copy_file(info.dli_fname, folder() / engine_baseline_file);
            engine_library library;
            std::string error;
            EXPECT_FALSE(library.load(folder().string(), "baseline", error));
            EXPECT_EQ(error, path_of(engine_baseline_file) + " is not an engine of this version of Morvantel");
            EXPECT_EQ(library.mvt_create, nullptr);

            // The second case gets its own folder because the generic name is taken in the first
            // one, and this copy_file does not overwrite.
            const fs::path other = box_ / "older";
            fs::create_directories(other);
            fs::copy_file(MVT_TEST_ENGINE_V4, other / engine_baseline_file);
            engine_library older;
            // This library is refused with the same message as one that lacks the functions
            // altogether.
            EXPECT_FALSE(older.load(other.string(), "baseline", error));
            EXPECT_EQ(error, (other / engine_baseline_file).string() + " is not an engine of this version of Morvantel");
        }

        TEST_F(engine_folder, avx2_asked_with_only_the_generic_build_loads_the_generic_build)
        {
            copy_build(engine_baseline_file);
            engine_library library;
            std::string error;
            // Asking for "avx2" is a preference and not a demand: when that file is missing, the
            // generic build is loaded and no error is given.
            ASSERT_TRUE(library.load(folder().string(), "avx2", error)) << error;
            EXPECT_EQ(library.path, path_of(engine_baseline_file));
            EXPECT_STREQ(library.mvt_variant(), "baseline");
        }

        TEST_F(engine_folder, an_avx2_file_that_does_not_load_falls_back_to_the_generic_build)
        {
            copy_build(engine_baseline_file);
            // A text file fails to load as a library, so it counts as absent and the generic build
            // is taken.
            write_all(folder() / engine_avx2_file, "not a library");
            engine_library library;
            std::string error;
            ASSERT_TRUE(library.load(folder().string(), "avx2", error)) << error;
            EXPECT_EQ(library.path, path_of(engine_baseline_file));
        }

        TEST_F(engine_folder, baseline_never_touches_the_avx2_file)
        {
            copy_build(engine_baseline_file);
            other_build(engine_avx2_file);
            // The AVX2 file is wrong twice over, by its build text and by its open mode. If the
            // loader looked at it at all, one of the two would bring a refusal.
            fs::permissions(folder() / engine_avx2_file, fs::perms(0777));
            engine_library library;
            std::string error;
            ASSERT_TRUE(library.load(folder().string(), "baseline", error)) << error;
            EXPECT_EQ(library.path, path_of(engine_baseline_file));
        }

        TEST(engine_callbacks, descriptions_and_candidates_reach_the_engine_in_its_own_memory)
        {
            auto library = loaded(real_folder, "baseline");
            // An empty description stands for "none": the callback then returns 0 and hands over
            // no memory.
            picture_function describe = [](const picture_request& picture) {
                return picture.id == "empty" ? std::string() : "a " + picture.type + " of " +
                                                                   std::to_string(picture.bytes.size()) + " bytes";
            };
            // Of these four candidates the one with a line feed and the empty one must be dropped,
            // because the rest travel as one text with a line feed between them.
            substitute_function candidates = [](std::string_view) {
                return std::vector<std::string>{"with\nline feed", "", "[[PERSON:ABCD]]", "plain"};
            };
            // The context holds plain pointers, so both functions and the library must outlive it.
            engine_call_context context{&describe, &candidates, library.get()};

            const unsigned char bytes[] = {1, 2, 3};
            mvt_picture picture{bytes, 3, "0123456789abcdef", "", "image/png", "a.png"};
            mvt_buffer out{};
            ASSERT_EQ(picture_callback(&context, &picture, &out), 1);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data), out.size), "a image/png of 3 bytes");
            // A zero byte follows the text but is not counted in its size.
            EXPECT_EQ(out.data[out.size], 0);
            // The buffer was allocated by the engine library and must go back through its own
            // mvt_free, before out is used again.
            library->mvt_free(&out);

            picture.id = "empty";
            EXPECT_EQ(picture_callback(&context, &picture, &out), 0);
            EXPECT_EQ(out.data, nullptr);

            ASSERT_EQ(substitute_callback(&context, "Paul", 4, &out), 1);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data), out.size), "[[PERSON:ABCD]]\nplain");
            library->mvt_free(&out);

            // Every candidate here is dropped, and an empty list is reported as 0, like a failure.
            substitute_function only_bad = [](std::string_view) {
                return std::vector<std::string>{"a\nb", ""};
            };
            substitute_function throws = [](std::string_view) -> std::vector<std::string> {
                // An exception from the caller's function must end inside the callback and become
                // a 0; it must not pass into the engine that called it.
                throw std::runtime_error("boom");
            };
            picture_function picture_throws = [](const picture_request&) -> std::string {
                throw std::runtime_error("boom");
            };
            engine_call_context bad{&picture_throws, &only_bad, library.get()};
            EXPECT_EQ(substitute_callback(&bad, "Paul", 4, &out), 0);
            EXPECT_EQ(picture_callback(&bad, &picture, &out), 0);
            // A context may lack the picture function: the null pointer is noticed and gives 0
            // without a call.
            engine_call_context failing{nullptr, &throws, library.get()};
            EXPECT_EQ(substitute_callback(&failing, "Paul", 4, &out), 0);
            EXPECT_EQ(picture_callback(&failing, &picture, &out), 0);
            EXPECT_EQ(out.data, nullptr);
        }

        TEST(engine_session, engine_refusals_without_a_text_take_the_session_s_own)
        {
            sandbox box;
            fs::create_directories(box / "install");
            // A test engine takes the generic build's name, so the ordinary loader picks it up.
            fs::copy_file(MVT_TEST_ENGINE, box / "install" / engine_baseline_file);
            auto library = loaded((box / "install").string(), "baseline");
            std::string error;
            // The key has nine characters. The same library then serves a second session with a
            // full key, so a refused session does not spoil it.
            engine_session refused(library, "short key", json::empty_object(), error);
            EXPECT_FALSE(refused.ready());
            EXPECT_EQ(error, "the key must be 32 bytes long");

            engine_session session(library, key, json::empty_object(), error);
            ASSERT_TRUE(session.ready());
            // When a refusal brings no text, the session supplies one itself, so that a caller
            // never shows an empty error.
            EXPECT_FALSE(session.set_terms(json::empty_object(), error));
            EXPECT_EQ(error, "the terms were refused");
            EXPECT_FALSE(session.set_columns(json("x"), error));
            EXPECT_EQ(error, "the columns were refused");
            EXPECT_TRUE(session.set_terms(json::empty_array(), error));
        }
    }
}
