// Files through the engine's C interface: real archives, texts and pictures
// made by python3, GNU tar, gzip, Info-ZIP and ImageMagick, protected and
// restored; nested and failing members; hostile archives; extraction.
#include "engine/formats/archive/archive.h"
#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/archive/tar.h"
#include "engine/interface/morvantel_engine.h"
#include "tests/support/file_calls.h"

#include "../formats/archive/archive_test_support.h"
#include "../formats/archive/zip_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using morvantel::json;
using morvantel::testing::engine_reply;
using morvantel::testing::file_host;
namespace fs = std::filesystem;

namespace
{
    const std::string key32(32, '\x37');
    // The e-mail address and the IBAN are not listed, so the engine has to find them on its own.
    const char* const terms =
        R"([{"term":"Jean Dupont","type":"PERSON"},{"term":"Durand Conseil","type":"ORG"},)"
        R"({"term":"Villeneuve-sur-Lot","type":"LOCATION"}])";
    // Some of these are shorter than the terms above, so a term replaced in part is caught as
    // well.
    const char* const clear_values[] = {"Dupont", "jean.dupont@example.com", "FR7630006000011234567890189",
                                        "Durand Conseil", "Villeneuve"};

    // Texts, pictures and archives made by the tools themselves.
    const char* const make_files = R"PY(
import io, os, subprocess, sys, tarfile, zipfile
root = sys.argv[1]
src = os.path.join(root, "src")
def put(rel, data):
    p = os.path.join(src, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    open(p, "wb").write(data)
letter = "Dossier de Jean Dupont\nCourriel : jean.dupont@example.com\nIBAN FR7630006000011234567890189\n"
put("letter.txt", letter.encode())
put("utf16.txt", ("\ufeff" + letter + "Chez Durand Conseil\n").encode("utf-16-le"))
put("cp1252.txt", "Caf\u00e9 \u00e0 Villeneuve-sur-Lot, \u00e9crire \u00e0 jean.dupont@example.com\n".encode("cp1252"))
put("Jean Dupont/notes.md", b"# Notes\nRendez-vous avec Durand Conseil.\n")
put("Jean Dupont/sub/plain.log", b"nothing personal here\n")
put("empty.txt", b"")
have_pictures = subprocess.call("command -v convert >/dev/null", shell=True) == 0
if have_pictures:
    for name in ("photo.png", "photo.jpg", "anim.gif"):
        subprocess.check_call(["convert", "-size", "8x8", "xc:red", os.path.join(src, name)])
files = []
for d, _, names in os.walk(src):
    for n in names:
        files.append(os.path.relpath(os.path.join(d, n), src))
files.sort()
dirs = ["Jean Dupont/", "Jean Dupont/sub/"]
def add_zip(path, method):
    with zipfile.ZipFile(path, "w", method) as z:
        for d in dirs:
            z.writestr(zipfile.ZipInfo(d), b"")
        for f in files:
            z.write(os.path.join(src, f), f)
out = os.path.join(root, "in")
os.makedirs(out)
add_zip(os.path.join(out, "py_deflated.zip"), zipfile.ZIP_DEFLATED)
add_zip(os.path.join(out, "py_stored.zip"), zipfile.ZIP_STORED)
for name, mode in (("py.tar", "w"), ("py.tar.gz", "w:gz")):
    with tarfile.open(os.path.join(out, name), mode) as t:
        for f in files:
            t.add(os.path.join(src, f), f)
subprocess.check_call(["tar", "-czf", os.path.join(out, "gnu.tgz"), "-C", src] + files)
subprocess.check_call(["tar", "-cf", os.path.join(out, "gnu_dirs.tar"), "-C", src, "."])
subprocess.check_call("cd '%s' && zip -qr '%s' ." % (src, os.path.join(out, "infozip.zip")), shell=True)
subprocess.check_call("tar -cf - -C '%s' %s | gzip -9 > '%s'" % (src, " ".join("'%s'" % f for f in files),
                      os.path.join(out, "gzip9.tar.gz")), shell=True)
)PY";

    // Gives each test an engine with the same key and terms, so what one call protects a later
    // call on it can restore.
    struct engine_handle : morvantel::testing::engine_with_terms
    {
        engine_handle() : engine_with_terms(key32, terms) {}
    };

    bool have_tools()
    {
        // convert is not required: without it the script makes no pictures, and the test then
        // expects none.
        for (const char* tool : {"python3", "tar", "gzip", "zip", "unzip"})
            if (!archive_test::have_tool(tool))
                return false;
        return true;
    }

    // Every regular file below a folder, by its path relative to it.
    std::map<std::string, std::string> files_below(const fs::path& dir)
    {
        // Keys use forward slashes on any platform, as archive members do. Folders are left out,
        // while an empty file stays with empty contents.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                files[fs::relative(e.path(), dir).generic_string()] = archive_test::read_file(e.path());
        return files;
    }

    // Widens ASCII to UTF-16 little-endian without a byte order mark, the order in which the
    // script writes utf16.txt. It holds for ASCII alone, since the high byte is set to zero.
    std::string utf16(std::string_view ascii)
    {
        std::string out;
        for (char c : ascii) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    }

    // The archive unpacked by its own tool, after the tool's own test.
    std::map<std::string, std::string> unpack(const fs::path& archive, const fs::path& dir)
    {
        fs::create_directories(dir);
        const std::string name = archive.filename().string();
        std::string out;
        // The tool is chosen by the ending of the name, so callers must keep it when they rename
        // an archive.
        if (name.ends_with(".zip")) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return its map.
            EXPECT_EQ(archive_test::run("unzip -tq " + archive_test::quoted(archive), &out), 0) << name << out;
            // The -o option overwrites without asking; a question would leave the test waiting.
            EXPECT_EQ(archive_test::run("unzip -qo " + archive_test::quoted(archive) + " -d " +
                                        archive_test::quoted(dir), &out), 0) << out;
        } else {
            // gzip checks the compressed stream first. The tar commands after it need no option
            // for compression, as GNU tar recognises it when reading a file.
            if (!name.ends_with(".tar")) {
                EXPECT_EQ(archive_test::run("gzip -t " + archive_test::quoted(archive), &out), 0) << name << out;
            }
            EXPECT_EQ(archive_test::run("tar -tf " + archive_test::quoted(archive) + " >/dev/null", &out), 0) << out;
            EXPECT_EQ(archive_test::run("tar -xf " + archive_test::quoted(archive) + " -C " +
                                        archive_test::quoted(dir), &out), 0) << out;
        }
        return files_below(dir);
    }

    // Looks for each value as plain bytes and as UTF-16, since a text keeps its encoding through
    // protection. Compressed bytes would hide a value, so archives are unpacked before they are
    // passed here.
    bool holds_clear_value(std::string_view bytes)
    {
        for (const char* value : clear_values)
            if (bytes.find(value) != std::string_view::npos || bytes.find(utf16(value)) != std::string_view::npos)
                return true;
        return false;
    }

    // Members are written in the order given and under the names given, bad ones included; the
    // tests compare lists in that order and rely on names that the engine must refuse.
    std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members, bool compress = true)
    {
        dlib::zip_archive_writer writer(6);
        for (const auto& [name, data] : members)
            writer.add(name, data, compress);
        return writer.finish();
    }

    // Keeps the order of the list, so an equality check on the result also tests the order in
    // which the engine reports.
    std::vector<std::string> texts_of(const json& list)
    {
        std::vector<std::string> texts;
        for (const json& item : list.items())
            texts.push_back(item.text);
        return texts;
    }
}

TEST(file_road, real_archives_round_trip_member_by_member)
{
    if (!have_tools())
        GTEST_SKIP() << "python3, tar, gzip, zip or unzip is missing";
    archive_test::temp_folder folder;
    std::string out;
    archive_test::write_file(folder / "make.py", make_files);
    ASSERT_EQ(archive_test::run("python3 " + archive_test::quoted(folder / "make.py") + " " +
                                archive_test::quoted(folder.path()), &out), 0) << out;
    // Read back from disk and not listed here, so the expectations follow what the script could
    // make.
    const std::map<std::string, std::string> originals = files_below(folder / "src");
    const bool with_pictures = originals.count("photo.png") != 0;

    engine_handle e;
    // Each file alone: texts come back byte for byte, in their encoding.
    for (const auto& [path, bytes] : originals) {
        SCOPED_TRACE(path);
        // A new host for each file, so nothing it recorded for one carries over to the next.
        file_host host;
        const engine_reply p = host.file(e.engine, "anonymize", path, bytes);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_FALSE(holds_clear_value(p.output));
        // The caller's folders stay as they were given.
        const std::string& name = p.result.member("name").text;
        // With no slash rfind gives npos, and npos + 1 is 0, so the folder part is empty. With
        // one, the cut keeps the slash. Only the part after it has to be free of values, because
        // one of the given folders holds a name.
        EXPECT_EQ(name.substr(0, name.rfind('/') + 1), path.substr(0, path.rfind('/') + 1));
        EXPECT_FALSE(holds_clear_value(name.substr(name.rfind('/') + 1)));
        // A picture leaves as a text with a placeholder, so there are no original bytes to get
        // back.
        if (p.result.member("kind").text == "image")
            continue;
        // The protected name goes in, not the original path, so the check that follows proves that
        // the name is restored along with the content.
        const engine_reply r = host.file(e.engine, "restore", p.result.member("name").text, p.output);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.result.member("name").text, path);
        EXPECT_TRUE(archive_test::same_bytes(r.output, bytes));
    }
    // The archives lie in a folder of their own, and the outputs below go one level up, so the
    // iteration does not meet them.
    for (const auto& input : fs::directory_iterator(folder / "in")) {
        const std::string name = input.path().filename().string();
        SCOPED_TRACE(name);
        // One host for each archive: the count of pictures asked for, checked below, is then that
        // of this archive.
        file_host host;
        host.description = "a red square";
        const engine_reply protected_reply = host.file(e.engine, "anonymize", name, archive_test::read_file(input.path()));
        ASSERT_TRUE(protected_reply.ok) << protected_reply.error;
        const json& result = protected_reply.result;
        EXPECT_EQ(result.member("name").text, name);  // no value in the archive's own name
        EXPECT_FALSE(holds_clear_value(result.member("report").dump())) << result.member("report").dump();
        // The prefix goes in front, so the ending by which unpack picks its tool is kept.
        const fs::path protected_path = folder / ("protected-" + name);
        archive_test::write_file(protected_path, protected_reply.output);
        const auto protected_files = unpack(protected_path, folder / ("p-" + name));
        for (const auto& [path, bytes] : protected_files) {
            // Inside an archive the folder names are checked too, unlike the folders of a single
            // file, which the caller gave.
            EXPECT_FALSE(holds_clear_value(path)) << path;
            EXPECT_FALSE(holds_clear_value(bytes)) << path;
        }
        // Every member that was processed has an entry; a picture became a
        // text holding its placeholder.
        std::size_t images = 0;
        // Entries carry the new names, so each can be looked up among the unpacked files.
        for (const json& entry : result.member("entries").items()) {
            EXPECT_EQ(entry.member("sha256").text.size(), 64u);
            if (entry.member("kind").text == "image") {
                ++images;
                std::string path = entry.member("name").text;
                // The archive that tar made from the folder itself names its members ./photo.png
                // and the like, while the unpacked paths have no such start.
                if (path.starts_with("./"))
                    path.erase(0, 2);
                EXPECT_TRUE(path.ends_with(".txt"));
                ASSERT_TRUE(protected_files.count(path)) << path;
                // Searching backwards from position 0 can match at the start alone, so this is a
                // test for a prefix.
                EXPECT_EQ(protected_files.at(path).rfind("[Image@", 0), 0u);
            }
        }
        // Three pictures, a PNG, a JPEG and a GIF, if convert was there, and none otherwise. The
        // entries, the picture list and the requests to the host have to agree.
        EXPECT_EQ(images, with_pictures ? 3u : 0u);
        EXPECT_EQ(result.member("pictures").size(), with_pictures ? 3u : 0u);
        EXPECT_EQ(host.pictures_asked, with_pictures ? 3 : 0);

        const engine_reply restored = host.file(e.engine, "restore", name, protected_reply.output);
        ASSERT_TRUE(restored.ok) << restored.error;
        // The fallback of -1 keeps a missing counter from passing as 0 when there are no pictures.
        EXPECT_EQ(restored.result.member("report").member("pictures_removed").integer_or(-1), with_pictures ? 3 : 0);
        const fs::path restored_path = folder / ("restored-" + name);
        archive_test::write_file(restored_path, restored.output);
        const auto restored_files = unpack(restored_path, folder / ("r-" + name));
        for (const auto& [path, bytes] : originals) {
            // Their placeholders were removed on restoring, so there is nothing to compare.
            if (path.starts_with("photo") || path.starts_with("anim"))
                continue;
            // Found under the original path, so folder and file names inside the archive were
            // restored as well.
            ASSERT_TRUE(restored_files.count(path)) << path;
            EXPECT_TRUE(archive_test::same_bytes(restored_files.at(path), bytes)) << path;
        }
    }
}

TEST(file_road, nested_archives_failing_members_and_extraction)
{
    const std::string deep = "Courriel : jean.dupont@example.com\n";
    // The nest is built from the inside out: level holds the innermost archive first and is
    // wrapped again at each step.
    std::string level = zip_of({{"deep.txt", deep}});
    const char* const names[] = {"l3.zip", "l2.tar.gz", "l1.zip"};
    // l1.zip holds l2.tar.gz, which holds l3.zip, which holds deep.txt: the
    // outer archive is depth 0 and l3.zip depth 3.
    {
        morvantel::archive_entry entry;
        entry.name = names[0];
        entry.data = level;
        entry.safe = true;
        level = morvantel::write_archive(morvantel::archive_tar_gz, {entry});
    }
    level = zip_of({{names[1], level}});
    // The first four bytes mark a ZIP, so the member is taken for an archive and fails when it is
    // read.
    const std::string damaged = std::string("PK\x03\x04", 4) + "not really an archive";
    const std::string outer = zip_of({{names[2], level}, {"top.txt", "IBAN FR7630006000011234567890189\n"},
                                      {"broken.zip", damaged}, {"tool.exe", archive_test::random_bytes(2048, 3)}});
    engine_handle e;
    file_host host;
    const engine_reply p = host.file(e.engine, "anonymize", "outer.zip", outer);
    ASSERT_TRUE(p.ok) << p.error;
    const json& report = p.result.member("report");
    // The drops come in the order of the archive. The unreadable archive also leaves a note, while
    // the file of an unsupported kind is dropped without one, hence a single note.
    EXPECT_EQ(texts_of(report.member("dropped")), (std::vector<std::string>{"broken.zip", "tool.exe"}));
    ASSERT_EQ(report.member("notes").size(), 1u);
    // The note starts with the member's name, followed by the message of the ZIP reader.
    EXPECT_EQ(report.member("notes").items()[0].text.rfind("broken.zip: ZIP: ", 0), 0u)
        << report.member("notes").dump();
    std::vector<std::string> entries;
    for (const json& entry : p.result.member("entries").items())
        entries.push_back(entry.member("original").text);
    // An exclamation mark separates the levels of a path. An archive has its own entry just before
    // those of its contents, and the two dropped members have none.
    EXPECT_EQ(entries, (std::vector<std::string>{"l1.zip", "l1.zip!l2.tar.gz", "l1.zip!l2.tar.gz!l3.zip",
                                                 "l1.zip!l2.tar.gz!l3.zip!deep.txt", "top.txt"}));
    // The path uses the original names at each level, the form in which the entries above report
    // them. This reads the protected archive, so the address must be gone.
    const engine_reply inner = host.extract(e.engine, "outer.zip", "l1.zip!l2.tar.gz!l3.zip!deep.txt", p.output);
    ASSERT_TRUE(inner.ok) << inner.error;
    EXPECT_EQ(inner.output.find("jean.dupont"), std::string::npos) << inner.output;
    EXPECT_EQ(inner.result.member("kind").text, "entry");

    const engine_reply r = host.file(e.engine, "restore", "outer.zip", p.output);
    ASSERT_TRUE(r.ok) << r.error;
    const engine_reply back = host.extract(e.engine, "outer.zip", "l1.zip!l2.tar.gz!l3.zip!deep.txt", r.output);
    ASSERT_TRUE(back.ok) << back.error;
    // Taken from the restored archive by the same path, the text is back byte for byte, three
    // archives down.
    EXPECT_EQ(back.output, deep);
    const engine_reply missing = host.extract(e.engine, "a/outer.zip", "l1.zip!nothing.txt", r.output);
    EXPECT_FALSE(missing.ok);
    // The folder given with the archive's name is left out of the message.
    EXPECT_EQ(missing.error, "outer.zip: the archive holds no such entry");

    // One level more is refused: dropped with its note when protecting,
    // written back unchanged, and named, when restoring.
    const std::string too_deep = zip_of({{"l0.zip", outer}, {"a.txt", "rien"}});
    const engine_reply d = host.file(e.engine, "anonymize", "top.zip", too_deep);
    // The call still succeeds: the limit costs the member that breaks it and not the whole
    // archive.
    ASSERT_TRUE(d.ok) << d.error;
    const std::string notes = d.result.member("report").member("notes").dump();
    EXPECT_NE(notes.find("l3.zip: archives nested too deep"), std::string::npos) << notes;
    // The clear archive goes in and not the protected one, from which the members in question were
    // dropped; here they have to pass through.
    const engine_reply dr = host.file(e.engine, "restore", "top.zip", too_deep);
    ASSERT_TRUE(dr.ok) << dr.error;
    EXPECT_NE(dr.result.member("report").member("notes").dump().find("archives nested too deep"), std::string::npos);
    const engine_reply same = host.extract(e.engine, "top.zip", "l0.zip!broken.zip", dr.output);
    ASSERT_TRUE(same.ok) << same.error;
    // Protecting drops a member that cannot be read, but restoring hands it back as it was, so no
    // bytes are lost.
    EXPECT_EQ(same.output, damaged);
}

TEST(file_road, hostile_archives_are_refused_or_noted)
{
    engine_handle e;
    file_host host;
    // Names that would leave the archive, or that no reader accepts, are
    // dropped, directory entries included; the rest is kept.
    const std::string slip = zip_of({{"../../evil.txt", "x"}, {"/etc/passwd", "x"}, {"../../x/", ""}, {"/etc/", ""},
                                     {"a\\b.txt", "x"}, {"c:x.txt", "x"}, {std::string("n\0l.txt", 7), "x"},
                                     {"ok/", ""}, {"ok/fine.txt", "fine"}, {"ctl\x01.txt", "control"}});
    const engine_reply r = host.file(e.engine, "anonymize", "slip.zip", slip);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.member("report").member("dropped").size(), 7u) << r.result.dump();
    std::vector<std::string> kept;
    // Reads the engine's output back to check the names in the archive itself, not those in the
    // report.
    for (const auto& entry : morvantel::read_archive(morvantel::archive_zip, r.output, {}))
        kept.push_back(entry.name);
    EXPECT_EQ(kept, (std::vector<std::string>{"ok/", "ok/fine.txt", "ctl\x01.txt"}));
    const engine_reply back = host.file(e.engine, "restore", "slip.zip", slip);
    ASSERT_TRUE(back.ok) << back.error;
    // Restoring applies the same rule to names, so the same seven go.
    EXPECT_EQ(back.result.member("report").member("dropped").size(), 7u);

    // A member that unpacks past the call's size budget ends the call.
    const std::string zeros(64u << 20, '\0');
    archive_test::raw_member deflated;
    deflated.name = "zeros.txt";
    deflated.plain = zeros;
    // Window bits of -15 give raw deflate without a header, the form a ZIP member holds; method 8
    // names it.
    deflated.data = archive_test::zlib_reference_compress(zeros, 9, -15);
    deflated.method = 8;
    archive_test::raw_archive bomb;
    bomb.members.push_back(deflated);
    const engine_reply b = host.file(e.engine, "anonymize", "bomb.zip", archive_test::build(bomb));
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.error.rfind("ZIP: ", 0), 0u) << b.error;
    // The header announces the full size and the zeros follow. The closing blocks are left out, as
    // the call has to stop before the TAR is read.
    const std::string tar_bomb = morvantel::tar_header("zeros.txt", zeros.size(), '0', 0644, 0) + zeros;
    // 31 is 15 window bits plus 16, which asks zlib for a gzip wrapper. The budget must therefore
    // strike while the outer layer is unpacked, and the message begins with gzip, not TAR.
    const engine_reply g =
        host.file(e.engine, "anonymize", "bomb.tar.gz", archive_test::zlib_reference_compress(tar_bomb, 1, 31));
    EXPECT_FALSE(g.ok);
    // The comparison ends at the parenthesis, so the text after it may change without breaking the
    // test.
    EXPECT_EQ(g.error.rfind("gzip: the archive expands beyond the size budget of this call (", 0), 0u) << g.error;

    // 100,000 tiny members are more than an archive may hold.
    dlib::zip_archive_writer many(0);
    // 65,000 stays below 65,535, the most that the 16-bit count of a ZIP can state, so the refusal
    // does not come from that field overflowing.
    for (int i = 0; i < 65000; ++i)
        many.add("m" + std::to_string(i), "", false);
    const engine_reply m = host.file(e.engine, "anonymize", "many.zip", many.finish());
    EXPECT_FALSE(m.ok);
    EXPECT_NE(m.error.find("ZIP: "), std::string::npos) << m.error;
    std::string tar;
    const std::string header = morvantel::tar_header("t", 0, '0', 0644, 0);
    // An empty member is one header block of 512 bytes: 100,000 of them and the end make
    // 51,201,024 bytes, reserved at once to avoid copying while the text grows.
    tar.reserve(100000 * 512 + 1024);
    for (int i = 0; i < 100000; ++i)
        tar += header;
    // Two zero blocks of 512 bytes end a TAR, so the number of entries is the one thing wrong with
    // it.
    tar.append(1024, '\0');
    const engine_reply t = host.file(e.engine, "anonymize", "many.tar", tar);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, "TAR: too many entries");
}

TEST(file_road, single_files_and_their_refusals)
{
    engine_handle e;
    file_host host;
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'));
    // The same shape as the block in the classification test: a readable line and then encoded
    // ones, which gets a message of its own and not the general one.
    std::string base64 = "Piece jointe:\n";
    for (int i = 0; i < 40; ++i)
        base64 += "QmFzZTY0IGVuY29kZWQgZGF0YSB0aGF0IGlzIGxvbmcgZW5vdWdoIHRvIGJlIGZvdW5kIGFzIGJsb2Nr\n";
    // This message stands alone, without the file's name in front, unlike the other refusals in
    // the table.
    const std::string office_message =
        "binary or password protected Office file: save it as DOCX, XLSX or PPTX without password first";
    // A refusal names the last part of the path alone, so a/b/notes.txt appears as notes.txt. The
    // rows for data.bin share a name that tells nothing, so their bytes decide: encoded parts and
    // random bytes are refused, each with its own message, and plain words pass as txt. For
    // restore, letter.docx holding words is read as txt, and table.csv keeps csv.
    const struct
    {
        const char* operation;
        std::string name;
        std::string data;
        std::string error;  // empty: the call succeeds
        const char* kind;
    } rows[] = {
        {"anonymize", "a/b/notes.txt", "%PDF-1.4\n%%EOF\n", "notes.txt: the content of this file does not match its name", ""},
        {"anonymize", "photo.jpg", "just words", "photo.jpg: the content of this file does not match its name", ""},
        {"anonymize", "data.bin", base64, "data.bin: this file holds encoded parts that the detector cannot read", ""},
        {"anonymize", "data.bin", archive_test::random_bytes(4096, 9), "data.bin: this kind of file is not supported", ""},
        {"anonymize", "data.bin", "plain words of a letter\n", "", "txt"},
        {"anonymize", "letter.docx", compound, office_message, ""},
        {"anonymize", "letter", compound, office_message, ""},
        {"anonymize", "x.tar.gz", "plain", "x.tar.gz: the content of this file does not match its name", ""},
        // A restored file is read as text whenever its bytes are text.
        {"restore", "letter.docx", "plain words\n", "", "txt"},
        {"restore", "table.csv", "a;b\n1;2\n", "", "csv"},
    };
    for (const auto& row : rows) {
        const engine_reply r = host.file(e.engine, row.operation, row.name, row.data);
        // Success and message are checked apart, so a refusal without a text fails, as does a
        // success that carries one.
        EXPECT_EQ(r.ok, row.error.empty()) << row.name;
        EXPECT_EQ(r.error, row.error) << row.name;
        // The kind is compared on success alone; refused rows leave it empty.
        if (r.ok) {
            EXPECT_EQ(r.result.member("kind").text, row.kind) << row.name;
        }
    }
}
