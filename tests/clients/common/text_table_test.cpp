/*
 * Checks the table of translated texts from end to end: the rows themselves, the choice of a
 * language, lookups by key, the filling of placeholders and the wording of service errors. The
 * chosen language belongs to the process, so the fixture sets the locale variables and goes back
 * to English around each test. A test that needs another language calls choose_language first, and
 * the lookups after it answer in that language. Expected texts are written out in full, so a
 * reworded text in the table must be changed here as well.
 */
#include "clients/common/text_table.h"

#include "foundation/data_folder.h"
#include "foundation/text_conversion.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace
{
    using namespace morvantel;

    // Collects the placeholders with their braces and keeps repeats. A translation that uses {n}
    // once where English has it twice therefore differs, while a changed word order does not
    // matter.
    std::multiset<std::string> placeholders_of(const std::string& text)
    {
        std::multiset<std::string> found;
        static const std::regex pattern("\\{[a-z]+\\}");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            found.insert(it->str());
        return found;
    }

    // Takes LC_ALL and LC_MESSAGES away because both rank above LANG in a POSIX locale. A value
    // inherited from the machine would otherwise hide the LANG that a test sets.
    class text_table_test : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            unsetenv("LC_ALL");
            unsetenv("LC_MESSAGES");
            setenv("LANG", "C.UTF-8", 1);
            choose_language("en");
        }
        void TearDown() override { choose_language("en"); }
        // Turns the UTF-16 result into UTF-8, so that it can be compared with plain literals and
        // read in a failure message.
        static std::string en(const std::u16string& s) { return to_utf8(s); }
    };

    TEST_F(text_table_test, every_key_has_five_texts_with_the_same_placeholders)
    {
        const auto& rows = text_table_rows();
        // The table's texts and the installer's message about administrator rights.
        ASSERT_EQ(rows.size(), 209u);
        std::set<std::string> keys;
        static const std::regex key_form("[a-z_]+");
        // The names a placeholder may have, without braces. A new name in the table has to be
        // added here too, or the check of the English text fails.
        static const std::set<std::string> known = {"a", "code", "d", "date", "e", "error", "f", "file", "files",
                                                   "l", "mb", "n", "o", "p", "s", "v", "values", "version"};
        for (const text_row& row : rows) {
            SCOPED_TRACE(row.key);
            EXPECT_TRUE(std::regex_match(row.key, key_form));
            EXPECT_TRUE(keys.insert(row.key).second) << "duplicate";
            const auto english = placeholders_of(row.texts[0]);
            // Cuts off both braces before the search: "{files}" has 7 characters, so substr(1, 5)
            // gives "files". Only English is looked up, since the other languages are compared
            // with it below.
            for (const std::string& p : english)
                EXPECT_TRUE(known.count(p.substr(1, p.size() - 2))) << p;
            for (std::size_t i = 0; i < text_language_count; ++i) {
                // Stops the test at a null pointer, because the following checks read the text.
                ASSERT_NE(row.texts[i], nullptr);
                // A text left empty (the licence line of the about window)
                // is empty in every language; every other text is written.
                if (*row.texts[0] == '\0')
                    EXPECT_STREQ(row.texts[i], "") << language_codes[i];
                else
                    EXPECT_STRNE(row.texts[i], "") << language_codes[i];
                EXPECT_EQ(placeholders_of(row.texts[i]), english) << language_codes[i];
            }
        }
        // Every singular key has its plural key.
        std::size_t singular = 0;
        // The size test leaves out a key that is nothing but "_one". For
        // "count_files_anonymized_one" the last 4 characters go, and "count_files_anonymized" must
        // be a key as well.
        for (const std::string& key : keys)
            if (key.size() > 4 && key.ends_with("_one")) {
                ++singular;
                EXPECT_TRUE(keys.count(key.substr(0, key.size() - 4))) << key;
            }
        EXPECT_EQ(singular, 18u);
    }

    TEST_F(text_table_test, language_codes_are_matched_byte_for_byte)
    {
        // The index is the position of the language in each row's texts, with English at 0.
        // Capitals, a region suffix and the empty string all give -1.
        const std::pair<const char*, int> cases[] = {
            {"en", 0}, {"fr", 1}, {"de", 2}, {"it", 3}, {"es", 4}, {"EN", -1}, {"fr-FR", -1}, {"auto", -1}, {"", -1}};
        for (const auto& [code, index] : cases)
            EXPECT_EQ(language_index(code), index) << code;
    }

    TEST_F(text_table_test, the_locale_decides_when_the_setting_is_not_a_code)
    {
        // LC_MESSAGES wins over LANG, so en_US with it_IT gives 3. A language without texts, such
        // as pt_BR, gives English. "EN" is no exact code, so es_ES decides and gives 4, while "es"
        // beats a German locale.
        struct
        {
            const char* setting;
            const char* lang;
            const char* lc_messages;
            int expected;
        } cases[] = {
            {"auto", "de_DE.UTF-8", nullptr, 2},
            {"auto", "fr_CA.UTF-8", nullptr, 1},
            {"auto", "en_US.UTF-8", "it_IT.UTF-8", 3},
            {"auto", "pt_BR.UTF-8", nullptr, 0},
            {"auto", "C", nullptr, 0},
            {"EN", "es_ES", nullptr, 4},
            {"es", "de_DE.UTF-8", nullptr, 4},
        };
        for (const auto& c : cases) {
            setenv("LANG", c.lang, 1);
            // The variable is removed again for rows without it, or it_IT would stay set and
            // decide the rows that follow.
            if (c.lc_messages != nullptr)
                setenv("LC_MESSAGES", c.lc_messages, 1);
            else
                unsetenv("LC_MESSAGES");
            EXPECT_EQ(choose_language(c.setting), c.expected) << c.setting << " " << c.lang;
            EXPECT_EQ(current_language(), c.expected);
        }
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_DE.UTF-8", 1);
        choose_language("es");
        EXPECT_EQ(lookup_text("btn_cancel"), "Cancelar");
    }

    TEST_F(text_table_test, the_setting_is_read_from_settings_json)
    {
        morvantel::testing::sandbox box;
        const std::filesystem::path folder = data_folder();
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed when the statement ends,
        // before the setting is read. Each call replaces the old content.
        const auto write = [&](const std::string& content) {
            std::ofstream(folder / "settings.json", std::ios::binary) << content;
        };
        // No settings.json has been written yet, and a missing file reads as "auto".
        EXPECT_EQ(read_language_setting(), "auto");
        // An empty string is still a string and comes back as it is. A number, a missing member or
        // broken JSON gives "auto". The last content is one byte longer than settings_read_limit.
        const std::pair<std::string, std::string> cases[] = {
            {R"({"language":"de"})", "de"},
            {R"({"language":""})", ""},
            {R"({"language":7})", "auto"},
            {R"({"other":"fr"})", "auto"},
            {"not json", "auto"},
            {std::string(settings_read_limit + 1, ' '), "auto"},
        };
        for (const auto& [content, expected] : cases) {
            write(content);
            EXPECT_EQ(read_language_setting(), expected) << content.substr(0, 40);
        }
    }

    TEST_F(text_table_test, lookups_fall_back_to_english_and_to_the_key)
    {
        choose_language("de");
        EXPECT_EQ(lookup_text("suffix_restored"), "wiederhergestellt");
        EXPECT_EQ(lookup_text("no_such_key"), "no_such_key");
        EXPECT_TRUE(has_text("verb_restore_copy"));
        // The name lacks just the last letter of a real key, so a match on the beginning of a key
        // would be noticed.
        EXPECT_FALSE(has_text("verb_restore_cop"));
        EXPECT_EQ(lookup_text_wide("btn_close"), u"Schließen");
        // The list follows the order of the language indexes, whichever language is chosen. An
        // unknown key gives an empty list here, whereas lookup_text hands the key back.
        EXPECT_EQ(texts_in_all_languages("suffix_anonymized"),
                  (std::vector<std::string>{"anonymized", "anonymisé", "anonymisiert", "anonimizzato", "anonimizado"}));
        EXPECT_TRUE(texts_in_all_languages("no_such_key").empty());
    }

    TEST_F(text_table_test, counts_choose_the_singular_form)
    {
        // English uses the singular for 1 only, French for 0 as well. The largest count is the top
        // of the unsigned 64-bit range, which a signed conversion would show as -1.
        EXPECT_EQ(en(lookup_text_count("count_files_anonymized", 0, {})), "0 files anonymized");
        EXPECT_EQ(en(lookup_text_count("count_files_anonymized", 1, {})), "1 file anonymized");
        EXPECT_EQ(en(lookup_text_count("count_files_anonymized", 18446744073709551615ull, {})),
                  "18446744073709551615 files anonymized");
        // A count of 1 does not change the wording of this text, which keeps "files".
        EXPECT_EQ(en(lookup_text_count("shell_folder_stopped", 1, {})), "Stopped after 1 files: the folder holds more.");
        EXPECT_EQ(en(lookup_text_count("shell_protected", 1, {{"f", "a.txt"}})), "a.txt is anonymized: 1 value replaced.");
        choose_language("fr");
        EXPECT_EQ(en(lookup_text_count("count_files_anonymized", 0, {})), "0 fichier anonymisé");
        EXPECT_EQ(en(lookup_text_count("count_files_anonymized", 2, {})), "2 fichiers anonymisés");
    }

    TEST_F(text_table_test, placeholders_are_filled_in_one_pass)
    {
        // An inserted value is never expanded again, even by a later pair.
        EXPECT_EQ(en(lookup_text_filled("shell_cannot_read", {{"f", "{e}.txt"}, {"e", "gone"}})), "{e}.txt cannot be read: gone");
        // A pair the text does not hold is ignored; a placeholder without a value stays.
        EXPECT_EQ(en(lookup_text_filled("shell_folder_protected", {{"f", "D"}, {"zz", "x"}})), "D: {files}, {values}.");
        // The outer braces are plain text around {n}, so "{{n}}" becomes "{5}". The last "{n" has
        // no closing brace and stays.
        EXPECT_EQ(fill_placeholder_list("{{n}} {n", {{"n", "5"}}), "{5} {n");

        // The value holds its own placeholder, so the search must go on behind the inserted text;
        // starting again inside it would not end.
        std::string text = "{n} and {n}";
        fill_placeholders(text, "n", "{n}{n}");
        EXPECT_EQ(text, "{n}{n} and {n}{n}");
        // With an empty value the next placeholder moves to the very place just filled, and it
        // must still be found.
        text = "{a}{a}";
        fill_placeholders(text, "a", "");
        EXPECT_EQ(text, "");
    }

    TEST_F(text_table_test, service_errors_become_texts)
    {
        const json none;
        // With a null answer the message serves twice, as the error and as the argument e, under
        // the code "service".
        const json unreachable = service_error(none, "Could not establish connection");
        EXPECT_EQ(unreachable.dump(),
                  R"({"error":"Could not establish connection","code":"service","args":{"e":"Could not establish connection"}})");
        EXPECT_EQ(en(service_error_text(unreachable)), "The Morvantel service does not answer (Could not establish connection).");

        const std::int64_t mib = 1048576;
        // Bytes become whole megabytes rounded up: one byte over 150 MB shows 151, exactly 150
        // stays. Rounding up also takes -1 byte to 0, shown without a minus sign, and one byte
        // below -1 MB to -1.
        const std::pair<std::int64_t, std::string> sizes[] = {{150 * mib + 1, "151"}, {150 * mib, "150"}, {0, "0"}, {-1, "0"}, {-mib - 1, "-1"}};
        for (const auto& [bytes, shown] : sizes) {
            json answer = json::parse_or_null(R"({"error":"too large","code":"file_too_large"})");
            answer["sizes"]["mb"] = json(static_cast<double>(bytes));
            EXPECT_EQ(en(service_error_text(service_error(answer, "too large"))),
                      "The file is larger than " + shown + " MB, the limit of the settings.") << bytes;
        }

        // The code may sit inside the error object while the arguments stay at the top level. The
        // argument n has no place in this text and is ignored.
        const json nested = json::parse_or_null(R"({"error":{"code":"database"},"args":{"e":"disk full","n":3}})");
        const json nested_error = service_error(nested, "The database failed");
        EXPECT_EQ(nested_error.member("code").string_or(""), "database");
        EXPECT_EQ(en(service_error_text(nested_error)), "The database of Morvantel cannot be written: disk full");

        // Two members are called code: the outer one selects the text, the one in args supplies
        // the number 1460.
        const json other_args = json::parse_or_null(R"({"code":"update_start","error":"x","args":{"code":1460}})");
        EXPECT_EQ(en(service_error_text(service_error(other_args, "x"))),
                  "The installer of the update cannot be started (error 1460).");

        // A code without a text of its own falls back to the message of the error.
        const json unknown = json::parse_or_null(R"({"code":"brand_new","error":"Something new went wrong."})");
        EXPECT_EQ(en(service_error_text(service_error(unknown, "Something new went wrong."))), "Something new went wrong.");

        // An answer that is present but has no code yields the error alone, without the "service"
        // code that a null answer gets.
        const json no_code = json::parse_or_null(R"({"message":"hm"})");
        EXPECT_EQ(service_error(no_code, "HTTP 500").dump(), R"({"error":"HTTP 500"})");
        EXPECT_EQ(en(service_error_text(service_error(no_code, "HTTP 500"))), "HTTP 500");
    }
}
