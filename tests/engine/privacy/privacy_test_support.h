// Helpers of the model tests: small models made in the test (a tagger
// trained by perceptron on labelled sentences, span models with random or
// trained weights) and their embedded-text form (base64 of zlib).
#pragma once

#include "engine/formats/archive/deflate.h"
#include "engine/privacy/pii_labels.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_model.h"

#include <dlib/base64.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace privacy_test
{
    // A sentence as words and the label of each word (0 outside, else the
    // begin label of a type; later words of a run take the continue label).
    struct labelled_sentence
    {
        std::vector<std::pair<std::string, unsigned long>> words;

        std::string text() const
        {
            std::string t;
            for (const auto& w : words)
                t += (t.empty() ? "" : " ") + w.first;
            return t;
        }
    };

    // The bytes of a committed model file of tools/model_training/models
    // (empty when it is missing).
    inline std::string committed_model_file(const std::string& name)
    {
        std::ifstream in(std::string(MVT_SOURCE_DIR) + "/tools/model_training/models/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    inline std::string embedded_text_of(const std::string& serialized)
    {
        std::istringstream in(dlib::zlib_compress(serialized, 6));
        std::ostringstream out;
        dlib::base64 coder;
        coder.set_line_ending(dlib::base64::LF);
        coder.encode(in, out);
        std::string text = out.str();
        std::string flat;
        for (char c : text)
            if (c != '\n' && c != '\r')
                flat += c;
        return flat;
    }

    // Labels of the tagger tokens of a sentence (one token per word).
    inline std::vector<unsigned long> token_labels(const labelled_sentence& s)
    {
        std::vector<unsigned long> labels;
        for (const auto& w : s.words)
            labels.push_back(w.second);
        return labels;
    }

    // A tagger trained by the structured perceptron until it labels every
    // sentence right (or the rounds run out).
    inline dlib::pii_sequence_tagger train_tagger(const std::vector<labelled_sentence>& sentences,
                                                  unsigned long hash_bits = 16)
    {
        using namespace dlib;
        pii_tagger_record record;
        record.trained = true;
        record.hash_bits = hash_bits;
        record.weights.assign(pii_tagger_weight_count(hash_bits), 0.0);
        const std::size_t T = std::size_t(1) << hash_bits;
        const unsigned long L = pii_label_count;
        const pii_tagger_features space(hash_bits);
        for (int round = 0; round < 60; ++round) {
            bool all_right = true;
            for (const labelled_sentence& s : sentences) {
                const std::string text = s.text();
                const auto tokens = pii_tagger_tokenize(text);
                const auto records = pii_tagger_token_features(space, text, tokens);
                const std::vector<unsigned long> gold = token_labels(s);
                const std::vector<unsigned long> guess = pii_sequence_tagger(record).best_labels(records);
                if (guess == gold)
                    continue;
                all_right = false;
                for (std::size_t t = 0; t < records.size(); ++t) {
                    for (std::uint32_t f : records[t].ids) {
                        record.weights[pii_weight_index(gold[t], f, hash_bits)] += 1;
                        record.weights[pii_weight_index(guess[t], f, hash_bits)] -= 1;
                    }
                    const std::size_t g = t == 0 ? T + L * L + gold[t] : T + L * gold[t - 1] + gold[t];
                    const std::size_t p = t == 0 ? T + L * L + guess[t] : T + L * guess[t - 1] + guess[t];
                    record.weights[g] += 1;
                    record.weights[p] -= 1;
                }
            }
            if (all_right)
                break;
        }
        return pii_sequence_tagger(record);
    }

    inline std::string serialized_tagger(const dlib::pii_sequence_tagger& tagger)
    {
        std::ostringstream out;
        serialize(tagger, out);
        return out.str();
    }

    using tiny_network = dlib::pii_span_network<64, 2, 2>;

    // A tiny span model with the random weights of a fresh network.
    inline std::string random_span_model(long window, unsigned seed)
    {
        std::srand(seed);
        tiny_network net;
        std::vector<dlib::matrix<int, 0, 1>> x(1, dlib::matrix<int, 0, 1>(window));
        for (long i = 0; i < window; ++i)
            x[0](i) = static_cast<int>(i % 256);
        dlib::resizable_tensor input;
        net.to_tensor(x.begin(), x.end(), input);
        net.subnet().forward(input);  // sets the layers' parameters up
        std::ostringstream out;
        dlib::write_pii_span_model<64, 2, 2>(net, true, window, out);
        return out.str();
    }
}
