// Writes what the sequence tagger of a model file finds in the held-out
// texts of bench/data/model_evaluation.tsv, in the hand-written sentences of
// bench/data/model_hand_written.txt (marks removed) and in each of those
// files read whole as one long text: every span's bytes, label and score
// (its bits in hexadecimal), the best labels and the digest of the tokens'
// feature ids. Two builds give the same file byte for byte when the tagger
// answers the same (not a benchmark: it times nothing).
//
//   tagger_outputs MODEL_FILE OUTPUT
#include "engine/privacy/model_loading.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "tools/model_training/labelled_texts.h"
#include "tools/model_training/model_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    std::string file_bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + path);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::uint64_t ids_digest(const std::vector<dlib::pii_token_features>& records)
    {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (const auto& r : records) {
            for (std::uint32_t id : r.ids)
                h = (h ^ id) * 0x100000001B3ULL;
            h = (h ^ (r.line_break ? 0x1000000001ULL : 0x2000000002ULL)) * 0x100000001B3ULL;
        }
        return h;
    }

    void write(std::FILE* out, const dlib::pii_sequence_tagger& tagger, const std::string& text)
    {
        const auto tokens = dlib::pii_tagger_tokenize(text);
        const auto records = dlib::pii_tagger_token_features(tagger.features(), text, tokens);
        std::fprintf(out, "text %zu tokens %zu ids %016" PRIx64 " labels", text.size(), tokens.size(),
                     ids_digest(records));
        for (unsigned long y : tagger.best_labels(records))
            std::fprintf(out, " %lu", y);
        std::fprintf(out, "\n");
        for (const dlib::pii_span& s : tagger.find(text)) {
            std::uint64_t bits;
            std::memcpy(&bits, &s.score, sizeof bits);
            std::fprintf(out, "  %" PRIu64 "-%" PRIu64 " %s %016" PRIx64 " %.17g\n", s.begin, s.end, s.type.c_str(),
                         bits, s.score);
        }
    }
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: tagger_outputs MODEL_FILE OUTPUT\n";
        return 2;
    }
    try {
        const engine_models models = dlib::load_models_from(model_training::model_file_text(argv[1]), "");
        const dlib::pii_sequence_tagger& tagger = *models.tagger;
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        const std::string evaluation = std::string(MVT_SOURCE_DIR) + "/bench/data/model_evaluation.tsv";
        const std::string sentences = std::string(MVT_SOURCE_DIR) + "/bench/data/model_hand_written.txt";
        for (const auto& r : model_training::read_labelled_texts(evaluation))
            write(out, tagger, r.text);
        for (const std::string& text : model_training::read_marked_sentences(sentences))
            write(out, tagger, text);
        write(out, tagger, file_bytes(evaluation));
        write(out, tagger, file_bytes(sentences));
        write(out, tagger, "");
        write(out, tagger, " \n\t ");
        return std::fclose(out) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "tagger_outputs: " << e.what() << "\n";
        return 1;
    }
}
