// The scale-and-shift calibration of the span model's scores
// (tools/model_training/span_calibration.h) on fixtures whose right answer
// is known, and its folding into the label layer.
#include "tools/model_training/span_calibration.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace model_training;

namespace
{
    // One-byte texts "a" whose label scores are 0 for outside, x for the
    // begin label of type t and -30 for the others: the model finds the byte
    // as a span of type t whenever x > 0, scored about sigmoid(x). Of the
    // copies at each x, round(100 * sigmoid(a x + b)) are right, so the fit
    // must scale that label by a and shift it by b.
    void add_texts(std::vector<calibration_text>& texts, unsigned long label, double a, double b)
    {
        const std::string type = dlib::pii_labels()[(label - 1) / 2];
        for (double x = 0.1; x <= 4.0; x += 0.1) {
            const int right = static_cast<int>(std::lround(100 / (1 + std::exp(-(a * x + b)))));
            for (int copy = 0; copy < 100; ++copy) {
                calibration_text t;
                t.text.text = "a";
                if (copy < right)
                    t.text.spans.push_back({0, 1, type});
                t.logits.assign(span_labels, -30.0f);
                t.logits[0] = 0;
                t.logits[label] = static_cast<float>(x);
                texts.push_back(std::move(t));
            }
        }
    }

    TEST(SpanCalibration, FindsTheKnownScaleAndShiftOfEachLabel)
    {
        struct known
        {
            unsigned long label;
            double a, b;
        };
        const known cases[] = {{1, 0.5, -0.8}, {13, 1.6, 0.4}};
        std::vector<calibration_text> texts;
        for (const known& k : cases)
            add_texts(texts, k.label, k.a, k.b);
        const label_calibration c = fit_label_calibration(texts, {}, 1, 6);
        for (const known& k : cases) {
            EXPECT_NEAR(c.scale[k.label], k.a, 0.05) << k.label;
            EXPECT_NEAR(c.shift[k.label], k.b, 0.1) << k.label;
        }
        // The calibrated scores mean what they say in every band (below 0.5
        // the begin label no longer wins over outside: no spans there).
        const std::vector<scored> spans = calibrated_spans(texts, c);
        ASSERT_FALSE(spans.empty());
        for (const auto& [lo, hi] : {std::pair{0.5, 0.8}, std::pair{0.8, 1.0}}) {
            double mean = 0, right = 0, count = 0;
            for (const scored& s : spans)
                if (s.score >= lo && s.score < hi)
                    mean += s.score, right += s.right, ++count;
            ASSERT_GT(count, 0) << lo;
            EXPECT_NEAR(right / count, mean / count, 0.02) << lo;
        }
    }

    // A calibration that is already right stays where it is.
    TEST(SpanCalibration, LeavesCalibratedScoresAlone)
    {
        std::vector<calibration_text> texts;
        add_texts(texts, 5, 1.0, 0.0);
        const label_calibration c = fit_label_calibration(texts, {}, 1, 4);
        EXPECT_NEAR(c.scale[5], 1.0, 0.05);
        EXPECT_NEAR(c.shift[5], 0.0, 0.1);
    }

    // Folded into a label layer, the calibration turns each label's score
    // z into a z + b.
    TEST(SpanCalibration, FoldsIntoTheLabelLayersWeightsAndBiases)
    {
        constexpr std::size_t inputs = 3;
        std::vector<float> params((inputs + 1) * span_labels);
        for (std::size_t i = 0; i < params.size(); ++i)
            params[i] = 0.25f * static_cast<float>(i % 7) - 0.5f;
        const std::vector<float> before = params;
        label_calibration c;
        for (std::size_t k = 0; k < span_labels; ++k)
            c.scale[k] = 0.5 + 0.125 * static_cast<double>(k), c.shift[k] = k == 0 ? 0 : -1.0 + 0.25 * k;
        fold_label_calibration(c, params.data(), inputs);
        const float in[inputs] = {1.5f, -2.0f, 0.75f};
        for (std::size_t k = 0; k < span_labels; ++k) {
            double z = before[inputs * span_labels + k], folded = params[inputs * span_labels + k];
            for (std::size_t i = 0; i < inputs; ++i) {
                z += in[i] * before[i * span_labels + k];
                folded += in[i] * params[i * span_labels + k];
            }
            EXPECT_NEAR(folded, c.scale[k] * z + c.shift[k], 1e-5) << k;
        }
    }
}
