// Calibration of the span model's scores by a scale and a shift per label:
// every label score z_y becomes a_y * z_y + b_y (b of outside stays 0, the
// softmax ignores a common shift), folded into the last layer's weights and
// biases, so the model stream keeps its form.
//
// The fit holds the spans fixed: the labels decoded from the current scores
// give the spans and, for each, the positions of its label run; a span's
// score under (a, b) is the mean probability of its run's labels, and (a, b)
// minimise the log loss of "the span is right" (same bytes, same label) over
// those spans, one label at a time (damped Newton steps on its pair, a few
// sweeps over the labels). The spans are then decoded again with the new scores and the fit
// repeated (rounds), as the decoding moves a little with them.
#pragma once

#include "engine/privacy/pii_labels.h"
#include "engine/privacy/span_model_steps.h"
#include "tools/model_training/labelled_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace model_training
{
    constexpr std::size_t span_labels = dlib::pii_label_count;

    struct label_calibration
    {
        std::array<double, span_labels> scale, shift;
        label_calibration()
        {
            scale.fill(1.0);
            shift.fill(0.0);
        }
    };

    // A text with the network's label scores of its model bytes (15 a byte).
    struct calibration_text
    {
        labelled_text text;
        std::vector<float> logits;
    };

    // The log-probabilities of one row of scores under c.
    inline void calibrated_row(const float* z, const label_calibration& c, float* out)
    {
        float t[span_labels];
        for (std::size_t k = 0; k < span_labels; ++k)
            t[k] = static_cast<float>(c.scale[k] * z[k] + c.shift[k]);
        dlib::span_log_probabilities(t, out);
    }

    // A span found in a calibration text: its run's scores and labels, and
    // whether it is right.
    struct calibration_span
    {
        std::vector<const float*> rows;
        std::vector<unsigned long> labels;
        bool right = false;
    };

    struct scored
    {
        double score;
        bool right;
    };

    inline bool is_right(const labelled_text& t, const dlib::pii_span& s)
    {
        for (const auto& g : t.spans)
            if (g.begin == s.begin && g.end == s.end && g.label == s.type)
                return true;
        return false;
    }

    // The spans the model finds with scores calibrated by c, with their
    // scores; spans, when given, receives their runs for the fit.
    inline std::vector<scored> calibrated_spans(const std::vector<calibration_text>& texts, const label_calibration& c,
                                                std::vector<calibration_span>* spans = nullptr)
    {
        std::vector<scored> out;
        if (spans)
            spans->clear();
        std::vector<float> logp;
        std::vector<std::size_t> runs;
        for (const calibration_text& t : texts) {
            const dlib::span_model_input in = dlib::span_model_bytes(t.text.text);
            const std::size_t n = in.bytes.size();
            if (n == 0)
                continue;
            logp.resize(n * span_labels);
            for (std::size_t j = 0; j < n; ++j)
                calibrated_row(t.logits.data() + j * span_labels, c, logp.data() + j * span_labels);
            const std::vector<unsigned long> labels = dlib::span_constrained_labels(logp, in.bytes);
            const auto found = dlib::span_model_answer(in, t.text.text, logp, labels, &runs);
            std::vector<std::pair<std::uint64_t, std::uint64_t>> units(n);
            for (std::size_t j = 0; j < n; ++j)
                units[j] = {j, j + 1};
            const auto raw = dlib::pii_bio_to_spans(units, labels, {});
            for (std::size_t i = 0; i < found.size(); ++i) {
                const bool right = is_right(t.text, found[i]);
                out.push_back({found[i].score, right});
                if (spans) {
                    calibration_span s;
                    s.right = right;
                    for (std::uint64_t j = raw[runs[i]].begin; j < raw[runs[i]].end; ++j) {
                        s.rows.push_back(t.logits.data() + j * span_labels);
                        s.labels.push_back(labels[j]);
                    }
                    spans->push_back(std::move(s));
                }
            }
        }
        return out;
    }

    // Mean log loss of the fixed spans scored under c.
    inline double calibration_loss(const std::vector<calibration_span>& spans, const label_calibration& c)
    {
        double loss = 0;
        float logp[span_labels];
        for (const calibration_span& s : spans) {
            double sum = 0;
            for (std::size_t j = 0; j < s.rows.size(); ++j) {
                calibrated_row(s.rows[j], c, logp);
                sum += std::exp(static_cast<double>(logp[s.labels[j]]));
            }
            const double p = std::clamp(sum / static_cast<double>(s.rows.size()), 1e-6, 1 - 1e-6);
            loss -= s.right ? std::log(p) : std::log(1 - p);
        }
        return spans.empty() ? 0 : loss / static_cast<double>(spans.size());
    }

    // One damped Newton step on the (scale, shift) pair of label k (the
    // scale alone for outside), from finite differences of the loss; the
    // step is halved until it lowers the loss, and kept only then.
    inline double newton_step(const std::vector<calibration_span>& spans, label_calibration& c, std::size_t k,
                              double f0)
    {
        constexpr double h = 1e-3;
        double& a = c.scale[k];
        double& b = c.shift[k];
        const double a0 = a, b0 = b;
        const auto f = [&](double x, double y) {
            a = x, b = y;
            return calibration_loss(spans, c);
        };
        double da = 0, db = 0;
        const double fa1 = f(a0 + h, b0), fa2 = f(a0 - h, b0);
        const double ga = (fa1 - fa2) / (2 * h), haa = (fa1 - 2 * f0 + fa2) / (h * h);
        if (k == 0) {
            da = haa > 0 ? -ga / haa : -ga;
        } else {
            const double fb1 = f(a0, b0 + h), fb2 = f(a0, b0 - h), fab = f(a0 + h, b0 + h);
            const double gb = (fb1 - fb2) / (2 * h), hbb = (fb1 - 2 * f0 + fb2) / (h * h);
            const double hab = (fab - fa1 - fb1 + f0) / (h * h);
            const double det = haa * hbb - hab * hab;
            if (haa > 0 && det > 0) {
                da = -(hbb * ga - hab * gb) / det;
                db = -(haa * gb - hab * ga) / det;
            } else {
                da = -ga, db = -gb;
            }
        }
        for (int halving = 0; halving < 8; ++halving) {
            const double x = std::clamp(a0 + da, 0.05, 4.0), y = k == 0 ? 0.0 : std::clamp(b0 + db, -8.0, 8.0);
            const double fx = f(x, y);
            if (fx < f0)
                return fx;
            da /= 2, db /= 2;
        }
        a = a0, b = b0;
        return f0;
    }

    // Scales within (0.05, 4) and shifts within (-8, 8).
    inline label_calibration fit_label_calibration(const std::vector<calibration_text>& texts,
                                                   label_calibration c = {}, int rounds = 3, int sweeps = 6)
    {
        std::vector<calibration_span> spans;
        for (int round = 0; round < rounds; ++round) {
            calibrated_spans(texts, c, &spans);
            double loss = calibration_loss(spans, c);
            for (int sweep = 0; sweep < sweeps; ++sweep)
                for (std::size_t k = 0; k < span_labels; ++k)
                    loss = newton_step(spans, c, k, loss);
        }
        return c;
    }

    // Folds c into a label layer's parameters: inputs rows of 15 weights,
    // then the 15 biases.
    inline void fold_label_calibration(const label_calibration& c, float* params, std::size_t inputs)
    {
        for (std::size_t i = 0; i < inputs; ++i)
            for (std::size_t k = 0; k < span_labels; ++k)
                params[i * span_labels + k] = static_cast<float>(params[i * span_labels + k] * c.scale[k]);
        float* bias = params + inputs * span_labels;
        for (std::size_t k = 0; k < span_labels; ++k)
            bias[k] = static_cast<float>(bias[k] * c.scale[k] + c.shift[k]);
    }

    // Count and share of right spans in the score bands 0.2-0.5, 0.5-0.8,
    // 0.8-0.9 and 0.9-1.0.
    inline void print_reliability(const char* name, const std::vector<scored>& spans)
    {
        const double edges[] = {0.2, 0.5, 0.8, 0.9, 1.0000001};
        std::printf("%s: %zu spans\n", name, spans.size());
        for (int b = 0; b < 4; ++b) {
            std::size_t count = 0, right = 0;
            double mean = 0;
            for (const scored& s : spans)
                if (s.score >= edges[b] && s.score < edges[b + 1])
                    ++count, right += s.right, mean += s.score;
            std::printf("  %.1f-%.1f: %5zu spans, mean score %.3f, %.3f right\n", edges[b], std::min(1.0, edges[b + 1]),
                        count, count ? mean / count : 0.0, count ? static_cast<double>(right) / count : 0.0);
        }
    }
}
