// The tiny span network's forward pass, in bytes per second on one core, on
// batches of 16 windows of 256 bytes; the committed span model's answer on a
// text of 64 KB through find's fast pass (on one thread and on eight sharing
// the model) and through the network's own forward pass (bytes of text per
// second), with a digest of the fast pass's log-probabilities that shows any
// change of their bits; and its main matrix products in GFLOPS
// through three engines in the same run: a plain triple loop, the reference
// BLAS (loaded from its own file) and the BLAS dlib is linked with (the
// system's libblas.so.3, OpenBLAS where installed).
//
// BLAS and dlib's thread pool are held to one thread. To time the whole
// forward pass on the reference BLAS, run with
// LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/blas.
#include "engine/dnn/embedding_layer.h"
#include "engine/dnn/transformer_block.h"
#include "engine/privacy/pii_span_model.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dlib;

namespace
{
    // The tiny span network: 64 wide, two blocks of two heads, feed-forward
    // width 170, 15 label scores per byte.
    constexpr long E = 64, F = 170, labels = 15, window = 256, batch = 16;

    using tiny_net = linear<labels, rms_norm<transformer_block<E, 2, F, transformer_block<E, 2, F,
                     embeddings<260, E, input<matrix<int, 0, 1>>>>>>>;

    // Multiply-adds of one forward pass per byte, counted as 2 FLOP each.
    constexpr double flop_per_byte =
        2.0 * (2 * (4 * E * E + 3 * E * F + 2 * window * E) + E * labels);

    std::vector<matrix<int, 0, 1>> random_windows()
    {
        dlib::rand rnd(5);
        std::vector<matrix<int, 0, 1>> windows(batch, matrix<int, 0, 1>(window));
        for (auto& w : windows)
            for (long i = 0; i < window; ++i)
                w(i) = static_cast<int>(rnd.get_random_32bit_number() % 256);
        return windows;
    }

    // A name and a digest (FNV-1a) of the bits of count floats.
    std::string bits_label(const char* name, const float* values, std::size_t count)
    {
        std::uint64_t digest = 1469598103934665603ULL;
        for (std::size_t i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, values + i, sizeof bits);
            digest = (digest ^ bits) * 1099511628211ULL;
        }
        char label[48];
        std::snprintf(label, sizeof label, "%s %016llx", name, static_cast<unsigned long long>(digest));
        return label;
    }

    void BM_TinySpanForward(benchmark::State& state)
    {
        std::srand(1);  // the same weights on every run, for the digest below
        tiny_net net;
        const auto windows = random_windows();
        resizable_tensor input;
        net.to_tensor(windows.begin(), windows.end(), input);
        net.forward(input);  // sets the layers up
        for (auto _ : state)
            benchmark::DoNotOptimize(net.forward(input).host());
        // A digest of the label scores' bits: both engine builds show the same.
        const tensor& scores = net.forward(input);
        state.SetLabel(bits_label("scores", scores.host(), scores.size()));
        state.SetBytesProcessed(state.iterations() * batch * window);
        state.counters["GFLOPS"] =
            benchmark::Counter(flop_per_byte * batch * window / 1e9, benchmark::Counter::kIsIterationInvariantRate);
    }
    BENCHMARK(BM_TinySpanForward)->Unit(benchmark::kMillisecond);

#ifdef MVT_SOURCE_DIR
    // The committed model, read once and shared by every thread, as an
    // engine shares it; null when the file is missing.
    const pii_span_model<64, 2, 2>* committed_model()
    {
        static const auto model = []() -> std::unique_ptr<pii_span_model<64, 2, 2>> {
            std::ifstream file(std::string(MVT_SOURCE_DIR) + "/tools/model_training/models/pii_span_model.dat",
                               std::ios::binary);
            if (!file)
                return nullptr;
            auto read = std::make_unique<pii_span_model<64, 2, 2>>();
            deserialize(*read, file);
            return read;
        }();
        return model.get();
    }

    // 64 KB of sentences of five languages.
    const std::string& committed_model_text()
    {
        static const std::string text = [] {
            const std::string lines =
                "Please send the invoice to Brightwater Logistics Ltd, 14 Mill Lane, Leeds LS1 4AB.\n"
                "Merci de transmettre le dossier \xC3\xA0 Claire Dubreuil avant vendredi, 8 rue des Lilas, 69003 Lyon.\n"
                "Sehr geehrter Herr Bergmann, Ihre Bestellung wird nach M\xC3\xBCnchen geliefert.\n"
                "Il sig. Marco Rossi abita in via Roma 12 a Milano e lavora per Ferrovie del Nord.\n"
                "Contacte a Luc\xC3\xAD" "a G\xC3\xB3mez en Sevilla antes del lunes, por favor.\n";
            std::string t;
            while (t.size() < 64 * 1024)
                t += lines;
            return t;
        }();
        return text;
    }

    // The committed model over that text: find (range 0), or the
    // log-probabilities of the network's own pass (1). The label holds a
    // digest of find's log-probabilities, so that a change of the fast pass
    // that moves a bit shows.
    void BM_CommittedModelText(benchmark::State& state)
    {
        const pii_span_model<64, 2, 2>* model = committed_model();
        if (model == nullptr)
        {
            state.SkipWithError("the committed span model is missing");
            return;
        }
        const std::string& text = committed_model_text();
        const bool through_network = state.range(0) == 1;
        for (auto _ : state)
        {
            if (through_network)
                benchmark::DoNotOptimize(model->byte_log_probabilities(text, true).data());
            else
                benchmark::DoNotOptimize(model->find(text).data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
        if (!through_network && state.thread_index() == 0)
        {
            const std::vector<float> logp = model->byte_log_probabilities(text, false);
            state.SetLabel(bits_label("logp", logp.data(), logp.size()));
        }
    }
    BENCHMARK(BM_CommittedModelText)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
    // find on eight threads sharing the model.
    BENCHMARK(BM_CommittedModelText)->Arg(0)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

    // One product of the network: rows x inner times inner x cols.
    struct product
    {
        long rows, inner, cols;
    };
    const product products[] = {
        {batch * window, E, F},  // gate and up projections
        {batch * window, F, E},  // down projection
        {batch * window, E, E},  // attention projections
    };

    void report(benchmark::State& state, const product& p)
    {
        state.counters["GFLOPS"] = benchmark::Counter(2.0 * p.rows * p.inner * p.cols / 1e9,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    }

    void BM_ProductTripleLoop(benchmark::State& state)
    {
        const product& p = products[state.range(0)];
        std::vector<float> a(p.rows * p.inner, 0.5f), b(p.inner * p.cols, 0.25f), c(p.rows * p.cols);
        for (auto _ : state)
        {
            for (long i = 0; i < p.rows; ++i)
                for (long j = 0; j < p.cols; ++j)
                {
                    float sum = 0;
                    for (long q = 0; q < p.inner; ++q)
                        sum += a[i * p.inner + q] * b[q * p.cols + j];
                    c[i * p.cols + j] = sum;
                }
            benchmark::DoNotOptimize(c.data());
        }
        report(state, p);
    }
    BENCHMARK(BM_ProductTripleLoop)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

    using sgemm_fn = void (*)(int, int, int, int, int, int, float, const float*, int, const float*, int, float,
                              float*, int);

    void BM_ProductReferenceBlas(benchmark::State& state)
    {
        // Its own copy of the reference library, bound to its own symbols.
        static void* lib = dlopen("/usr/lib/x86_64-linux-gnu/blas/libblas.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        const auto sgemm = lib ? reinterpret_cast<sgemm_fn>(dlsym(lib, "cblas_sgemm")) : nullptr;
        if (!sgemm)
        {
            state.SkipWithError("the reference BLAS (libblas3) is not installed");
            return;
        }
        const product& p = products[state.range(0)];
        std::vector<float> a(p.rows * p.inner, 0.5f), b(p.inner * p.cols, 0.25f), c(p.rows * p.cols);
        constexpr int row_major = 101, no_trans = 111;
        for (auto _ : state)
        {
            sgemm(row_major, no_trans, no_trans, p.rows, p.cols, p.inner, 1.0f, a.data(), p.inner, b.data(), p.cols,
                  0.0f, c.data(), p.cols);
            benchmark::DoNotOptimize(c.data());
        }
        report(state, p);
    }
    BENCHMARK(BM_ProductReferenceBlas)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

    void BM_ProductDlibBlas(benchmark::State& state)
    {
        const product& p = products[state.range(0)];
        resizable_tensor a(p.rows, p.inner), b(p.inner, p.cols), c(p.rows, p.cols);
        a = 0.5f;
        b = 0.25f;
        for (auto _ : state)
        {
            tt::gemm(0, c, 1, a, false, b, false);
            benchmark::DoNotOptimize(c.host());
        }
        report(state, p);
    }
    BENCHMARK(BM_ProductDlibBlas)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // One core: dlib's pool before its first use, OpenBLAS through its call.
    setenv("DLIB_NUM_THREADS", "1", 1);
    if (auto set_threads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        set_threads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
