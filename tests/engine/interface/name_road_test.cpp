// "anonymize_name" and "restore_name" through the C interface: generated file
// names holding persons, firms, towns and identifiers keep their extension,
// become valid Windows names and restore byte for byte; the names of
// protected documents, pictures and archive members.
#include "engine/formats/archive/archive.h"
#include "engine/formats/archive/zip_writer.h"
#include "engine/interface/engine_handle.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/morvantel_engine.h"
#include "tests/support/file_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

using morvantel::json;
using morvantel::testing::engine_reply;
using morvantel::testing::file_host;

namespace
{
    const std::string key32(32, '\x21');
    // Adjacent raw literals join into one JSON list. Imposing these terms makes the persons, firms
    // and towns below known to the engine by name.
    const char* const terms =
        R"([{"term":"Jean Dupont","type":"PERSON"},{"term":"Élodie Marchand","type":"PERSON"},)"
        R"({"term":"Søren Kierkegård","type":"PERSON"},{"term":"Durand Conseil","type":"ORG"},)"
        R"({"term":"Boulangerie Lefèvre","type":"ORG"},{"term":"Villeneuve-sur-Lot","type":"LOCATION"},)"
        R"({"term":"Saint-Étienne","type":"LOCATION"}])";

    struct engine_handle : morvantel::testing::engine_with_terms
    {
        engine_handle() : engine_with_terms(key32, terms) {}
    };

    // What Windows refuses in a file name.
    std::string windows_fault(const std::string& name)
    {
        if (name.empty())
            return "empty";
        // The cast matters where char is signed: the bytes of an accented letter would be negative
        // and taken for control characters.
        for (const char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr)
                return "forbidden character";
        if (name.back() == ' ' || name.back() == '.')
            return "trailing blank or dot";
        // Counts UTF-16 units from UTF-8 bytes. Continuation bytes add nothing, and a lead byte of
        // 0xF0 or more adds two for a surrogate pair, so an "é" of two bytes counts 1 and a
        // character of four bytes counts 2.
        std::size_t units = 0;
        for (const char c : name)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                units += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;
        if (units > 255)
            return "too long";
        // Only the part before the first dot matters, since a device name stays reserved with an
        // extension: "NUL.tar.gz" gives "nul". Without a dot the whole name is taken.
        std::string head = name.substr(0, name.find('.'));
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Blanks before the dot do not free a reserved name: "con .txt" is reduced to "con".
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        static const std::set<std::string> reserved = {"con", "prn", "aux", "nul"};
        // The last digit runs from 1 to 9, so "com1" is reserved while "com0" and "com10" pass.
        if (reserved.count(head) ||
            (head.size() == 4 && (head.rfind("com", 0) == 0 || head.rfind("lpt", 0) == 0) && head[3] >= '1' &&
             head[3] <= '9'))
            return "reserved device name";
        return {};
    }

    // The request holds only the operation; the name itself travels as the input bytes, and the
    // new name comes back as the output.
    engine_reply name_call(file_host& host, mvt_engine* engine, const char* operation, const std::string& name)
    {
        json request = json::empty_object();
        request["operation"] = json(operation);
        return host.call(engine, request, name);
    }
}

TEST(name_road, generated_names_keep_extensions_and_restore_exactly)
{
    // These parts combine into 6 x 15 x 5 x 10 = 4500 names, of which the loop draws 2000, repeats
    // possible. The empty head, tail and extension let a value stand alone as the whole name.
    const char* const heads[] = {"Facture ", "CV_", "Contrat-", "", "Relevé ", "2024-05-17 "};
    const char* const values[] = {"Jean Dupont", "Jean_Dupont", "JEAN DUPONT", "Élodie Marchand", "Søren Kierkegård",
                                  "Durand Conseil", "Boulangerie Lefèvre", "Villeneuve-sur-Lot", "Saint-Étienne",
                                  "jean.dupont@example.com", "FR7630006000011234567890189", "0612345678",
                                  "+33 6 12 34 56 78", "17.05.2024", "DE89370400440532013000"};
    const char* const tails[] = {"", " final", " (copie)", "_v2", " - signé"};
    const char* const extensions[] = {".pdf", ".PDF", ".docx", ".tar.gz", ".txt", ".xyz", "", ".jpg", ".Zip",
                                      ".backup.csv"};
    // The fixed seed gives the same sequence of numbers on every run, so a failure can be
    // repeated.
    std::mt19937 rng(20261227);
    engine_handle e;
    file_host host;
    int changed = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string stem = std::string(heads[rng() % std::size(heads)]) + values[rng() % std::size(values)] +
                                 tails[rng() % std::size(tails)];
        const std::string extension = extensions[rng() % std::size(extensions)];
        const std::string name = stem + extension;
        const engine_reply p = name_call(host, e.engine, "anonymize_name", name);
        ASSERT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_EQ(p.result.member("name").text, p.output);
        EXPECT_EQ(p.result.member("kind").text, "name");
        // An unchanged name is not a failure in itself; the count after the loop makes sure that
        // this stays the exception.
        if (p.output == name)
            continue;
        ++changed;
        EXPECT_EQ(windows_fault(p.output), "") << name << " -> " << p.output;
        // Extensions must survive whole and in their own case, so ".tar.gz" and ".Zip" are
        // compared as they are. The unknown ".xyz" and the missing extension are left out of this
        // check.
        if (extension != ".xyz" && !extension.empty()) {
            EXPECT_TRUE(p.output.ends_with(extension)) << name << " -> " << p.output;
        }
        for (const json& s : p.result.member("substitutions").items())
            EXPECT_FALSE(s.member("text").is_boolean()) << name;
        // The folders in front use both separators and were never anonymized, so they have to come
        // back untouched while the last part is restored.
        const engine_reply r = name_call(host, e.engine, "restore_name", "dir\\sub/" + p.output);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.output, "dir\\sub/" + name) << p.output;
        EXPECT_EQ(r.result.member("substitutions").size(), 0u);
    }
    // Guards the loop against passing by doing nothing: more than 1500 of the 2000 names must
    // really have changed.
    EXPECT_GT(changed, 1500);
}

TEST(name_road, names_of_documents_pictures_and_members)
{
    engine_handle e;
    file_host host;
    // A name without values comes back as it was, trailing dot included.
    const engine_reply plain = name_call(host, e.engine, "anonymize_name", "a\\b/notes de réunion.");
    ASSERT_TRUE(plain.ok);
    // A name with nothing to protect is not made valid for Windows either, or its last dot would
    // be lost.
    EXPECT_EQ(plain.output, "a\\b/notes de réunion.");

    // A document's name is protected with substitutes even when its content
    // gets tags; the folders of the caller stay.
    const engine_reply doc = host.file(e.engine, "anonymize", "in/Lettre Jean Dupont.txt", "Bonjour Jean Dupont.\n");
    ASSERT_TRUE(doc.ok) << doc.error;
    const std::string protected_name = doc.result.member("name").text;
    // A search from position 0 backwards matches only at the start, so the folder and the word
    // "Lettre" must both stand in place.
    EXPECT_EQ(protected_name.rfind("in/Lettre ", 0), 0u);
    EXPECT_TRUE(protected_name.ends_with(".txt"));
    EXPECT_EQ(protected_name.find("Dupont"), std::string::npos);
    EXPECT_NE(doc.output.find("[[PERSON:"), std::string::npos);
    // The restore is given the protected name and the tagged text together: the name comes back
    // from its substitute, the text from its tag.
    const engine_reply back = host.file(e.engine, "restore", protected_name, doc.output);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.output, "Bonjour Jean Dupont.\n");
    EXPECT_EQ(back.result.member("name").text, "in/Lettre Jean Dupont.txt");

    // A picture becomes a text document named after it.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');
    // The text the host will give for the picture. It names a person, so it has to be protected
    // like any other content.
    host.description = "Jean Dupont devant la mairie";
    const engine_reply pic = host.file(e.engine, "anonymize", "photo Jean Dupont.PNG", png);
    ASSERT_TRUE(pic.ok) << pic.error;
    EXPECT_EQ(pic.result.member("kind").text, "image");
    EXPECT_TRUE(pic.result.member("name").text.ends_with(".PNG.txt")) << pic.result.dump();
    EXPECT_EQ(pic.output.rfind("[Image@", 0), 0u);
    EXPECT_NE(pic.output.find(" : [[PERSON:"), std::string::npos) << pic.output;
    EXPECT_TRUE(pic.output.ends_with("]\r\n"));
    // One person is in the description and one in the name of the picture.
    EXPECT_EQ(pic.result.member("report").member("values").member("PERSON").integer_or(0), 2);
    // Restoring a picture gives its bytes back under its restored name.
    const engine_reply pic_back = host.file(e.engine, "restore", "x/" + pic.result.member("name").text.substr(0, pic.result.member("name").text.size() - 4), png);
    ASSERT_TRUE(pic_back.ok) << pic_back.error;
    // The call above cut the four characters of ".txt" from the protected name and passed the
    // picture itself, not the text document, so the bytes come back as they went in.
    EXPECT_EQ(pic_back.output, png);
    EXPECT_EQ(pic_back.result.member("name").text, "x/photo Jean Dupont.PNG");

    // Two folders whose protected names meet stay two folders, and the
    // report never shows a member's name in clear.
    dlib::zip_archive_writer writer(6);
    // The two folders differ only by a final dot, which a valid Windows name cannot keep, so their
    // protected names would be the same if nothing told them apart.
    writer.add("Jean Dupont/", "", false);
    writer.add("Jean Dupont/a.txt", "un", true);
    writer.add("Jean Dupont./", "", false);
    writer.add("Jean Dupont./a.txt", "deux", true);
    writer.add("Jean Dupont/tool.exe", std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff", 14) + std::string(600, '\x01'), true);
    const engine_reply z = host.file(e.engine, "anonymize", "dossiers.zip", writer.finish());
    ASSERT_TRUE(z.ok) << z.error;
    // The whole report is searched as text, which also covers the dropped program, whose path
    // holds the person's name.
    EXPECT_EQ(z.result.member("report").dump().find("Dupont"), std::string::npos) << z.result.dump();
    EXPECT_EQ(z.result.member("report").member("dropped").size(), 1u);
    std::set<std::string> folders;
    std::vector<std::string> members;
    for (const auto& entry : morvantel::read_archive(morvantel::archive_zip, z.output, {})) {
        members.push_back(entry.name);
        // Cutting at the first '/' gives a folder and the file in it the same key, so four members
        // must leave two folders.
        folders.insert(entry.name.substr(0, entry.name.find('/')));
    }
    // Five entries were written and tool.exe was dropped.
    EXPECT_EQ(members.size(), 4u);
    EXPECT_EQ(folders.size(), 2u) << ::testing::PrintToString(members);
    const engine_reply zr = host.file(e.engine, "restore", "dossiers.zip", z.output);
    ASSERT_TRUE(zr.ok) << zr.error;
    std::map<std::string, std::string> restored;
    for (const auto& entry : morvantel::read_archive(morvantel::archive_zip, zr.output, {}))
        restored[entry.name] = entry.data;
    // A missing member would be created here as an empty text, so the comparison fails and the
    // names found are printed.
    EXPECT_EQ(restored["Jean Dupont/a.txt"], "un") << ::testing::PrintToString(restored);
}

TEST(name_road, restored_member_names_never_leave_the_archive)
{
    engine_handle e;
    file_host host;
    // A tag whose value holds ':' and '/', known for a substitute that stands
    // as a folder and as a file name: restoring it would make paths that
    // leave the archive or that no system accepts.
    host.known["Zzqx"] = {e.engine->engine->implementation().pseudonymizer->tag(KIND_ORG, "../../etc:x")};
    dlib::zip_archive_writer writer(6);
    // The substitute stands as a folder, as the folder of a file and as the stem of a file name,
    // so each place where a value could be put back is tried.
    writer.add("Zzqx/", "", false);
    writer.add("Zzqx/a.txt", "un", true);
    writer.add("Zzqx.txt", "deux", true);
    const engine_reply r = host.file(e.engine, "restore", "z.zip", writer.finish());
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> names;
    for (const auto& entry : morvantel::read_archive(morvantel::archive_zip, r.output, {})) {
        names.push_back(entry.name);
        EXPECT_TRUE(morvantel::is_safe_entry_name(entry.name)) << entry.name;
    }
    // The substitute stays wherever its value could not be part of a name, and the entries keep
    // their order.
    EXPECT_EQ(names, (std::vector<std::string>{"Zzqx/", "Zzqx/a.txt", "Zzqx.txt"}));
    // One note for each of the three entries whose name was left as it was.
    EXPECT_EQ(r.result.member("report").member("notes").size(), 3u) << r.result.dump();
}
