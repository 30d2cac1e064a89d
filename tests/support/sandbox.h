// A private sandbox root for one test: a fresh folder that MORVANTEL_ROOT
// names while the sandbox lives, removed afterwards. Every system location
// of the platform layer lies below that root, so tests run without root and
// in parallel.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace morvantel::testing
{
    class sandbox
    {
    public:
        sandbox()
        {
            const char* base = std::getenv("MVT_TEST_TMP");
            std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
            std::filesystem::create_directories(parent);
            std::string templ = (parent / "sandbox-XXXXXX").string();
            if (!mkdtemp(templ.data())) std::abort();
            root_ = templ;
            const char* old = std::getenv("MORVANTEL_ROOT");
            had_old_ = old != nullptr;
            if (old) old_ = old;
            setenv("MORVANTEL_ROOT", root_.c_str(), 1);
        }
        ~sandbox()
        {
            if (had_old_) setenv("MORVANTEL_ROOT", old_.c_str(), 1);
            else unsetenv("MORVANTEL_ROOT");
            std::error_code ec;
            std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(root_, ec);
        }
        sandbox(const sandbox&) = delete;
        sandbox& operator=(const sandbox&) = delete;

        const std::filesystem::path& root() const { return root_; }
        // A path below the root, given without its leading "/".
        std::filesystem::path operator/(const std::string& rel) const { return root_ / rel; }

    private:
        std::filesystem::path root_;
        std::string old_;
        bool had_old_ = false;
    };
}
