// A small driver of the engine library, loaded at run time as the service
// loads it: it prints what the library says about itself, protects a sample
// text under a fresh random key and restores it.
//   morvantel-engine-demo <folder of the engine libraries>
#include "engine/interface/morvantel_engine.h"

#include <dlfcn.h>
#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    struct engine_api
    {
        int32_t (*api_version)(void);
        const char* (*build)(void);
        const char* (*variant)(void);
        void (*free_buffer)(mvt_buffer*);
        mvt_engine* (*create)(const void*, uint64_t, const char*, mvt_buffer*);
        void (*destroy)(mvt_engine*);
        int32_t (*key_fingerprint)(const mvt_engine*, mvt_buffer*);
        int32_t (*models)(mvt_buffer*);
        int32_t (*set_terms)(mvt_engine*, const char*, uint64_t, mvt_buffer*);
        int32_t (*process)(mvt_engine*, const char*, const void*, uint64_t, mvt_picture_fn,
                           mvt_resolve_fn, void*, mvt_buffer*, mvt_buffer*, mvt_buffer*);
    };

    template <typename F>
    bool bind(void* library, const char* name, F& function)
    {
        void* symbol = dlsym(library, name);
        if (!symbol) {
            std::fprintf(stderr, "the engine library has no function %s\n", name);
            return false;
        }
        function = reinterpret_cast<F>(symbol);
        return true;
    }

    // Takes the text out of a buffer the engine filled and releases it.
    std::string take(const engine_api& api, mvt_buffer& buffer)
    {
        std::string text;
        if (buffer.data)
            text.assign(reinterpret_cast<const char*>(buffer.data), buffer.size);
        api.free_buffer(&buffer);
        return text;
    }

    bool has_avx2()
    {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }

    // Runs one text operation; false with the engine's error printed when
    // the engine refuses it.
    bool run_text(const engine_api& api, mvt_engine* engine, const char* request,
                  const std::string& input, std::string& output)
    {
        mvt_buffer result{}, bytes{}, error{};
        const int32_t ok = api.process(engine, request, input.data(), input.size(), nullptr,
                                       nullptr, nullptr, &result, &bytes, &error);
        const std::string result_text = take(api, result);
        output = take(api, bytes);
        const std::string error_text = take(api, error);
        if (!ok) {
            std::printf("  refused: %s\n", error_text.c_str());
            return false;
        }
        std::printf("  result: %s\n", result_text.c_str());
        return true;
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder of the engine libraries>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string path =
        folder + (has_avx2() ? "/libmorvantel-engine-avx2.so" : "/libmorvantel-engine.so");
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    engine_api api{};
    if (!bind(library, "mvt_api_version", api.api_version) || !bind(library, "mvt_build", api.build) ||
        !bind(library, "mvt_variant", api.variant) || !bind(library, "mvt_free", api.free_buffer) ||
        !bind(library, "mvt_create", api.create) || !bind(library, "mvt_destroy", api.destroy) ||
        !bind(library, "mvt_key_fingerprint", api.key_fingerprint) ||
        !bind(library, "mvt_models", api.models) || !bind(library, "mvt_set_terms", api.set_terms) ||
        !bind(library, "mvt_process", api.process))
        return 1;

    std::printf("library:     %s\n", path.c_str());
    std::printf("interface:   %d\n", api.api_version());
    std::printf("build:       %s\n", api.build());
    std::printf("variant:     %s\n", api.variant());
    mvt_buffer buffer{};
    if (!api.models(&buffer)) {
        std::fprintf(stderr, "the engine cannot name its models\n");
        return 1;
    }
    std::printf("models:      %s\n", take(api, buffer).c_str());

    unsigned char key[32];
    if (getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
        std::fprintf(stderr, "no random key could be drawn\n");
        return 1;
    }
    mvt_buffer error{};
    mvt_engine* engine = api.create(key, sizeof key, "{\"date_order\":\"dmy\"}", &error);
    std::memset(key, 0, sizeof key);
    if (!engine) {
        std::fprintf(stderr, "the engine cannot be created: %s\n", take(api, error).c_str());
        return 1;
    }
    if (!api.key_fingerprint(engine, &buffer)) {
        std::fprintf(stderr, "the engine gives no key fingerprint\n");
        api.destroy(engine);
        return 1;
    }
    std::printf("fingerprint: %s\n", take(api, buffer).c_str());

    const std::string terms = "[{\"term\":\"Projet Orion\",\"type\":\"ORG\"}]";
    if (!api.set_terms(engine, terms.data(), terms.size(), &error)) {
        std::fprintf(stderr, "the term is refused: %s\n", take(api, error).c_str());
        api.destroy(engine);
        return 1;
    }
    std::printf("term:        Projet Orion (ORG)\n");

    const std::string sample =
        "Bonjour, je suis Jeanne Martin, joignable au 06 12 34 56 78 ou a "
        "jeanne.martin@example.fr, responsable du Projet Orion a Lyon.";
    std::printf("\ninput:\n  %s\n", sample.c_str());
    std::string protected_text;
    std::printf("anonymize_text:\n");
    if (run_text(api, engine, "{\"operation\":\"anonymize_text\",\"name\":\"sample.txt\"}", sample,
                 protected_text)) {
        std::printf("  output: %s\n", protected_text.c_str());
        std::string restored;
        std::printf("restore_text:\n");
        if (run_text(api, engine, "{\"operation\":\"restore_text\",\"name\":\"sample.txt\"}",
                     protected_text, restored))
            std::printf("  output: %s\n", restored.c_str());
    }
    api.destroy(engine);
    dlclose(library);
    return 0;
}
