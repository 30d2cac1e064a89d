#include "setup/payload_staging.h"

#include "foundation/paths.h"
#include "setup/zip_reader.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;

    std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    bool have(const char* tool)
    {
        return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
    }

    class staging : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string root = box.root().string();
        std::string programs = root + "/opt/Morvantel";

        void SetUp() override
        {
            if (!have("python3") || !have("zip")) GTEST_SKIP() << "python3 and zip are needed";
        }
        // An installer: this test program's own bytes with an archive of the
        // given members appended, its offsets adjusted as the build does.
        std::string installer(const std::vector<std::pair<std::string, std::string>>& members)
        {
            std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
            for (const auto& [given, content] : members)
            {
                // A name ending in "*" is a program: made on Unix with mode 0755.
                bool program = given.ends_with("*");
                std::string name = program ? given.substr(0, given.size() - 1) : given;
                std::string file = root + "/member-" + std::to_string(script.size());
                std::ofstream(file, std::ios::binary) << content;
                script += "i=zipfile.ZipInfo(" + quoted(name) + ")\n";
                if (program) script += "i.create_system=3\ni.external_attr=0o100755<<16\n";
                script += "z.writestr(i,open(" + quoted(file) + ",'rb').read(),zipfile.ZIP_DEFLATED)\n";
            }
            script += "z.close()\n";
            std::ofstream(root + "/make.py") << script;
            EXPECT_EQ(std::system(("python3 '" + root + "/make.py' '" + root + "/p.zip'").c_str()), 0);
            std::string path = root + "/installer";
            std::ofstream(path, std::ios::binary) << read("/proc/self/exe") << read(root + "/p.zip");
            EXPECT_EQ(std::system(("zip -q -A '" + path + "'").c_str()), 0);
            return path;
        }
        static std::string quoted(const std::string& s)
        {
            std::string out = "'";
            for (char c : s) out += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            return out + "'";
        }
    };

    TEST_F(staging, every_member_goes_beside_its_place_and_uncommitted_files_are_deleted)
    {
        std::string big(3 * 1048576 + 17, 'b');
        auto view = map_payload(installer({{"morvantel-service", "service"}, {"web/", ""},
                                           {"web/js/app.js", "app"}, {"licenses/big.txt", big}}));
        ASSERT_NE(view.bytes, nullptr);
        EXPECT_EQ(view.program_size, read("/proc/self/exe").size());
        std::vector<int> steps;
        std::vector<std::string> texts;
        {
            staged_files staged;
            std::string error;
            ASSERT_TRUE(stage_archive(view, programs, staged, [&](int p, const std::string& t, bool detail) {
                steps.push_back(p);
                texts.push_back(t);
                EXPECT_TRUE(detail);
            }, error)) << error;
            EXPECT_EQ(read(programs + "/web/js/app.js.new"), "app");
            EXPECT_EQ(read(programs + "/licenses/big.txt.new"), big);
            EXPECT_EQ(read(programs + "/morvantel-service.new"), "service");
            EXPECT_EQ(staged.installed_targets(),
                      (std::vector<std::string>{programs + "/morvantel-service", programs + "/web/js/app.js",
                                                programs + "/licenses/big.txt"}));
            EXPECT_EQ(steps, (std::vector<int>{0, 0, 0}));
            EXPECT_EQ(texts.back(), "Copying big.txt");
        }
        EXPECT_FALSE(file_exists(programs + "/web/js/app.js.new"));
        EXPECT_FALSE(file_exists(programs + "/licenses/big.txt.new"));
        EXPECT_TRUE(is_directory(programs + "/web/js"));
    }

    TEST_F(staging, programs_keep_their_execute_bits_and_other_files_get_none)
    {
        auto view = map_payload(installer({{"morvantel-service*", "service"}, {"web/index.html", "page"}}));
        staged_files staged;
        std::string error;
        ASSERT_TRUE(stage_archive(view, programs, staged, nullptr, error)) << error;
        struct stat st{};
        ASSERT_EQ(::stat((programs + "/morvantel-service.new").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        ASSERT_EQ(::stat((programs + "/web/index.html.new").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }

    TEST_F(staging, committed_files_stay)
    {
        auto view = map_payload(installer({{"a.txt", "a"}}));
        {
            staged_files staged;
            std::string error;
            ASSERT_TRUE(stage_archive(view, programs, staged, nullptr, error)) << error;
            staged.replaced = true;
        }
        EXPECT_TRUE(file_exists(programs + "/a.txt.new"));
    }

    TEST_F(staging, names_that_leave_the_folder_are_refused)
    {
        for (const char* name : {"../evil", "web/../../evil", "/etc/passwd", "c:evil", "a..b", "\\evil"})
        {
            auto view = map_payload(installer({{"ok.txt", "ok"}, {name, "x"}}));
            staged_files staged;
            std::string error;
            EXPECT_FALSE(stage_archive(view, programs, staged, nullptr, error)) << name;
            std::string listed = name;
            std::replace(listed.begin(), listed.end(), '\\', '/');
            EXPECT_EQ(error, "invalid path in the payload: " + listed);
        }
        EXPECT_FALSE(file_exists(root + "/evil"));
        EXPECT_FALSE(file_exists(root + "/opt/evil.new"));
    }

    TEST_F(staging, a_full_disk_names_the_member_and_a_silent_producer_the_file)
    {
        auto view = map_payload(installer({{"big.bin", std::string(4 << 20, 'z')}}));
        struct rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = {1 << 20, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        bool ok;
        {
            staged_files staged;
            ok = stage_archive(view, programs, staged, nullptr, error);
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "big.bin: cannot be written");
        EXPECT_FALSE(file_exists(programs + "/big.bin.new"));

        staged_files staged;
        error.clear();
        EXPECT_FALSE(staged.write(programs + "/x", [](const staged_sink&, std::string&) { return false; }, error));
        EXPECT_EQ(error, "cannot write " + programs + "/x.new (disk full?)");
    }

    TEST_F(staging, a_program_without_payload_says_so_and_the_uninstaller_copy_has_none)
    {
        // The test program itself carries no archive.
        staged_files staged;
        std::string error;
        EXPECT_FALSE(stage_payload(programs, staged, nullptr, error));
        EXPECT_EQ(error, "this program has no payload");
        EXPECT_EQ(payload_size(), 0u);

        std::string path = installer({{"a.txt", std::string(5000, 'a')}});
        auto view = map_payload(path);
        ASSERT_NE(view.bytes, nullptr);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string copy = root + "/copy";
        ASSERT_TRUE(copy_installer_file(fd, copy, view.program_size, error)) << error;
        ::close(fd);
        EXPECT_EQ(read(copy), read("/proc/self/exe"));
        EXPECT_EQ(map_payload(copy).bytes, nullptr);
    }
}
