/*
 * Picks an engine library from the install folder, checks who may change it, loads it and binds
 * its functions into the fields of engine_library. The processor test and the caller's choice
 * decide which build is tried first, and each candidate passes the file and folder checks before
 * dlopen sees it. After loading, the interface version and the build text must match before load
 * answers true. A library that fails there stays in memory with mvt_create emptied, which is the
 * field engine_session tests before it creates an engine.
 */
#include "service/core/engine_library.h"

#include "foundation/paths.h"
#include "platform/accounts.h"
#include "platform/file_descriptor.h"
#include "platform/file_security.h"
#include "service/core/build_identity.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace morvantel
{
    namespace
    {
        template <typename F>
        bool bind(void* module, const char* name, F& entry)
        {
            // The function type comes from the field being filled, so the exported signature must
            // agree with the interface header; a missing name gives null and false.
            entry = reinterpret_cast<F>(::dlsym(module, name));
            return entry != nullptr;
        }

        enum class file_check { usable, absent, untrusted };

        // True when the open object belongs to a trusted account and no
        // other account may write to it.
        bool only_trusted_write(int fd)
        {
            struct stat st;
            bool grants = true;
            return ::fstat(fd, &st) == 0 && platform::is_trusted_uid(st.st_uid) &&
                   platform::grants_write_to_untrusted(fd, grants) && !grants;
        }

        // Resolves the candidate and checks that only trusted accounts can
        // change the file or the folder it lies in, so that what is loaded
        // next from that path is what was checked.
        file_check check_candidate(const std::string& candidate, std::string& resolved)
        {
            resolved = final_path(candidate);
            if (resolved.empty()) return file_check::absent;
            // The path is already resolved, so a link in its last place means it changed since
            // then, and O_NOFOLLOW makes the open fail. The checks read the open descriptor, not
            // the path again.
            platform::file_descriptor file(::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st;
            if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return file_check::absent;
            // The folder counts as much as the file: an account that can write to it could rename
            // another file into place.
            platform::file_descriptor folder(
                ::open(parent_folder(resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder || !only_trusted_write(file.get()) || !only_trusted_write(folder.get()))
                return file_check::untrusted;
            return file_check::usable;
        }
    }

    bool cpu_has_avx2()
    {
#if defined(__x86_64__) || defined(__i386__)
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Leaf 7, which reports AVX2, may only be read when the highest supported leaf is at least
        // 7.
        if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax < 7) return false;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
        constexpr unsigned int osxsave = 1u << 27, avx = 1u << 28, fma = 1u << 12;
        // OSXSAVE has to be confirmed before xgetbv below, which is an illegal instruction when
        // the system has not enabled it.
        if ((ecx & (osxsave | avx | fma)) != (osxsave | avx | fma)) return false;
        unsigned int xcr_low = 0, xcr_high = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr_low), "=d"(xcr_high) : "c"(0));
        // Bits 1 and 2 say that the system saves the SSE and the AVX registers; both are needed. A
        // value of 3 gives 2 after the mask and is refused, 7 gives 6 and passes.
        if ((xcr_low & 0x6) != 0x6) return false;
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        return (ebx & (1u << 5)) != 0;
#else
        return false;
#endif
    }

    std::string engine_choice_from_environment()
    {
        const char* value = std::getenv(engine_choice_variable);
        return value ? value : "";
    }

    bool engine_library::load(const std::string& install_folder, const std::string& choice, std::string& error)
    {
        // A library loaded before stays in memory; this object starts afresh.
        *this = engine_library();
        const char* const candidates[] = {engine_avx2_file, engine_baseline_file};
        int first = 1;
        if (choice == "avx2") first = 0;
        else if (choice != "baseline" && cpu_has_avx2()) first = 0;

        // Starting at 0 tries the AVX2 build and then the generic one; starting at 1 tries the
        // generic one alone. An absent file or a failed dlopen moves on to the next candidate.
        for (int i = first; i <= 1 && !module_; ++i)
        {
            const std::string candidate = join_path(install_folder, candidates[i]);
            if (!file_exists(candidate)) continue;
            std::string resolved;
            const file_check check = check_candidate(candidate, resolved);
            if (check == file_check::absent) continue;
            if (check == file_check::untrusted)
            {
                // An untrusted candidate ends the whole load instead of falling back to the other
                // build.
                error = candidate + " can be changed by an account other than root and the service's, it is not "
                                    "loaded";
                return false;
            }
            // Loads the resolved path, the one that was checked. RTLD_NOW makes unresolved
            // functions fail here and not in the middle of a later call.
            void* module = ::dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) continue;
            module_ = module;
            path = candidate;
        }
        if (!module_)
        {
            error = "no engine library in " + install_folder;
            return false;
        }

        const bool bound = bind(module_, "mvt_api_version", mvt_api_version) &&
                           bind(module_, "mvt_variant", mvt_variant) && bind(module_, "mvt_build", mvt_build) &&
                           bind(module_, "mvt_models", mvt_models) && bind(module_, "mvt_create", mvt_create) &&
                           bind(module_, "mvt_destroy", mvt_destroy) && bind(module_, "mvt_process", mvt_process) &&
                           bind(module_, "mvt_key_fingerprint", mvt_key_fingerprint) &&
                           bind(module_, "mvt_set_terms", mvt_set_terms) &&
                           bind(module_, "mvt_set_columns", mvt_set_columns) &&
                           bind(module_, "mvt_alloc", mvt_alloc) && bind(module_, "mvt_free", mvt_free);
        // The order matters: mvt_api_version is called only when every name was bound, so it can't
        // be null here.
        if (!bound || mvt_api_version() != required_api_version)
        {
            mvt_create = nullptr;
            error = path + " is not an engine of this version of Morvantel";
            return false;
        }
        const char* build = mvt_build();
        if (!build || std::string_view(build) != build_text)
        {
            mvt_create = nullptr;
            error = path + " is the engine of another build of Morvantel (" + (build ? build : "none") +
                    ", this program " + std::string(build_text) + ")";
            return false;
        }
        return true;
    }
}
