/*
 * Checks how setup swaps files in a program folder and undoes it, and how it removes files without
 * touching what is not its own. New content is first staged beside its target with the ending
 * .new, then replace moves the old files aside and the new ones into place. After that either
 * put_back restores the old state or discard_set_aside deletes the old files. Most tests compare
 * the folder with a sorted listing made by tree, so a leftover file shows up as a difference.
 */
#include "setup/set_aside.h"

#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/pending_removals.h"
#include "setup/product_files.h"
#include "setup/setup_log.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{
    namespace fs = std::filesystem;
    using namespace morvantel;
    using namespace morvantel::setup;

    std::string slurp(const fs::path& p)
    {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Creates missing parent folders and replaces a file that exists.
    void put(const fs::path& p, const std::string& text)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    // Lists what is below root as sorted relative paths: links end in "@", folders in "/", and
    // files carry "=" and their content, as in "web/a.js=x". One comparison thus covers names,
    // kinds and contents.
    std::vector<std::string> tree(const fs::path& root)
    {
        std::vector<std::string> out;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        {
            std::string rel = it->path().lexically_relative(root).string();
            // The link test comes first because is_directory follows links and would report a link
            // to a folder as a folder. The iterator does not enter such links.
            out.push_back(rel + (it->is_symlink() ? "@" : it->is_directory() ? "/" : "=" + slurp(it->path())));
        }
        // The iterator gives entries in no fixed order.
        std::sort(out.begin(), out.end());
        return out;
    }

    TEST(set_aside, leftover_names)
    {
        // The ending must be last in the name, and .new needs something before it, while .old-
        // does not. After .old- or .tmp- come exactly eight hex digits in either case, so seven
        // digits or a "z" do not count.
        const std::pair<const char*, bool> rows[] = {
            {"morvantel.new", true},       {"a.new", true},           {".new", false},
            {"report.new.txt", false},     {"x.old-0123abCD", true},  {".old-01234567", true},
            {"x.old-0123456", false},      {"x.old-01234", false},    {"settings.json.tmp-89abcdef", true},
            {"x.tmp-abcdefgz", false},     {"x.tmp-ghijklmn", false}, {"morvantel.bak", false},
        };
        for (const auto& [name, leftover] : rows) EXPECT_EQ(is_leftover_name(name), leftover) << name;
    }

    class folder : public ::testing::Test
    {
    protected:
        // box must come before programs, which is built from it.
        morvantel::testing::sandbox box;
        fs::path programs = box / "opt/Morvantel";
        std::string p(const std::string& rel) const { return (programs / rel).string(); }
    };

    TEST_F(folder, a_replacement_that_fails_puts_every_earlier_file_back)
    {
        put(programs / "morvantel-service", "old service");
        put(programs / "morvantel-tray", "old tray");
        staged_files record;
        std::string error;
        for (const char* name : {"morvantel-service", "morvantel-tray", "web/index.html"})
            ASSERT_TRUE(record.write(p(name), [&](const staged_sink& sink, std::string&) {
                std::string text = std::string("new ") + name;
                return sink(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            }, error));
        auto before = tree(programs);
        // The third target cannot be installed: a folder stands in its place.
        fs::remove(p("web/index.html.new"));
        // The third move has no source any more, and by then the first two files are already
        // replaced. replace must undo them itself before it returns.
        EXPECT_FALSE(record.replace(error));
        EXPECT_EQ(error.rfind("cannot install " + p("web/index.html") + " (error ", 0), 0u) << error;
        EXPECT_FALSE(record.replaced);
        EXPECT_EQ(slurp(programs / "morvantel-service"), "old service");
        EXPECT_EQ(slurp(programs / "morvantel-tray"), "old tray");
        // Each entry is back in its state before the replacement: nothing set aside, nothing
        // installed.
        for (const auto& e : record.entries) EXPECT_TRUE(e.aside.empty() && !e.installed);
        // Nothing is left to undo, and that counts as success.
        EXPECT_TRUE(record.put_back(error));
    }

    TEST_F(folder, a_whole_replacement_then_roll_back_gives_the_exact_tree_again)
    {
        put(programs / "morvantel-service", "old service");
        put(programs / "web/old.html", "old page");
        put(programs / "web/index.html", "old index");
        auto before = tree(programs);
        {
            // The inner block ends the record's life before the tree is compared, since its
            // destructor deletes the staged files.
            staged_files record;
            std::string error;
            for (const char* name : {"morvantel-service", "morvantel", "web/index.html"})
                ASSERT_TRUE(record.write(p(name), [&](const staged_sink& sink, std::string&) {
                    return sink(reinterpret_cast<const unsigned char*>("new"), 3);
                }, error));
            set_aside_removed_files(programs.string(), record);
            // Three files were staged; the fourth entry is web/old.html, a product file on disk
            // with no new version. It is only set aside, never installed.
            ASSERT_EQ(record.entries.size(), 4u);
            EXPECT_EQ(record.entries.back().target, p("web/old.html"));
            ASSERT_TRUE(record.replace(error)) << error;
            EXPECT_EQ(slurp(programs / "morvantel"), "new");
            EXPECT_FALSE(fs::exists(programs / "web/old.html"));
            // morvantel did not exist before, so undoing means taking it away, while the other
            // targets get their old content back.
            ASSERT_TRUE(record.put_back(error)) << error;
        }
        // The record is gone: the new files moved back to .new are deleted with it.
        EXPECT_EQ(tree(programs), before);
    }

    TEST_F(folder, a_successful_run_leaves_no_set_aside_file)
    {
        put(programs / "morvantel-service", "old");
        put(programs / "web/gone.js", "old");
        staged_files record;
        std::string error;
        ASSERT_TRUE(record.write(p("morvantel-service"), [](const staged_sink& sink, std::string&) {
            return sink(reinterpret_cast<const unsigned char*>("new"), 3);
        }, error));
        set_aside_removed_files(programs.string(), record);
        ASSERT_TRUE(record.replace(error)) << error;
        // From here on the replacement can no longer be undone, because the old files are deleted.
        record.discard_set_aside();
        remove_empty_product_folders(programs.string());
        EXPECT_EQ(tree(programs), (std::vector<std::string>{"morvantel-service=new", "web/"}));
    }

    TEST_F(folder, leftovers_are_cleaned_without_following_links)
    {
        put(programs / "morvantel.new", "x");
        put(programs / "sub/morvantel.old-0A1b2C3d", "x");
        put(programs / "settings.json.tmp-01234567", "x");
        put(programs / "report.new.txt", "x");
        put(programs / "x.old-12345", "x");
        put(programs / "x.tmp-abcdefgh", "x");
        // This name is a leftover too, but it can be reached only through the link made below.
        put(box / "elsewhere/y.new", "x");
        fs::create_directory_symlink(box / "elsewhere", programs / "link");
        EXPECT_EQ(clean_leftovers(programs.string(), true), 0);
        // The leftover inside sub is gone, so subfolders are searched. x.old-12345 has too few
        // digits, and "g" and "h" are not hex digits.
        EXPECT_EQ(tree(programs), (std::vector<std::string>{"link@", "report.new.txt=x", "sub/", "x.old-12345=x",
                                                            "x.tmp-abcdefgh=x"}));
        EXPECT_TRUE(fs::exists(box / "elsewhere/y.new"));
    }

    TEST_F(folder, a_file_that_cannot_be_deleted_is_set_aside_and_scheduled)
    {
        // Deleting or renaming a file needs write permission on its folder, not on the file.
        // Without it the file can neither be deleted nor moved aside.
        put(programs / "locked/morvantel-tray", "x");
        ::chmod((programs / "locked").c_str(), 0555);
        if (::access((programs / "locked").c_str(), W_OK) == 0)
        {
            // Root ignores the folder's mode: nothing here can refuse a deletion.
            ::chmod((programs / "locked").c_str(), 0755);
            GTEST_SKIP() << "the folder's mode does not stop this account";
        }
        remove_or_set_aside(p("locked/morvantel-tray"));
        ::chmod((programs / "locked").c_str(), 0755);
        EXPECT_TRUE(fs::exists(programs / "locked/morvantel-tray"));
        // The file kept its own name, so that is the path scheduled for later.
        EXPECT_EQ(platform::pending_removals(), (std::vector<std::string>{p("locked/morvantel-tray")}));
        remove_or_set_aside(p("missing"));
        // A path that does not exist is not scheduled; the count is still the one from above.
        EXPECT_EQ(platform::pending_removals().size(), 1u);
    }

    TEST_F(folder, removals_keep_other_software_kept_paths_and_link_targets)
    {
        // Tools is no product folder, and WEB differs from the product's web only in case. Both
        // must survive a removal of product files.
        for (const char* f : {"morvantel-service", "morvantel", "morvantel-files.json", "morvantel.bak",
                              "web/js/app.js", "licenses/zlib.txt", "Tools/tool", "WEB/other", "x.new"})
            put(programs / f, "x");
        put(programs / "data/keys/master.key", "k");
        put(box / "target/inside", "t");
        fs::create_directory_symlink(box / "target", programs / "junction");

        auto listed = list_product_files(programs.string());
        std::sort(listed.begin(), listed.end());
        // The list file, the .bak file and the .new leftover are not product files for this
        // listing.
        EXPECT_EQ(listed, (std::vector<std::string>{"licenses/zlib.txt", "morvantel", "morvantel-service", "web/js/app.js"}));

        std::vector<std::string> kept = {p("data")};
        EXPECT_TRUE(folder_holds(programs.string(), false, kept, false));
        remove_folder_entries(programs.string(), false, true, kept, "", false);
        // With false as second argument the product files, the list of files and the .new leftover
        // go. Foreign entries, the link and the kept data stay.
        EXPECT_EQ(tree(programs), (std::vector<std::string>{"Tools/", "Tools/tool=x", "WEB/", "WEB/other=x", "data/",
                                                            "data/keys/", "data/keys/master.key=k", "junction@",
                                                            "morvantel.bak=x"}));
        EXPECT_FALSE(folder_holds(programs.string(), false, kept, false));
        EXPECT_TRUE(folder_holds(programs.string(), true, kept, true));   // the data folder stays

        remove_folder_entries(programs.string(), true, true, kept, "", false);
        // With true everything else goes as well, and only the kept path is left.
        EXPECT_EQ(tree(programs), (std::vector<std::string>{"data/", "data/keys/", "data/keys/master.key=k"}));
        // The link itself was deleted, not what it points to.
        EXPECT_TRUE(fs::exists(box / "target/inside"));

        remove_tree(p("data/keys/master.key"));   // a file: nothing
        EXPECT_TRUE(fs::exists(programs / "data/keys/master.key"));
        // remove_tree knows no kept paths, so data goes with the rest.
        remove_tree(programs.string());
        EXPECT_FALSE(fs::exists(programs));
    }

    std::vector<std::string> files_of(const fs::path& root)
    {
        // Folders the staging made stay empty; the files are what must come back.
        auto all = tree(root);
        // Only folder entries end in "/" here. A file's entry ends with its content, so test
        // contents must not end in a slash.
        std::erase_if(all, [](const std::string& e) { return e.back() == '/'; });
        return all;
    }

    TEST_F(folder, a_failure_at_any_entry_of_the_replacement_gives_the_exact_files_again)
    {
        // Two of the five targets exist before the run and three are new, so the undo has to cover
        // both restoring and taking away.
        const char* names[] = {"morvantel-service", "morvantel-tray", "libmorvantel-engine.so", "web/index.html",
                               "licenses/zlib.txt"};
        for (std::size_t failing = 0; failing < std::size(names); ++failing)
        {
            // Each round starts from an empty folder, so one round's remains cannot hide a fault
            // in the next.
            fs::remove_all(programs);
            put(programs / "morvantel-service", "old service");
            put(programs / "web/index.html", "old index");
            put(programs / "web/gone.js", "old script");
            auto before = files_of(programs);
            {
                staged_files record;
                std::string error;
                for (const char* name : names)
                    ASSERT_TRUE(record.write(p(name), [](const staged_sink& sink, std::string&) {
                        return sink(reinterpret_cast<const unsigned char*>("new"), 3);
                    }, error));
                set_aside_removed_files(programs.string(), record);
                // The failing entry's new file is gone, so moving it onto its target fails.
                fs::remove(p(std::string(names[failing]) + ".new"));
                // The position decides how much there is to undo: with failing at 0 no new file
                // has been installed yet, with 4 the other four have.
                EXPECT_FALSE(record.replace(error)) << failing;
                EXPECT_NE(error.find(p(names[failing])), std::string::npos) << error;
                EXPECT_TRUE(record.put_back(error)) << error;
            }
            // Only files are compared, because staging licenses/zlib.txt creates a folder that was
            // not there before and stays.
            EXPECT_EQ(files_of(programs), before) << "failing at " << names[failing];
        }
    }
}
