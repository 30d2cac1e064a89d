// The engine library: one of the two builds, libmorvantel-engine-avx2.so or
// libmorvantel-engine.so, found beside the service program, checked, loaded
// and bound by its twelve exported functions.
//
// Before a file is loaded, it and the folder it lies in (links resolved) must
// belong to root or to the service's account, and no other account may
// write to either, so nobody else can put another file in its place between
// the check and the load. Once loaded, its interface version must be 5 and
// its build text the service's own. A loaded library is never unloaded.
#pragma once

#include "engine/interface/morvantel_engine.h"

#include <string>

namespace morvantel
{
    // The two builds, in the order they are tried.
    inline constexpr const char* engine_avx2_file = "libmorvantel-engine-avx2.so";
    inline constexpr const char* engine_baseline_file = "libmorvantel-engine.so";
    // The environment variable that picks a build: "avx2" or "baseline".
    inline constexpr const char* engine_choice_variable = "MORVANTEL_ENGINE";
    inline constexpr int required_api_version = 5;

    // True when the processor has AVX2 and FMA and the system saves the AVX
    // state.
    bool cpu_has_avx2();

    // The value of MORVANTEL_ENGINE, empty when unset.
    std::string engine_choice_from_environment();

    class engine_library
    {
    public:
        decltype(&::mvt_api_version) mvt_api_version = nullptr;
        decltype(&::mvt_variant) mvt_variant = nullptr;
        decltype(&::mvt_build) mvt_build = nullptr;
        decltype(&::mvt_models) mvt_models = nullptr;
        decltype(&::mvt_create) mvt_create = nullptr;
        decltype(&::mvt_destroy) mvt_destroy = nullptr;
        decltype(&::mvt_process) mvt_process = nullptr;
        decltype(&::mvt_key_fingerprint) mvt_key_fingerprint = nullptr;
        decltype(&::mvt_set_terms) mvt_set_terms = nullptr;
        decltype(&::mvt_set_columns) mvt_set_columns = nullptr;
        decltype(&::mvt_alloc) mvt_alloc = nullptr;
        decltype(&::mvt_free) mvt_free = nullptr;

        // Full path of the loaded file.
        std::string path;

        // Loads a build from the folder. choice "avx2" tries the AVX2 build
        // first without the processor test, then the generic one; "baseline"
        // tries the generic build alone; anything else tries the AVX2 build
        // first only on a processor with AVX2. False with the reason in
        // error; after a library was loaded but refused, mvt_create stays
        // empty so that no engine can come from it.
        bool load(const std::string& install_folder, const std::string& choice, std::string& error);

        bool loaded() const { return module_ != nullptr; }

    private:
        void* module_ = nullptr;
    };
}
