// Trains the tagger on the labelled texts of make_training_data.py with an
// averaged structured perceptron over the engine's own tokens and hashed
// features, calibrates its confidences, and writes the model stream the
// engine reads (the tagger record, then the feature contract).
//
//   train_tagger --seed N --data DIR/train.tsv --out pii_tagger.dat
//                [--calibration DIR/calibration.tsv] [--epochs E]
//                [--hash-bits B] [--checkpoints DIR]
// (without a calibration file, every tenth training text calibrates)
//   train_tagger --evaluate DIR/eval.tsv --model pii_tagger.dat [--show]
// (the tagger alone: exact spans per label, and the spans it misses or adds)
#include "engine/dnn/model_records.h"
#include "engine/privacy/pii_feature_contract.h"
#include "engine/privacy/pii_labels.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_tagger_features.h"
#include "tools/model_training/labelled_texts.h"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
    using namespace dlib;

    // A text in the form the trainer works on. The two vectors run in parallel: gold[t] is the
    // correct label of tokens[t], and the training loop and calibration_scale index both with the
    // same t.
    struct example
    {
        std::vector<pii_token_features> tokens;
        std::vector<unsigned long> gold;
    };

    // Token labels of a text: a token inside a span takes its type's begin
    // label when it opens the span or a line, its continue label otherwise.
    std::vector<unsigned long> gold_labels(const model_training::labelled_text& r,
                                           const std::vector<pii_tagger_token>& tokens,
                                           const std::vector<pii_token_features>& features)
    {
        const auto& names = pii_labels();
        // Label 0 means "outside", so a token that no span covers keeps this starting value.
        std::vector<unsigned long> labels(tokens.size(), 0);
        for (const auto& span : r.spans) {
            const auto type = std::find(names.begin(), names.end(), span.label);
            if (type == names.end())
                throw std::runtime_error("train_tagger: unknown label " + span.label);
            // The type at index i of the list gets labels 2i + 1 (begin) and 2i + 2 (continue).
            // The type at index 2 gives b = 5 and continue label 6. Begin labels are therefore odd
            // and continue labels even and nonzero, which calibration_scale relies on to find
            // where a run goes on.
            const unsigned long b = 2 * static_cast<unsigned long>(type - names.begin()) + 1;
            bool first = true;
            for (std::size_t t = 0; t < tokens.size(); ++t) {
                // A token counts when it lies wholly inside the span. One that straddles a span's
                // edge is skipped and does not use up the begin label, so the first fully
                // contained token takes it.
                if (tokens[t].first < span.begin || tokens[t].second > span.end)
                    continue;
                labels[t] = first || features[t].line_break ? b : b + 1;
                first = false;
            }
        }
        return labels;
    }

    // Features and gold labels are built from one token list, which keeps the two vectors of the
    // example the same length and in step.
    example make_example(const pii_tagger_features& space, const model_training::labelled_text& r)
    {
        const auto tokens = pii_tagger_tokenize(r.text);
        example e;
        e.tokens = pii_tagger_token_features(space, r.text, tokens);
        e.gold = gold_labels(r, tokens, e.tokens);
        return e;
    }

    void write_model(const std::vector<double>& weights, unsigned long bits, const std::string& path)
    {
        pii_tagger_record record;
        record.trained = true;
        record.hash_bits = bits;
        record.weights = weights;
        std::ofstream out(path, std::ios::binary);
        // The order of the two writes is part of the format: evaluate reads the tagger record
        // first and then checks the contract from the place where the record ended.
        write_pii_tagger_record(record, out);
        write_pii_feature_contract(out);
        if (!out)
            throw std::runtime_error("train_tagger: cannot write " + path);
    }

    // The scale of the weights that makes a span's score (the mean over its
    // tokens of sigmoid(emission of the label minus emission of "outside"),
    // as the tagger reports it) a calibrated probability that the span is
    // right (same bytes, same label), chosen by log loss on the calibration
    // texts, whose names training never saw.
    double calibration_scale(const std::vector<double>& w, unsigned long bits, const std::vector<example>& set)
    {
        // One guessed span: the margin of each of its tokens over "outside", and whether the span
        // matches the gold labels.
        struct span_margins
        {
            std::vector<double> margins;
            bool right;
        };
        std::vector<span_margins> points;
        const pii_tagger_record record{true, bits, w};
        // Labels and margins are taken once, with the unscaled weights. A path's score is a plain
        // sum of weights, so multiplying them by a positive scale leaves the best labels as they
        // are and multiplies each margin by that scale.
        const pii_sequence_tagger tagger(record);
        for (const example& e : set) {
            const auto guess = tagger.best_labels(e.tokens);
            for (std::size_t t = 0; t < guess.size();) {
                if (guess[t] == 0) {
                    ++t;
                    continue;
                }
                // A begin label 5 is continued by 6, and a run that opens with 6 goes on with 6. A
                // second 5 ends the run, so a span whose gold labels begin again at a line break
                // is judged as separate pieces.
                const unsigned long next = guess[t] % 2 == 1 ? guess[t] + 1 : guess[t];
                std::size_t j = t + 1;
                while (j < guess.size() && guess[j] == next)
                    ++j;
                span_margins p;
                // Right when the gold labels cover the same tokens and no
                // more: the same begin label, the same continues, then none.
                p.right = e.gold[t] == guess[t] && (j == guess.size() || e.gold[j] != next);
                for (std::size_t k = t; k < j; ++k) {
                    // The token at t is exempt because its label was compared above and may be a
                    // begin label, which differs from next.
                    p.right = p.right && (k == t || e.gold[k] == next);
                    p.margins.push_back(tagger.emission(e.tokens[k], guess[k]) - tagger.emission(e.tokens[k], 0));
                }
                points.push_back(std::move(p));
                t = j;
            }
        }
        double best = 1, best_loss = INFINITY;
        std::size_t right = 0;
        for (const auto& p : points)
            right += p.right;
        // The scales are tried on a geometric grid, about 137 steps of 5% from 0.005 up to 4, so
        // the relative precision is the same for small and large scales.
        for (double s = 0.005; s < 4; s *= 1.05) {
            double loss = 0;
            for (const auto& p : points) {
                double q = 0;
                for (double m : p.margins)
                    q += 1 / (1 + std::exp(-s * m));
                // Margins 2 and 0 at s = 1 give 0.881 and 0.5, so q = 0.690. A right span then
                // costs 0.37 and a wrong one 1.17. The clamp keeps both logarithms finite when q
                // rounds to 0 or 1.
                q = std::clamp(q / double(p.margins.size()), 1e-9, 1 - 1e-9);
                loss -= p.right ? std::log(q) : std::log(1 - q);
            }
            if (loss < best_loss) {
                best_loss = loss;
                best = s;
            }
        }
        std::printf("calibration: %zu spans (%zu right), scale %.4f, mean log loss %.4f\n", points.size(), right,
                    best, points.empty() ? 0.0 : best_loss / double(points.size()));
        return best;
    }
}

namespace
{
    // Compares the tagger's spans with the marked ones in both directions: marked spans without an
    // exact match are misses, found spans without one are extras. A span off by one byte or with
    // another type therefore counts against recall and precision alike.
    int evaluate(const std::string& data, const std::string& model, bool show)
    {
        std::ifstream in(model, std::ios::binary);
        pii_sequence_tagger tagger;
        deserialize(tagger, in);
        check_pii_feature_contract(in);
        std::map<std::string, std::array<std::size_t, 3>> counts;  // marked, found, exact
        for (const auto& r : model_training::read_labelled_texts(data)) {
            const auto found = tagger.find(r.text);
            for (const auto& g : r.spans) {
                ++counts[g.label][0];
                bool hit = false;
                for (const pii_span& f : found)
                    hit = hit || (f.begin == g.begin && f.end == g.end && f.type == g.label);
                if (!hit && show)
                    std::printf("missed %s %s | %s\n", g.label.c_str(), r.text.substr(g.begin, g.end - g.begin).c_str(),
                                r.text.c_str());
            }
            for (const pii_span& f : found) {
                ++counts[f.type][1];
                bool right = false;
                for (const auto& g : r.spans)
                    right = right || (f.begin == g.begin && f.end == g.end && f.type == g.label);
                counts[f.type][2] += right;
                if (show)
                    std::printf("%s %s %.3f %s\n", right ? "right" : "extra", f.type.c_str(), f.score,
                                r.text.substr(f.begin, f.end - f.begin).c_str());
            }
        }
        // With 10 marked, 8 found and 6 exact, recall is 0.600 and precision 0.750. A zero count
        // prints 0 rather than dividing by it, and a label neither marked nor found has no line.
        for (const auto& [label, c] : counts)
            std::printf("%-15s marked %5zu found %5zu recall %.3f precision %.3f\n", label.c_str(), c[0], c[1],
                        c[0] ? double(c[2]) / double(c[0]) : 0.0, c[1] ? double(c[2]) / double(c[1]) : 0.0);
        return 0;
    }
}

int main(int argc, char** argv)
{
    // Evaluation takes its arguments by position and is tested before the option loop, which does
    // not know --evaluate and would reject it.
    if (argc >= 5 && std::strcmp(argv[1], "--evaluate") == 0 && std::strcmp(argv[3], "--model") == 0) {
        try {
            return evaluate(argv[2], argv[4], argc > 5 && std::strcmp(argv[5], "--show") == 0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    unsigned long seed = 27, epochs = 6, bits = 18;
    std::string data, out, checkpoints, calibration_data;
    double bias = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--seed")
            seed = std::stoul(v);
        else if (a == "--epochs")
            epochs = std::stoul(v);
        else if (a == "--hash-bits")
            bits = std::stoul(v);
        else if (a == "--data")
            data = v;
        else if (a == "--out")
            out = v;
        else if (a == "--bias")
            bias = std::stod(v);
        else if (a == "--calibration")
            calibration_data = v;
        else if (a == "--checkpoints")
            checkpoints = v;
        else {
            std::fprintf(stderr, "train_tagger: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // The limits on bits are enforced before the feature space and the weight vectors are sized
    // from it.
    if (data.empty() || out.empty() || bits < pii_tagger_min_hash_bits || bits > pii_tagger_max_hash_bits) {
        std::fprintf(stderr, "usage: train_tagger --seed N --data train.tsv --out model.dat [--calibration file] [--epochs E] "
                             "[--hash-bits 10..26] [--checkpoints DIR]\n");
        return 2;
    }
    try {
        const auto texts = model_training::read_labelled_texts(data);
        const pii_tagger_features space(bits);
        std::vector<example> train, calibration;
        if (calibration_data.empty()) {
            // Texts 9, 19, 29 and so on go to calibration and the rest to training, so no text
            // index serves both.
            for (std::size_t i = 0; i < texts.size(); ++i)
                (i % 10 == 9 ? calibration : train).push_back(make_example(space, texts[i]));
        } else {
            for (const auto& text : texts)
                train.push_back(make_example(space, text));
            for (const auto& text : model_training::read_labelled_texts(calibration_data))
                calibration.push_back(make_example(space, text));
        }
        std::printf("%zu training texts, %zu calibration texts, %lu hash bits\n", train.size(), calibration.size(),
                    bits);

        const std::size_t n = pii_tagger_weight_count(bits);
        // The first T weights belong to hashed features. Transition weights follow, with the one
        // from label x to label y at T + L * x + y. With 18 bits, T is 262144, and the step from 3
        // to 4 sits at 262144 + 3L + 4.
        const std::size_t T = std::size_t(1) << bits;
        const unsigned long L = pii_label_count;
        // Averaging: w holds the current weights, u the step-weighted sum of
        // the updates; the average after c steps is w - u / c.
        std::vector<double> w(n, 0.0), u(n, 0.0);
        // The step count starts at 1 and rises once per text. A weight raised by 1 on the first
        // text and then left alone has w = 1 and u = 1; after four texts c is 5 and the average is
        // 0.8, the mean of the states 0, 1, 1, 1, 1.
        double c = 1;
        std::mt19937_64 random(seed);
        std::vector<std::size_t> order(train.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Weight changes in training must go through here, because the average is right only if w
        // and u change together at the current c.
        const auto bump = [&](std::size_t i, double d) {
            w[i] += d;
            u[i] += c * d;
        };
        // Builds a fresh vector and leaves w and u untouched, so training can go on after a
        // checkpoint.
        const auto averaged = [&] {
            std::vector<double> a(n);
            for (std::size_t i = 0; i < n; ++i)
                a[i] = w[i] - u[i] / c;
            return a;
        };
        for (unsigned long epoch = 1; epoch <= epochs; ++epoch) {
            // Shuffling indices leaves the examples in place, and the seeded generator makes the
            // visiting order repeatable with the same standard library.
            std::shuffle(order.begin(), order.end(), random);
            std::size_t wrong = 0, tokens = 0;
            for (std::size_t k : order) {
                const example& e = train[k];
                // The whole text is decoded with the current weights, not the averaged ones,
                // before any of its updates are applied.
                const auto guess = pii_best_labels(w, bits, e.tokens);
                tokens += guess.size();
                for (std::size_t t = 0; t < guess.size(); ++t) {
                    const unsigned long g = e.gold[t], p = guess[t];
                    // The first token has no predecessor, so L, one past the last label, stands
                    // for the start of the text and has its own row of transitions.
                    const unsigned long gp = t == 0 ? L : e.gold[t - 1], pp = t == 0 ? L : guess[t - 1];
                    if (g != p) {
                        ++wrong;
                        // Feature weights move toward the gold label and away from the guessed one
                        // by the same amount; a correctly labelled token leaves them alone.
                        for (std::uint32_t f : e.tokens[t].ids) {
                            bump(pii_weight_index(g, f, bits), 1);
                            bump(pii_weight_index(p, f, bits), -1);
                        }
                    }
                    // A transition can be wrong although this token is right. For gold 0 0 and
                    // guess 5 0, the second token agrees, yet 0 to 0 is raised and 5 to 0 lowered.
                    if (g != p || gp != pp) {
                        bump(T + L * gp + g, 1);
                        bump(T + L * pp + p, -1);
                    }
                }
                c += 1;
            }
            // The weights change during the pass, so this rate describes the learning so far and
            // not the averaged model that gets written.
            std::printf("epoch %lu: %zu of %zu tokens wrong (%.3f%%)\n", epoch, wrong, tokens,
                        100.0 * double(wrong) / double(std::max<std::size_t>(tokens, 1)));
            std::fflush(stdout);
            if (!checkpoints.empty())
                write_model(averaged(), bits, checkpoints + "/pii_tagger.epoch" + std::to_string(epoch) + ".dat");
        }
        std::vector<double> a = averaged();
        // The scale is fitted to the averaged weights, the ones it is then applied to. Transitions
        // are multiplied too, which keeps the balance between them and the emissions and so the
        // chosen labels.
        const double scale = calibration_scale(a, bits, calibration);
        for (double& x : a)
            x *= scale;
        // A bias toward "outside": every other label's constant feature
        // lowers its emission, so that fewer tokens are labelled and each
        // labelled one scores lower.
        if (bias != 0)
            for (unsigned long y = 1; y < L; ++y)
                a[pii_weight_index(y, feature_id("b", ""), bits)] -= bias;
        write_model(a, bits, out);
        std::printf("wrote %s (contract %s)\n", out.c_str(), pii_feature_contract_digest().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
