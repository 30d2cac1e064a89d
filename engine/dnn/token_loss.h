// dlib::loss_cross_entropy_per_token_: the loss at the top of the span
// networks. Its input holds one row of label scores per position (B, 1, T,
// labels); the label of a sequence is one label per position. The loss is the
// mean cross-entropy of the softmax of each row against its label; positions
// labelled ignore_label do not count.
#pragma once

#include <dlib/dnn/core.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace dlib
{
    // Turns rows of label scores into predicted labels and, in training, into one loss value with
    // its gradient. to_label serves prediction and compute_loss_value_and_gradient serves a
    // training step; both read the output of the layer below, find row t of sample i at (i * T +
    // t) * labels, and leave the object unchanged. The gradient is written straight into the
    // gradient input of that layer. The constructor's two settings and three values carried for
    // the stored record are the whole state, and serialize and deserialize pass them in one fixed
    // order.
    class loss_cross_entropy_per_token_
    {
    public:
        typedef std::vector<unsigned long> training_label_type;
        typedef std::vector<unsigned long> output_label_type;

        // With smoothing e and L labels, the target of a row is 1 - e + e / L at its label and e /
        // L elsewhere. The default of -1 is met by a label holding the largest unsigned long,
        // which becomes -1 when cast to long.
        explicit loss_cross_entropy_per_token_(long ignore_label_ = -1, double label_smoothing_ = 0.0)
            : ignore_label(ignore_label_), label_smoothing(label_smoothing_)
        {
        }

        long get_ignore_label() const { return ignore_label; }
        double get_label_smoothing() const { return label_smoothing; }

        // The label of each position: the highest score, the lowest label on a tie.
        template <typename SUB_TYPE, typename label_iterator>
        void to_label(const tensor& input_tensor, const SUB_TYPE& sub, label_iterator iter) const
        {
            const tensor& scores = sub.get_output();
            DLIB_CASSERT(scores.k() == 1 && input_tensor.num_samples() == scores.num_samples());
            const long T = scores.nr(), labels = scores.nc();
            const float* s = scores.host();
            for (long i = 0; i < scores.num_samples(); ++i, ++iter)
            {
                iter->resize(T);
                for (long t = 0; t < T; ++t)
                {
                    // With T = 4 and 10 labels, row 2 of sample 1 starts at (1 * 4 + 2) * 10 = 60.
                    const float* row = s + (i * T + t) * labels;
                    (*iter)[t] = static_cast<unsigned long>(std::max_element(row, row + labels) - row);
                }
            }
        }

        // Works in two passes: the first checks and counts the labels, because the weight of each
        // row depends on the count over the whole batch; the second computes loss and gradient.
        template <typename const_label_iterator, typename SUBNET>
        double compute_loss_value_and_gradient(const tensor& input_tensor, const_label_iterator truth,
                                               SUBNET& sub) const
        {
            const tensor& scores = sub.get_output();
            tensor& grad = sub.get_gradient_input();
            DLIB_CASSERT(scores.k() == 1 && input_tensor.num_samples() == scores.num_samples());
            const long n = scores.num_samples(), T = scores.nr(), labels = scores.nc();
            long counted = 0;
            for (long i = 0; i < n; ++i)
            {
                const auto& row_labels = *(truth + i);
                DLIB_CASSERT(static_cast<long>(row_labels.size()) == T,
                             "loss_cross_entropy_per_token_: one label per position is needed");
                for (long t = 0; t < T; ++t)
                    if (static_cast<long>(row_labels[t]) != ignore_label)
                    {
                        // Ignored positions are exempt, as -1 read as unsigned lies far outside
                        // the row. Any other label beyond the row would match no column below, and
                        // the targets would no longer sum to 1.
                        DLIB_CASSERT(row_labels[t] < static_cast<unsigned long>(labels),
                                     "loss_cross_entropy_per_token_: a label is outside the scores");
                        ++counted;
                    }
            }
            const float* s = scores.host();
            float* g = grad.host();
            // The mean runs over the counted positions of the batch, not over its samples. If
            // every position is ignored, the weight of 0 avoids a division by zero and the loss
            // and gradient are 0.
            const double weight = counted > 0 ? 1.0 / counted : 0.0;
            const double off_target = label_smoothing / labels;
            double loss = 0;
            std::vector<double> p(labels);
            for (long i = 0; i < n; ++i)
            {
                const auto& row_labels = *(truth + i);
                for (long t = 0; t < T; ++t)
                {
                    const float* row = s + (i * T + t) * labels;
                    float* out = g + (i * T + t) * labels;
                    if (static_cast<long>(row_labels[t]) == ignore_label)
                    {
                        // The gradient is assigned, not added, so an ignored row has to be cleared
                        // or it would pass on whatever the buffer held before.
                        std::fill_n(out, labels, 0.0f);
                        continue;
                    }
                    // Subtracting the highest score makes the largest exponent 0, so exp cannot
                    // overflow, and the softmax does not change. Scores of 1000 and 1000 give p =
                    // 1 and 1, sum = 2 and probabilities of 0.5.
                    const double m = *std::max_element(row, row + labels);
                    double sum = 0;
                    for (long c = 0; c < labels; ++c)
                        sum += p[c] = std::exp(row[c] - m);
                    const double log_sum = std::log(sum);
                    for (long c = 0; c < labels; ++c)
                    {
                        const double target = (static_cast<unsigned long>(c) == row_labels[t] ? 1.0 - label_smoothing : 0.0) + off_target;
                        // The bracket is the log of the softmax value. It is taken from the score
                        // and not from p[c], so a p[c] that underflows to 0 does not lead to
                        // log(0).
                        loss -= weight * target * (row[c] - m - log_sum);
                        // The derivative by a score is softmax minus target. Two equal scores with
                        // label 0, no smoothing and one counted position give -0.5 and 0.5, with a
                        // loss of ln 2.
                        out[c] = static_cast<float>(weight * (p[c] / sum - target));
                    }
                }
            }
            return loss;
        }

        friend void serialize(const loss_cross_entropy_per_token_& item, std::ostream& out)
        {
            // deserialize checks this string first and then reads the fields in this same order,
            // so both functions must change together.
            serialize("loss_cross_entropy_per_token_", out);
            serialize(item.ignore_label, out);
            serialize(item.label_smoothing, out);
            serialize(item.kept_list, out);
            serialize(item.kept_count, out);
            serialize(item.kept_value, out);
        }

        friend void deserialize(loss_cross_entropy_per_token_& item, std::istream& in)
        {
            std::string version;
            deserialize(version, in);
            if (version != "loss_cross_entropy_per_token_")
                throw serialization_error(
                    "Unexpected version found while deserializing dlib::loss_cross_entropy_per_token_.");
            // Reading into a temporary leaves item as it was if the stream fails halfway.
            loss_cross_entropy_per_token_ read;
            deserialize(read.ignore_label, in);
            deserialize(read.label_smoothing, in);
            deserialize(read.kept_list, in);
            deserialize(read.kept_count, in);
            deserialize(read.kept_value, in);
            item = std::move(read);
        }

        friend std::ostream& operator<<(std::ostream& out, const loss_cross_entropy_per_token_& item)
        {
            return out << "loss_cross_entropy_per_token (ignore_label=" << item.ignore_label
                       << ", label_smoothing=" << item.label_smoothing << ")";
        }

        friend void to_xml(const loss_cross_entropy_per_token_& item, std::ostream& out)
        {
            out << "<loss_cross_entropy_per_token ignore_label='" << item.ignore_label << "' label_smoothing='"
                << item.label_smoothing << "'/>\n";
        }

    private:
        long ignore_label;
        double label_smoothing;
        // Three more training settings of the stored record, which this loss
        // does not use: kept so a read record is written back unchanged.
        std::vector<long> kept_list;
        long kept_count = 0;
        double kept_value = 0;
    };

    template <typename SUBNET>
    using loss_cross_entropy_per_token = add_loss_layer<loss_cross_entropy_per_token_, SUBNET>;
}
