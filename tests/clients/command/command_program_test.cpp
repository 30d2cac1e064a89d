// The command program run as the file-manager verbs run it, against a
// running service of the tests on a sandbox tree: usage and exit codes,
// console lines, protect and restore of files of the kinds the engine
// handles in place and as copies, a file changed while it is processed,
// the drive, the tray's messages and the message box, and the turns.
#include "tests/clients/command/command_fixture.h"

#include "clients/command/shell_session.h"
#include "clients/common/tray_message.h"
#include "platform/user_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/file.h>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::HasSubstr;
        using namespace std::chrono_literals;

        // Checks the command program from outside: each fixture test writes files into the sandbox
        // tree, runs the program, then compares its exit code, its exact sentences, the files left
        // behind and the requests or windows recorded. Most cases go through the real service,
        // while hooks on the front server supply edits at a chosen moment or answers the service
        // rarely gives. Runs within a test build on each other, since a protected file must exist
        // before it can be restored and recorded requests and windows add up. The tray and turn
        // tests also call the client's own functions directly, from this process and from forked
        // children.
        const std::string letter =
            "Dear Jane Martin,\nplease write to jane.martin@example.com or call +33 6 12 34 56 78.\n";

        // The lines cover no arguments, a verb in the wrong case, options without a path, a verb
        // without a path and an unknown verb. Each must end with 2, a code distinct from the 1 of
        // a file that failed.
        TEST_F(command_fixture, unusable_command_lines_show_the_usage_and_contact_nobody)
        {
            const std::vector<std::vector<std::string>> lines = {
                {}, {"Protect", "a.txt"}, {"protect"}, {"protect", "--copy", "--no-tags"}, {"restore"}, {"anonymize", "a"}};
            for (const auto& line : lines) {
                const program_run r = run(line);
                EXPECT_EQ(r.code, 2);
                EXPECT_THAT(r.output, HasSubstr("Morvantel 1.0.11\n  morvantel protect [--copy] [--no-tags]"));
            }
            // Checked after all six runs: a command line is judged before the service is
            // contacted, even for the information.
            EXPECT_EQ(requests("/"), 0u);
            // Without a console the usage goes to a message box.
            const program_run quiet = run({}, false);
            EXPECT_EQ(quiet.code, 2);
            EXPECT_EQ(quiet.output, "");
            // Exactly one box also proves that the six console runs above opened none.
            ASSERT_EQ(ui_log().size(), 1u);
            EXPECT_THAT(ui_log()[0], HasSubstr("message_box \"Morvantel\" information \"Morvantel 1.0.11"));
        }

        TEST_F(command_fixture, protect_in_place_then_restore_gives_the_file_back)
        {
            write_bytes(tree("letter.txt"), letter);
            program_run r = run({"protect", tree("letter.txt").string()});
            EXPECT_EQ(r.code, 0) << r.output;
            // MatchesRegex must match the whole output, so an additional line would fail here. The
            // number is left open because it depends on what the engine finds in the letter.
            EXPECT_THAT(r.output, ::testing::MatchesRegex("letter\\.txt is anonymized: [0-9]+ values replaced\\.\n"));
            const std::string protected_text = read_bytes(tree("letter.txt"));
            EXPECT_EQ(protected_text.find("jane.martin@example.com"), std::string::npos);
            // No temporary or backup file stays beside it.
            EXPECT_EQ(std::distance(fs::directory_iterator(tree("")), fs::directory_iterator()), 1);
            // The location of the output is recorded with its object identifier.
            const std::vector<json> places = locations();
            ASSERT_EQ(places.size(), 1u);
            EXPECT_EQ(places[0].member("path").text, tree("letter.txt").string());
            EXPECT_EQ(places[0].member("object_id").text.size(), 32u);
            // Position 1 is right after the opening brace, so object_id has to be the first key
            // the program sends. The fixture adds its record key after the program's own.
            EXPECT_EQ(places[0].dump().find("\"object_id\""), 1u);

            // The same bytes again: already anonymized, nothing sent.
            const std::size_t protects = requests("/v1/anonymize");
            r = run({"protect", tree("letter.txt").string()});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.output, "letter.txt: letter.txt is already anonymized.\n");
            EXPECT_EQ(requests("/v1/anonymize"), protects);

            // restore accepts --no-tags too, and still gives back the exact original bytes.
            r = run({"restore", "--no-tags", tree("letter.txt").string()});
            EXPECT_EQ(r.code, 0) << r.output;
            EXPECT_EQ(r.output, "letter.txt is restored.\n");
            EXPECT_EQ(read_bytes(tree("letter.txt")), letter);
        }

        // The six verbs are protect plain, with --copy, with --no-tags and with both, then restore
        // plain and with --copy. Each sample goes through them in one order, since later names
        // depend on the files that earlier steps left.
        TEST_F(command_fixture, the_six_verbs_and_several_kinds_of_files)
        {
            struct sample
            {
                std::string name;
                std::string bytes;
            };
            // "notes" has no extension, so its copy is "notes (anonymized)" with nothing after the
            // bracket.
            std::vector<sample> samples = {
                {"letter.txt", letter},
                {"people.csv", "name,email\nJane Martin,jane.martin@example.com\nPaul Durand,paul.durand@example.org\n"},
                {"page.html", "<html><body><p>Write to jane.martin@example.com today.</p></body></html>\n"},
                {"record.json", "{\"email\": \"jane.martin@example.com\", \"phone\": \"+33 6 12 34 56 78\"}\n"},
                {"notes", "Call paul.durand@example.org at +33 6 98 76 54 32.\n"},
            };
            bool python_ok = false;
            // The office samples are made by a script and are left out when its two modules are
            // missing; the text samples run in either case.
            outbound_test::run_command("python3 -c 'import docx, openpyxl' 2>/dev/null", python_ok);
            if (python_ok) {
                fs::create_directories(tree(""));
                bool ok = false;
                outbound_test::run_command(
                    "cd '" + tree("").string() +
                        "' && python3 -c \"import docx, openpyxl\nd = docx.Document()\nd.add_paragraph('Write to "
                        "jane.martin@example.com or call +33 6 12 34 56 78.')\nd.save('memo.docx')\nw = "
                        "openpyxl.Workbook()\nw.active['A1'] = 'paul.durand@example.org'\nw.save('sheet.xlsx')\"",
                    ok);
                ASSERT_TRUE(ok);
                // The bytes are kept in memory because the steps below rewrite the file, and the
                // comparison after a restore needs the original.
                samples.push_back({"memo.docx", read_bytes(tree("memo.docx"))});
                samples.push_back({"sheet.xlsx", read_bytes(tree("sheet.xlsx"))});
            }
            for (const sample& s : samples)
                write_bytes(tree(s.name), s.bytes);
            for (const sample& s : samples) {
                SCOPED_TRACE(s.name);
                const std::string path = tree(s.name).string();
                // As a copy with tags: the original stays, the copy is named.
                program_run r = run({"protect", "--copy", path});
                ASSERT_EQ(r.code, 0) << r.output;
                const std::string ext = fs::path(s.name).extension().string();
                const std::string stem = fs::path(s.name).stem().string();
                // For "letter.txt" this gives "letter (anonymized).txt": the word goes between the
                // stem and the extension.
                const std::string copy_name = stem + " (anonymized)" + ext;
                EXPECT_THAT(r.output, HasSubstr(copy_name + " is written, anonymized: "));
                EXPECT_EQ(read_bytes(path), s.bytes);
                ASSERT_TRUE(fs::exists(tree(copy_name)));
                // Restored as a copy: the copy word goes, "restored" comes.
                r = run({"restore", "--copy", tree(copy_name).string()});
                ASSERT_EQ(r.code, 0) << r.output;
                const std::string restored_name = stem + " (restored)" + ext;
                EXPECT_EQ(r.output, restored_name + " is written, restored.\n");
                EXPECT_EQ(read_bytes(tree(restored_name)), s.bytes);
                // A second copy takes the number 2.
                r = run({"protect", "--copy", "--no-tags", path});
                ASSERT_EQ(r.code, 0) << r.output;
                // The first copy is still there, so the name "letter (anonymized).txt" is taken
                // and the program must not overwrite it.
                EXPECT_THAT(r.output, HasSubstr(stem + " (anonymized) (2)" + ext +
                                                " is written, anonymized without tags: "));
                // In place without tags, then restored in place.
                r = run({"protect", "--no-tags", path});
                ASSERT_EQ(r.code, 0) << r.output;
                EXPECT_THAT(r.output, HasSubstr(s.name + " is anonymized without tags: "));
                // A success message alone would not show that the file in place was really
                // rewritten.
                EXPECT_NE(read_bytes(path), s.bytes);
                r = run({"restore", path});
                ASSERT_EQ(r.code, 0) << r.output;
                EXPECT_EQ(read_bytes(path), s.bytes);
                // The restore put the original bytes back, so the file's hash is no longer that of
                // an output and the same file can be protected again.
                r = run({"protect", path});
                ASSERT_EQ(r.code, 0) << r.output;
                EXPECT_THAT(r.output, HasSubstr(s.name + " is anonymized: "));
                r = run({"restore", path});
                ASSERT_EQ(r.code, 0) << r.output;
                EXPECT_EQ(read_bytes(path), s.bytes);
            }
        }

        TEST_F(command_fixture, failures_and_exit_codes)
        {
            write_bytes(tree("letter.txt"), letter);
            // The length is given because the bytes contain a zero, at which a plain C string
            // would end after two characters.
            write_bytes(tree("data.bin"), std::string("\x01\x02\x00\x03", 4));
            write_bytes(tree("plain.txt"), "nothing to see here\n");
            // Several paths: each outcome once, in order; one failure gives 1.
            program_run r = run({"restore", tree("missing.txt").string(), tree("data.bin").string(),
                                 tree("plain.txt").string()});
            EXPECT_EQ(r.code, 1);
            // Each line starts with the name of the path it concerns, then the sentence, which may
            // name the file again. The three failures come from different checks: reading, the
            // kind of file, and the search for protected values.
            EXPECT_EQ(r.output,
                      "missing.txt: missing.txt cannot be read: No such file or directory\n"
                      "data.bin: Morvantel does not process the files of this kind: data.bin\n"
                      "plain.txt: This file holds no value that Morvantel protected with the key of this computer.\n");
            // Output redirected to a file from a console: UTF-8 lines there.
            write_bytes(tree("r\xC3\xA9sum\xC3\xA9.txt"), letter);
            const std::string captured = (box_.root() / "out.txt").string();
            // The terminal is kept and standard output alone goes to the file, so this covers a
            // program that has a console but does not write its lines there. The name holds two
            // accented letters of two bytes each.
            r = run({"protect", tree("r\xC3\xA9sum\xC3\xA9.txt").string()}, true, captured);
            EXPECT_EQ(r.code, 0);
            EXPECT_THAT(read_bytes(captured),
                        ::testing::MatchesRegex("r\xC3\xA9sum\xC3\xA9\\.txt is anonymized: [0-9]+ values replaced\\.\n"));

            // The service stopped: every path fails with the service's sentence.
            front_->stop();
            r = run({"protect", tree("letter.txt").string(), tree("plain.txt").string()});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.output,
                      "letter.txt: The Morvantel service does not answer (Could not establish connection).\n"
                      "plain.txt: The Morvantel service does not answer (Could not establish connection).\n");
            // A failed run must leave the input as it was.
            EXPECT_EQ(read_bytes(tree("letter.txt")), letter);
        }

        TEST_F(command_fixture, a_file_changed_while_it_is_processed_is_never_overwritten)
        {
            write_bytes(tree("letter.txt"), letter);
            const std::string edited = letter + "An edit made meanwhile.\n";
            // The edit happens between the program's reading of the file and its writing of the
            // result, while it waits for the answer. The hook stays set, so it also runs during
            // the copy below.
            before_protect_ = [&](const httplib::Request&) { write_bytes(tree("letter.txt"), edited); };
            program_run r = run({"protect", tree("letter.txt").string()});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.output,
                      "letter.txt: letter.txt changed while it was processed: it stays as it is. Try again.\n");
            // The user's edit wins over the anonymized result, which is dropped.
            EXPECT_EQ(read_bytes(tree("letter.txt")), edited);
            // A copy is written anyway.
            write_bytes(tree("letter.txt"), letter);
            r = run({"protect", "--copy", tree("letter.txt").string()});
            EXPECT_EQ(r.code, 0);
            EXPECT_TRUE(fs::exists(tree("letter (anonymized).txt")));
            EXPECT_EQ(read_bytes(tree("letter.txt")), edited);
        }

        TEST_F(command_fixture, files_of_the_drive_are_not_sent_and_restore_through_the_save_dialog)
        {
            // Set before the first run, since the program learns the drive's folder from the
            // information route. The folder is an ordinary one in the sandbox; nothing is mounted.
            drive_["letter"] = "M";
            drive_["mounted"] = true;
            drive_["folder"] = (box_.root() / "drive").string();
            write_bytes(box_.root() / "drive/letter.txt", letter);
            program_run r = run({"protect", (box_.root() / "drive/letter.txt").string()});
            // Nothing was left to do, which counts as success and not as a failure.
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.output, "The files of the drive M: are anonymized already.\n");
            EXPECT_EQ(requests("/v1/anonymize"), 0u);

            // A protected file on the drive comes back where the user says,
            // under the name its original had.
            write_bytes(tree("letter.txt"), letter);
            ASSERT_EQ(run({"protect", tree("letter.txt").string()}).code, 0);
            // Moving the file keeps its bytes, so it is still recognized by its hash. The new name
            // makes the next check meaningful: the dialog must suggest "letter.txt", taken from
            // the record, not "mine.txt".
            fs::rename(tree("letter.txt"), box_.root() / "drive/mine.txt");
            r = run({"restore", (box_.root() / "drive/mine.txt").string()});
            // No answer is queued yet, so the dialog is recorded and ends without a choice. That
            // is a cancel: no output, no error and code 0.
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.output, "");
            ASSERT_EQ(ui_log().size(), 1u);
            // The recorded line holds the title, the suggested name and the starting folder, the
            // Documents folder that SetUp created.
            EXPECT_EQ(ui_log()[0], "choose_file \"Save the original of letter.txt\" \"letter.txt\" \"" +
                                       (box_.root() / "home/Documents").string() + "\"");
            const fs::path chosen = box_.root() / "home/Documents/kept.txt";
            // The answer must be queued before the run, because run returns when the program has
            // ended.
            answer_dialog(chosen.string());
            r = run({"restore", (box_.root() / "drive/mine.txt").string()});
            EXPECT_EQ(r.code, 0);
            // The sentence uses the name the user chose, not the suggested one.
            EXPECT_EQ(r.output, "kept.txt is written, restored.\n");
            EXPECT_EQ(read_bytes(chosen), letter);
        }

        TEST_F(command_fixture, without_a_console_every_outcome_reaches_the_tray_or_a_message_box)
        {
            write_bytes(tree("letter.txt"), letter);
            // Quotes and a backslash in the name must survive the JSON of the tray message; the
            // check on the second message compares the name after parsing.
            write_bytes(tree("quote \"a\\b\".txt"), letter);
            write_bytes(tree("plain.txt"), "nothing to see here\n");
            start_tray();
            // "data.bin" was not written in this test, so the third path fails while the first two
            // succeed.
            program_run r = run({"protect", tree("letter.txt").string(), tree("quote \"a\\b\".txt").string(),
                                 tree("data.bin").string()},
                                false);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.output, "");
            // Read with no further wait: a message has to be in the list by the time the program
            // has ended. One per path is expected, in the order of the arguments.
            const std::vector<json> messages = tray_messages();
            ASSERT_EQ(messages.size(), 3u);
            EXPECT_TRUE(messages[0].member("ok").flag);
            EXPECT_EQ(messages[0].member("name").text, "letter.txt");
            EXPECT_EQ(messages[0].member("error").text, "");
            EXPECT_THAT(messages[0].member("text").text, HasSubstr("letter.txt is anonymized: "));
            // Fixes the order of the first keys, which a lookup by name would not show.
            EXPECT_EQ(messages[0].dump().find("{\"ok\":true,\"text\":"), 0u);
            EXPECT_EQ(messages[1].member("name").text, "quote \"a\\b\".txt");
            EXPECT_FALSE(messages[2].member("ok").flag);
            EXPECT_EQ(messages[2].member("name").text, "data.bin");
            EXPECT_EQ(messages[2].member("error").text, "data.bin cannot be read: No such file or directory");
            // A delivered message replaces the box; the user must not be told twice.
            EXPECT_TRUE(ui_log().empty());

            // No tray: one message box per path, the icon telling the outcome.
            stop_tray();
            // The first run left letter.txt protected, so it can be restored. plain.txt holds no
            // protected value, which gives the warning icon and the code 1.
            r = run({"restore", tree("letter.txt").string(), tree("plain.txt").string()}, false);
            EXPECT_EQ(r.code, 1);
            const std::vector<std::string> boxes = ui_log();
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[0], "message_box \"Morvantel\" information \"letter.txt is restored.\"");
            EXPECT_THAT(boxes[1], HasSubstr("message_box \"Morvantel\" warning \"plain.txt: This file holds no value"));
        }

        // Answers of the service's routes that a sound service rarely gives.
        TEST_F(command_fixture, the_outcome_follows_what_the_service_answers)
        {
            // name is the input file. status, lookup, headers and body are what the hook answers;
            // code, output, files and locations are what must follow, with files listing the tree
            // in sorted order and locations counting the new location records.
            struct protect_case
            {
                std::string name;
                int status;
                std::string lookup;
                httplib::Headers headers;
                std::string body;
                int code;
                std::string output;
                std::vector<std::string> files;
                std::size_t locations;
            };
            // a.txt: the string "true" does not count as exact, so the file is sent; record 0
            // gives no location, and a report without a total reads as 0. b.txt: c.txt is taken,
            // so "c (2).txt" is written; the record " +12" is read as 12, and a total of 1 takes
            // the singular. f.txt: 3145728 bytes divided by 1048576 is 3 MB. g.txt: a body that is
            // not JSON leaves just the status to report.
            const std::vector<protect_case> cases = {
                // A lookup whose "exact" is a string does not count.
                {"a.txt", 200, R"({"known":true,"record":3,"exact":"true"})",
                 {{"X-Morvantel-Name", "a.txt"}, {"X-Morvantel-Record", "0"}, {"X-Morvantel-Report", "{}"}}, "A",
                 0, "a.txt is anonymized: 0 values replaced.\n", {"a.txt", "c.txt"}, 0},
                // A new name: written free beside, the original deleted.
                {"b.txt", 200, "{}",
                 {{"X-Morvantel-Name", "c.txt"}, {"X-Morvantel-Record", " +12"}, {"X-Morvantel-Report", R"({"total":1})"}},
                 "B", 0, "c (2).txt is anonymized: 1 value replaced.\n", {"c (2).txt", "c.txt"}, 1},
                // A name that is not one component is refused, nothing written.
                {"d.txt", 200, "{}", {{"X-Morvantel-Name", "../d.txt"}, {"X-Morvantel-Record", "4"}}, "D", 1,
                 "d.txt: d.txt cannot be written: the service gave no single name\n", {"c.txt", "d.txt"}, 0},
                {"e.txt", 422, "{}", {}, R"({"error":"encoded","code":"encoded_content"})", 1,
                 "e.txt: This file holds encoded parts, attachments, base64 or RTF for instance, that Morvantel cannot "
                 "read: it is not processed.\n",
                 {"c.txt", "e.txt"}, 0},
                {"f.txt", 413, "{}", {}, R"({"error":"too large","code":"file_too_large","sizes":{"mb":3145728}})", 1,
                 "f.txt: The file is larger than 3 MB, the limit of the settings.\n", {"c.txt", "f.txt"}, 0},
                {"g.txt", 500, "{}", {}, "<html>", 1,
                 "g.txt: The Morvantel service does not answer (status 500).\n", {"c.txt", "g.txt"}, 0},
            };
            for (const protect_case& c : cases) {
                SCOPED_TRACE(c.name);
                // Each case starts from a clean tree with "c.txt" in place, the name that b.txt's
                // answer asks for. The other cases then show that this file stays.
                fs::remove_all(tree(""));
                write_bytes(tree("c.txt"), "taken\n");
                write_bytes(tree(c.name), "input of " + c.name + "\n");
                // The lambda holds c by reference and is replaced in the next round. Requests
                // other than the lookup and the protect return false and go on through the
                // fixture, so location records are still noted.
                answer_instead_ = [&c](const httplib::Request& q, httplib::Response& a) {
                    if (q.path == "/v1/lookup") {
                        a.set_content(c.lookup, "application/json");
                        return true;
                    }
                    if (q.path != "/v1/anonymize")
                        return false;
                    a.status = c.status;
                    // Encoded because the values hold spaces, a plus sign and slashes: " +12" is
                    // sent as "%20%2B12".
                    for (const auto& [name, value] : c.headers)
                        a.set_header(name, httplib::detail::encode_query_param(value));
                    a.set_content(c.body, "application/octet-stream");
                    return true;
                };
                // The fixture's list grows over the whole test, so each case compares the
                // difference.
                const std::size_t before = locations().size();
                const program_run r = run({"protect", tree(c.name).string()});
                EXPECT_EQ(r.code, c.code);
                EXPECT_EQ(r.output, c.output);
                std::vector<std::string> names;
                for (const auto& entry : fs::directory_iterator(tree("")))
                    names.push_back(entry.path().filename().string());
                // Directory order is unspecified. Sorted by bytes, "c (2).txt" comes before
                // "c.txt", because a space is lower than a dot.
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, c.files);
                EXPECT_EQ(locations().size() - before, c.locations);
            }
            // b.txt is the one case that adds a location, so it is the last entry. The program
            // must send the number it read, not the header's text " +12".
            EXPECT_EQ(locations().back().member("record").text, "12");

            // Restores from tags: the copy word goes from the name, the
            // sentence counts what came back.
            struct restore_case
            {
                std::string name;
                httplib::Headers headers;
                std::string output;
                std::string written;
            };
            // First case: 1.9 counts as 1, so 2 + 1 gives 3 values. Second: the missing
            // substitutes count as 0, so 1 value is put back; both the French copy word and the
            // number 3 leave the name. Third: for an original, the name in the header is used as
            // it is, so its "(anonymized)" stays although the input's own suffix would go.
            const std::vector<restore_case> restores = {
                {"report (anonymized).txt",
                 {{"X-Morvantel-Restored", "tags"},
                  {"X-Morvantel-Report", R"({"tags_restored":2,"substitutes_restored":1.9})"}},
                 "report.txt is restored from its tags, 3 values put back: the file is not the one that Morvantel "
                 "wrote.\n",
                 "report.txt"},
                {"lettre (anonymisé) (3).txt",
                 {{"X-Morvantel-Restored", "tags"},
                  {"X-Morvantel-Report",
                   R"({"tags_restored":1,"original_forgotten":{"date":"2026-03-01","reason":"asked"},"pictures_removed":2})"}},
                 "lettre.txt is restored from its tags, 1 value put back: its original was forgotten on 2026-03-01. "
                 "2 pictures, which their originals alone could give back, are removed.\n",
                 "lettre.txt"},
                {"memo (anonymized).txt",
                 {{"X-Morvantel-Restored", "original"}, {"X-Morvantel-Name", "Memo final (anonymized).txt"}},
                 "Memo final (anonymized).txt is restored.\n", "Memo final (anonymized).txt"},
            };
            for (const restore_case& c : restores) {
                SCOPED_TRACE(c.name);
                fs::remove_all(tree(""));
                write_bytes(tree(c.name), "protected\n");
                answer_instead_ = [&c](const httplib::Request& q, httplib::Response& a) {
                    if (q.path != "/v1/restore")
                        return false;
                    for (const auto& [name, value] : c.headers)
                        a.set_header(name, httplib::detail::encode_query_param(value));
                    a.set_content("restored\n", "application/octet-stream");
                    return true;
                };
                const program_run r = run({"restore", tree(c.name).string()});
                EXPECT_EQ(r.code, 0);
                EXPECT_EQ(r.output, c.output);
                EXPECT_EQ(read_bytes(tree(c.written)), "restored\n");
                // A restore in place under another name removes the protected input instead of
                // leaving both files.
                EXPECT_FALSE(fs::exists(tree(c.name)));
            }
            // The hook refers to an element of restores, which is gone when this function returns,
            // while the front server runs until TearDown.
            answer_instead_ = nullptr;
        }

        // Needs no service, so it uses a plain sandbox in place of the fixture and sets the
        // runtime folder itself.
        TEST(tray_message, the_tray_takes_messages_of_its_own_user_only_and_of_the_right_size)
        {
            sandbox box;
            const fs::path runtime = box.root() / "runtime";
            fs::create_directories(runtime);
            fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            const std::string folder = platform::user_runtime_folder();
            ASSERT_EQ(folder, (runtime / "morvantel").string());
            // The folder exists once its path was asked for, open to its owner alone.
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
            file_outcome outcome = file_outcome::success(u"a.txt is restored.", "a.txt");
            // No tray: false at once.
            EXPECT_FALSE(notify_tray(outcome));

            const std::string path = platform::local_socket_path(tray_socket_name);
            platform::file_descriptor listener = platform::listen_local(path);
            ASSERT_TRUE(listener.valid());
            // Has no lock: the tray thread alone writes it, and the test reads it after the join.
            std::vector<json> taken;
            std::atomic<bool> running{true};
            std::thread tray([&] {
                while (running)
                    receive_command_result(listener.get(), 100ms, [&](json&& result) { taken.push_back(std::move(result)); });
            });
            EXPECT_TRUE(notify_tray(outcome));
            // Too large: answered, so delivered, but dropped.
            file_outcome large = file_outcome::failure(std::string(70000, 'n'), u"reason", "");
            EXPECT_GT(command_result_text(large).size(), command_result_limit);
            EXPECT_TRUE(notify_tray(large));
            // Another user's program is refused without an answer.
            if (::geteuid() == 0) {
                // Folder and socket are opened to everyone on purpose. The refusal must then come
                // from the check of the sender's user, not from the file permissions.
                const fs::path open_folder = box.root() / "open";
                fs::create_directories(open_folder);
                fs::permissions(open_folder, fs::perms::all, fs::perm_options::replace);
                const std::string open_path = (open_folder / "tray.socket").string();
                platform::file_descriptor open_listener = platform::listen_local(open_path);
                ::chmod(open_path.c_str(), 0777);
                const pid_t child = ::fork();
                if (child == 0) {
                    // The group goes first: after setuid the process no longer has the right to
                    // change it. The child exits with 3 if it could not switch, 1 if its message
                    // was taken and 0 if it was refused.
                    if (::setgid(54321) != 0 || ::setuid(54321) != 0)
                        ::_exit(3);
                    ::_exit(platform::send_local_message(open_path, command_result_text(outcome), 2000ms) ? 1 : 0);
                }
                bool handed = false;
                // Waits 5 seconds, longer than the 2 seconds the child allows itself, so the
                // child's attempt falls within this call.
                EXPECT_FALSE(platform::receive_local_message(open_listener.get(), command_result_limit, 5000ms,
                                                             [&](std::string&&) { handed = true; }));
                EXPECT_FALSE(handed);
                int status = 0;
                ::waitpid(child, &status, 0);
                EXPECT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0);
                // The tray's own folder does not even let the other user in.
                const pid_t outsider = ::fork();
                // Same attempt on the real socket, where the tray thread is still listening. A
                // result of 0 therefore means that the sender was kept out, not that nobody
                // answered.
                if (outsider == 0) {
                    if (::setgid(54321) != 0 || ::setuid(54321) != 0)
                        ::_exit(3);
                    ::_exit(platform::send_local_message(path, command_result_text(outcome), 2000ms) ? 1 : 0);
                }
                ::waitpid(outsider, &status, 0);
                EXPECT_EQ(WEXITSTATUS(status), 0);
            }
            running = false;
            tray.join();
            // Four sends were tried as root, two otherwise, and just the first valid one may
            // arrive.
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken[0].dump(), R"({"ok":true,"text":"a.txt is restored.","name":"a.txt","error":""})");
            ::unsetenv("XDG_RUNTIME_DIR");
        }

        // The test process takes turns under the program's own name, so it competes with the
        // programs it starts.
        TEST_F(command_fixture, at_most_two_runs_work_at_once_and_a_killed_run_leaves_its_turn)
        {
            write_bytes(tree("letter.txt"), letter);
            const std::string folder = platform::user_runtime_folder();
            ASSERT_FALSE(folder.empty());
            // Two runs hold the turns; a third waits until one ends.
            platform::turn first;
            platform::turn second;
            // The wait of 0 ms makes take fail at once if a turn is not free, so both turns are
            // known to be held before the third run starts.
            ASSERT_TRUE(first.take(shell_turn_name, 2, 0ms));
            ASSERT_TRUE(second.take(shell_turn_name, 2, 0ms));
            EXPECT_NE(first.index(), second.index());
            std::atomic<bool> done{false};
            // Written by the thread and read after the join, so it needs no lock; done is atomic
            // because it is read while the thread runs.
            program_run third;
            std::thread waiting([&] {
                third = run({"protect", "--copy", tree("letter.txt").string()});
                done = true;
            });
            // Long enough for a run that ignored the turns to reach the service. The request count
            // then shows that the wait comes before the first request, not just before the end.
            std::this_thread::sleep_for(1500ms);
            EXPECT_FALSE(done);
            EXPECT_EQ(requests("/v1/info"), 0u);
            // One turn is given back and first stays held, so the third run can proceed with the
            // one that was freed.
            second.release();
            waiting.join();
            EXPECT_EQ(third.code, 0) << third.output;

            // A run killed while it holds a turn leaves it at once.
            const pid_t holder = ::fork();
            // The child takes the turn that second gave up. With first still held here, both turns
            // are in use until the child dies.
            if (holder == 0) {
                platform::turn held;
                if (!held.take(shell_turn_name, 2, 0ms))
                    ::_exit(1);
                ::pause();
                ::_exit(0);
            }
            // Gives the child time to take its turn before it is killed. SIGKILL runs no
            // destructor, so the turn must come free through the end of the process itself.
            std::this_thread::sleep_for(300ms);
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
            const auto start = std::chrono::steady_clock::now();
            const program_run after_kill = run({"protect", "--copy", tree("letter.txt").string()});
            EXPECT_EQ(after_kill.code, 0) << after_kill.output;
            // A bound far below an endless wait, yet wide enough for a slow machine to protect the
            // file.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
            // Held until here, so the turn that the last run used can only be the killed child's.
            first.release();
        }
    }
}
