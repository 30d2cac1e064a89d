// Trains the tiny span model (64 wide, two blocks of two heads, windows of
// 256 bytes) on the labelled texts of make_training_data.py with the engine's
// own layers and dlib's trainer, calibrates its scores and writes the model
// stream the engine reads.
//
//   train_span_model --seed N --data DIR/train.tsv --calibration DIR/calibration.tsv
//                    --out pii_span_model.dat [--epochs E] [--checkpoints DIR]
//                    [--batch B] [--rate R]
//   train_span_model --recalibrate MODEL --calibration DIR/calibration.tsv --out MODEL2
//                    [--evaluation DIR/eval.tsv]
//   train_span_model --record MODEL --texts TEXTS --out ANSWERS
// (the spans MODEL finds through the engine's loading path in each line of
// TEXTS, one line of "text<TAB>begin-end-TYPE-score;..." a text, for the
// test that the committed model answers as recorded)
//
// Every byte takes a label: the begin label of its span's type on the span's
// first byte, the continue label on the others, outside elsewhere. Each epoch
// runs two kinds of batches in a seeded, shuffled order: windows of 256 bytes
// cut from all training texts joined by line breaks (texts in context, as in
// the windows of a long text), and single texts of about the same length
// grouped together (a short text alone, as most calls see it).
//
// Calibration: one scale of the label scores (of the last layer's weights) is
// chosen so that a span's score (the mean probability of its bytes' labels)
// is the probability that the span is right (same bytes, same label), by log
// loss over the spans the model finds in the calibration texts, whose names
// training never saw; then a scale and a shift per label (span_calibration.h)
// on the same texts. --recalibrate runs that second step alone on a model
// file (the committed model was so recalibrated), printing the reliability of
// the scores before and after, on the calibration texts and, when given, on
// evaluation texts that the fit does not read.
#include "engine/privacy/pii_labels.h"
#include "engine/privacy/pii_span_model.h"
#include "engine/privacy/pii_span_recognizer.h"
#include "engine/privacy/span_model_steps.h"
#include "tools/model_training/labelled_texts.h"
#include "tools/model_training/model_file.h"
#include "tools/model_training/span_calibration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
    using namespace dlib;

    constexpr long E = 64, B = 2, H = 2;
    constexpr std::size_t window = 256;
    using net_type = pii_span_network<E, B, H>;

    struct sample
    {
        std::string bytes;
        std::vector<unsigned long> labels;
    };

    // The bytes the network reads and their labels.
    sample make_sample(const model_training::labelled_text& text)
    {
        const span_model_input in = span_model_bytes(text.text);
        sample s{in.bytes, std::vector<unsigned long>(in.bytes.size(), 0)};
        const auto& names = pii_labels();
        for (const auto& span : text.spans) {
            const auto found = std::find(names.begin(), names.end(), span.label);
            if (found == names.end())
                throw std::runtime_error("train_span_model: unknown label " + span.label);
            const unsigned long k = static_cast<unsigned long>(found - names.begin());
            bool first = true;
            for (std::size_t j = 0; j < s.bytes.size(); ++j) {
                if (in.offsets[j] < span.begin || in.offsets[j] >= span.end)
                    continue;
                const char c = s.bytes[j];
                if (c == '\t' || c == '\n' || c == '\r') {
                    first = true;  // never inside a value on a break
                    continue;
                }
                s.labels[j] = first ? 2 * k + 1 : 2 * k + 2;
                first = false;
            }
        }
        return s;
    }

    using batch_input = std::vector<matrix<int, 0, 1>>;
    using batch_labels = std::vector<std::vector<unsigned long>>;

    struct train_batch
    {
        batch_input x;
        batch_labels y;
    };

    void add_row(train_batch& b, const sample& s, std::size_t from, std::size_t length)
    {
        matrix<int, 0, 1> row(static_cast<long>(length));
        std::vector<unsigned long> labels(length);
        for (std::size_t j = 0; j < length; ++j) {
            row(static_cast<long>(j)) = static_cast<unsigned char>(s.bytes[from + j]);
            labels[j] = s.labels[from + j];
        }
        b.x.push_back(std::move(row));
        b.y.push_back(std::move(labels));
    }

    // The batches of one epoch, in their order.
    std::vector<train_batch> epoch_batches(const std::vector<sample>& samples, std::size_t size, std::mt19937_64& rng)
    {
        std::vector<std::size_t> order(samples.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<train_batch> batches;

        // Texts in context: all texts joined by line breaks, cut into windows.
        sample joined;
        for (std::size_t i : order) {
            if (!joined.bytes.empty()) {
                joined.bytes += '\n';
                joined.labels.push_back(0);
            }
            joined.bytes += samples[i].bytes;
            joined.labels.insert(joined.labels.end(), samples[i].labels.begin(), samples[i].labels.end());
        }
        const std::size_t offset = std::uniform_int_distribution<std::size_t>(0, window - 1)(rng);
        train_batch current;
        for (std::size_t s = offset; s + window <= joined.bytes.size(); s += window) {
            add_row(current, joined, s, window);
            if (current.x.size() == size)
                batches.push_back(std::move(current)), current = train_batch();
        }

        // Single texts: sorted by length, groups of equal length (each cut
        // to the shortest of its group; longer texts give a random window).
        std::vector<std::size_t> by_length;
        for (std::size_t i : order)
            if (!samples[i].bytes.empty())
                by_length.push_back(i);
        std::stable_sort(by_length.begin(), by_length.end(), [&](std::size_t a, std::size_t b) {
            return std::min(samples[a].bytes.size(), window) < std::min(samples[b].bytes.size(), window);
        });
        for (std::size_t g = 0; g < by_length.size(); g += size) {
            const std::size_t end = std::min(by_length.size(), g + size);
            const std::size_t length = std::min(samples[by_length[g]].bytes.size(), window);
            train_batch b;
            for (std::size_t k = g; k < end; ++k) {
                const sample& s = samples[by_length[k]];
                const std::size_t room = s.bytes.size() - length;
                const std::size_t from = room == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, room)(rng);
                add_row(b, s, from, length);
            }
            batches.push_back(std::move(b));
        }
        std::shuffle(batches.begin(), batches.end(), rng);
        return batches;
    }

    // The label scores of every byte of a text, windowed as the engine does.
    std::vector<float> text_logits(net_type& net, const std::string& bytes)
    {
        const std::size_t n = bytes.size();
        std::vector<float> out(n * pii_label_count);
        if (n == 0)
            return out;
        const std::size_t u = std::min(n, window);
        const auto starts = span_window_starts(n, window);
        const auto owner = span_window_owners(n, window, starts);
        resizable_tensor x;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            std::vector<matrix<int, 0, 1>> one(1, matrix<int, 0, 1>(static_cast<long>(u)));
            for (std::size_t j = 0; j < u; ++j)
                one[0](static_cast<long>(j)) = static_cast<unsigned char>(bytes[starts[k] + j]);
            net.to_tensor(one.begin(), one.end(), x);
            const float* z = net.subnet().forward(x).host();
            for (std::size_t j = 0; j < u; ++j)
                if (owner[starts[k] + j] == k)
                    std::copy(z + j * pii_label_count, z + (j + 1) * pii_label_count,
                              out.data() + (starts[k] + j) * pii_label_count);
        }
        return out;
    }

    struct scored_span
    {
        double score;
        bool right;
    };

    // The spans found with logits scaled by t, each with whether it is right.
    std::vector<scored_span> scored_spans(const std::vector<model_training::labelled_text>& texts,
                                          const std::vector<std::vector<float>>& logits, double t,
                                          std::size_t* wanted = nullptr)
    {
        std::vector<scored_span> out;
        std::vector<float> scaled, logp;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const span_model_input in = span_model_bytes(texts[i].text);
            const std::size_t n = in.bytes.size();
            if (wanted)
                *wanted += texts[i].spans.size();
            if (n == 0)
                continue;
            scaled.resize(logits[i].size());
            for (std::size_t k = 0; k < scaled.size(); ++k)
                scaled[k] = static_cast<float>(logits[i][k] * t);
            logp.resize(scaled.size());
            for (std::size_t j = 0; j < n; ++j)
                span_log_probabilities(scaled.data() + j * pii_label_count, logp.data() + j * pii_label_count);
            for (const pii_span& s : span_model_answer(in, texts[i].text, logp)) {
                bool right = false;
                for (const auto& g : texts[i].spans)
                    right = right || (g.begin == s.begin && g.end == s.end && g.label == s.type);
                out.push_back({s.score, right});
            }
        }
        return out;
    }

    double log_loss(const std::vector<scored_span>& spans)
    {
        double loss = 0;
        for (const auto& s : spans) {
            const double p = std::clamp(s.score, 1e-6, 1 - 1e-6);
            loss -= s.right ? std::log(p) : std::log(1 - p);
        }
        return spans.empty() ? 0 : loss / spans.size();
    }

    // The scale of the label scores with the least log loss on the
    // calibration texts (a grid, then a finer one around its best point).
    double calibration_scale(net_type& net, const std::vector<model_training::labelled_text>& texts)
    {
        std::vector<std::vector<float>> logits;
        for (const auto& text : texts)
            logits.push_back(text_logits(net, span_model_bytes(text.text).bytes));
        double best = 1, best_loss = 1e300;
        const auto consider = [&](double t) {
            const double loss = log_loss(scored_spans(texts, logits, t));
            if (loss < best_loss)
                best_loss = loss, best = t;
        };
        for (double t = 0.3; t <= 3.0001; t += 0.1)
            consider(t);
        const double around = best;
        for (double t = around - 0.09; t <= around + 0.0901; t += 0.01)
            if (t > 0)
                consider(t);
        std::size_t wanted = 0;
        const auto spans = scored_spans(texts, logits, best, &wanted);
        std::size_t right = 0;
        double mean = 0;
        for (const auto& s : spans)
            right += s.right, mean += s.score;
        std::printf("calibration: %zu spans found (%zu right) of %zu, scale %.3f, mean score %.4f, log loss %.4f\n",
                    spans.size(), right, wanted, best, spans.empty() ? 0 : mean / spans.size(), best_loss);
        // Reliability: the share of right spans per score band.
        std::map<int, std::pair<int, int>> bands;
        for (const auto& s : spans) {
            auto& b = bands[std::min(9, static_cast<int>(s.score * 10))];
            ++b.first;
            b.second += s.right;
        }
        for (const auto& [band, counts] : bands)
            std::printf("  score %.1f-%.1f: %5d spans, %.3f right\n", band / 10.0, (band + 1) / 10.0, counts.first,
                        static_cast<double>(counts.second) / counts.first);
        return best;
    }

    // The scale and shift per label fitted on the calibration texts, with the
    // reliability of the scores before and after (and on the evaluation
    // texts, read only for that).
    model_training::label_calibration calibrate_labels(net_type& net,
                                                       const std::vector<model_training::labelled_text>& calibration,
                                                       const std::vector<model_training::labelled_text>& evaluation)
    {
        using namespace model_training;
        const auto with_logits = [&](const std::vector<labelled_text>& texts) {
            std::vector<calibration_text> out;
            for (const auto& t : texts)
                out.push_back({t, text_logits(net, span_model_bytes(t.text).bytes)});
            return out;
        };
        // The evaluation texts first: the network's rotary tables, which the
        // model stream stores, then follow the last calibration text, as in
        // a run of training.
        const std::vector<calibration_text> held_out = with_logits(evaluation);
        const std::vector<calibration_text> fit_texts = with_logits(calibration);
        print_reliability("calibration texts, before", calibrated_spans(fit_texts, {}));
        if (!held_out.empty())
            print_reliability("evaluation texts, before", calibrated_spans(held_out, {}));
        const label_calibration c = fit_label_calibration(fit_texts);
        const auto& names = pii_labels();
        for (std::size_t k = 0; k < span_labels; ++k)
            std::printf("label %2zu %-16s scale %.4f shift %+.4f\n", k,
                        k == 0 ? "outside" : ((k % 2 ? "B-" : "I-") + names[(k - 1) / 2]).c_str(), c.scale[k],
                        c.shift[k]);
        print_reliability("calibration texts, after", calibrated_spans(fit_texts, c));
        if (!held_out.empty())
            print_reliability("evaluation texts, after", calibrated_spans(held_out, c));
        return c;
    }

    void fold_into_label_layer(net_type& net, const model_training::label_calibration& c)
    {
        tensor& params = layer<1>(net).layer_details().get_layer_params();
        model_training::fold_label_calibration(c, params.host(), static_cast<std::size_t>(E));
    }

    void write_model(net_type net, const std::string& path)
    {
        net.clean();
        std::ofstream out(path, std::ios::binary);
        write_pii_span_model<E, B, H>(net, true, static_cast<long>(window), out);
        if (!out)
            throw std::runtime_error("train_span_model: cannot write " + path);
    }
}

namespace
{
    net_type read_model(const std::string& model)
    {
        std::ifstream in(model, std::ios::binary);
        if (!in)
            throw std::runtime_error("train_span_model: cannot open " + model);
        const pii_span_model_header header = read_pii_span_model_header(in, E, B, H);
        if (!header.trained || header.window_length != static_cast<long>(window))
            throw std::runtime_error("train_span_model: " + model + " is not a trained model of windows of 256 bytes");
        net_type net;
        deserialize(net, in);
        return net;
    }

    // Raises the outside label's score of every byte by d. The calibration
    // texts come from the generator, whose frames the byte model knows
    // well; on sentences written apart from it the model is surer than it
    // is right (capitalised common words read as names or towns), and a
    // stricter span model leaves those to the tagger.
    void shift_outside(net_type& net, double d)
    {
        model_training::label_calibration c;
        c.shift[0] = d;
        fold_into_label_layer(net, c);
    }

    int recalibrate(const std::string& model, const std::string& calibration_path, const std::string& evaluation_path,
                    double outside_shift, const std::string& out)
    {
        net_type net = read_model(model);
        const auto calibration = model_training::read_labelled_texts(calibration_path);
        const auto evaluation = evaluation_path.empty() ? std::vector<model_training::labelled_text>()
                                                        : model_training::read_labelled_texts(evaluation_path);
        fold_into_label_layer(net, calibrate_labels(net, calibration, evaluation));
        shift_outside(net, outside_shift);
        write_model(net, out);
        std::printf("wrote %s\n", out.c_str());
        return 0;
    }

    int shift_only(const std::string& model, double outside_shift, const std::string& out)
    {
        net_type net = read_model(model);
        shift_outside(net, outside_shift);
        write_model(net, out);
        std::printf("wrote %s\n", out.c_str());
        return 0;
    }

    int record(const std::string& model, const std::string& texts, const std::string& out)
    {
        const engine_models models = load_models_from("", model_training::model_file_text(model));
        std::ifstream in(texts, std::ios::binary);
        std::ofstream answers(out, std::ios::binary);
        if (!in || !answers)
            throw std::runtime_error("train_span_model: cannot open " + texts + " or " + out);
        for (std::string line; std::getline(in, line);) {
            if (line.empty())
                continue;
            answers << line << '\t';
            const char* separator = "";
            for (const pii_span& s : models.span_model->find(line)) {
                char field[96];
                std::snprintf(field, sizeof field, "%s%llu-%llu-%s-%.6f", separator,
                              static_cast<unsigned long long>(s.begin), static_cast<unsigned long long>(s.end),
                              s.type.c_str(), s.score);
                answers << field;
                separator = ";";
            }
            answers << '\n';
        }
        return answers ? 0 : 1;
    }
}

int main(int argc, char** argv)
{
    unsigned long seed = 0;
    bool seeded = false;
    std::string data, calibration_data, out, checkpoints;
    int epochs = 12;
    std::size_t batch_size = 32;
    double rate = 3e-3;
    std::string recorded_model, texts, recalibrated_model, evaluation_data, shifted_model;
    // Chosen on the tuning sentences (README).
    double outside_shift = 4.5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--seed")
            seed = std::stoul(v), seeded = true;
        else if (a == "--data")
            data = v;
        else if (a == "--calibration")
            calibration_data = v;
        else if (a == "--out")
            out = v;
        else if (a == "--epochs")
            epochs = std::stoi(v);
        else if (a == "--checkpoints")
            checkpoints = v;
        else if (a == "--batch")
            batch_size = std::stoul(v);
        else if (a == "--rate")
            rate = std::stod(v);
        else if (a == "--record")
            recorded_model = v;
        else if (a == "--texts")
            texts = v;
        else if (a == "--recalibrate")
            recalibrated_model = v;
        else if (a == "--evaluation")
            evaluation_data = v;
        else if (a == "--outside-shift")
            outside_shift = std::stod(v);
        else if (a == "--shift")
            shifted_model = v;
        else {
            std::fprintf(stderr, "train_span_model: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (!recorded_model.empty() && !texts.empty() && !out.empty()) {
        try {
            return record(recorded_model, texts, out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "train_span_model: %s\n", e.what());
            return 1;
        }
    }
    if (!shifted_model.empty()) {
        if (out.empty()) {
            std::fprintf(stderr, "usage: train_span_model --shift MODEL --out MODEL2 [--outside-shift D]\n");
            return 2;
        }
        try {
            return shift_only(shifted_model, outside_shift, out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "train_span_model: %s\n", e.what());
            return 1;
        }
    }
    if (!recalibrated_model.empty()) {
        if (calibration_data.empty() || out.empty()) {
            std::fprintf(stderr, "usage: train_span_model --recalibrate MODEL --calibration calibration.tsv --out MODEL2 "
                                 "[--evaluation eval.tsv] [--outside-shift D]\n");
            return 2;
        }
        try {
            return recalibrate(recalibrated_model, calibration_data, evaluation_data, outside_shift, out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "train_span_model: %s\n", e.what());
            return 1;
        }
    }
    if (!seeded || data.empty() || calibration_data.empty() || out.empty() || epochs < 1 || batch_size < 1) {
        std::fprintf(stderr, "usage: train_span_model --seed N --data train.tsv --calibration calibration.tsv "
                             "--out model.dat [--epochs E] [--checkpoints DIR] [--batch B] [--rate R] [--outside-shift D]\n");
        return 2;
    }
    try {
        if (!checkpoints.empty())
            std::filesystem::create_directories(checkpoints);
        std::vector<sample> samples;
        for (const auto& text : model_training::read_labelled_texts(data))
            samples.push_back(make_sample(text));
        const auto calibration = model_training::read_labelled_texts(calibration_data);
        std::size_t bytes = 0;
        for (const auto& s : samples)
            bytes += s.bytes.size();
        std::printf("%zu training texts (%zu bytes), %zu calibration texts\n", samples.size(), bytes,
                    calibration.size());

        std::srand(static_cast<unsigned>(seed));  // the layers' initial weights
        std::mt19937_64 rng(seed);
        std::vector<std::vector<train_batch>> plan;
        std::size_t steps = 0;
        for (int e = 0; e < epochs; ++e) {
            plan.push_back(epoch_batches(samples, batch_size, rng));
            steps += plan.back().size();
        }
        // Linear warm-up over the first 3% of the steps, then a cosine decay
        // to a hundredth of the rate.
        matrix<double, 0, 1> schedule(static_cast<long>(steps));
        const std::size_t warm = std::max<std::size_t>(1, steps * 3 / 100);
        for (std::size_t s = 0; s < steps; ++s) {
            const double r = s < warm ? rate * (s + 1) / warm
                                      : rate * (0.01 + 0.99 * 0.5 * (1 + std::cos(M_PI * (s - warm) / (steps - warm))));
            schedule(static_cast<long>(s)) = r;
        }

        net_type net;
        dnn_trainer<net_type, adam> trainer(net, adam(1e-4, 0.9, 0.98));
        trainer.set_learning_rate_schedule(schedule);
        trainer.be_quiet();
        const auto started = std::chrono::steady_clock::now();
        std::size_t done = 0;
        for (int e = 0; e < epochs; ++e) {
            double loss = 0;
            std::size_t counted = 0;
            for (const train_batch& b : plan[static_cast<std::size_t>(e)]) {
                trainer.train_one_step(b.x, b.y);
                ++done;
                if (done % 100 == 0) {
                    loss += trainer.get_average_loss();
                    ++counted;
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    std::printf("epoch %d step %zu/%zu loss %.4f rate %.2e %.0f s\n", e + 1, done, steps,
                                trainer.get_average_loss(), trainer.get_learning_rate(), seconds);
                    std::fflush(stdout);
                }
            }
            trainer.get_net();
            if (!checkpoints.empty()) {
                char name[64];
                std::snprintf(name, sizeof name, "/span_model_epoch%02d.dat", e + 1);
                write_model(net, checkpoints + name);
            }
            std::printf("epoch %d done, mean loss %.4f\n", e + 1, counted ? loss / counted : 0.0);
            std::fflush(stdout);
        }
        trainer.get_net();
        net.clean();

        const double scale = calibration_scale(net, calibration);
        tensor& w = layer<1>(net).layer_details().get_layer_params();
        for (float& v : w)
            v = static_cast<float>(v * scale);
        fold_into_label_layer(net, calibrate_labels(net, calibration, {}));
        shift_outside(net, outside_shift);
        write_model(net, out);
        std::printf("wrote %s\n", out.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "train_span_model: %s\n", e.what());
        return 1;
    }
    return 0;
}
