// Scores the detector's ADDRESS and LOCATION spans against the evaluation
// set written by tools/place_evaluation/generate.py: one record a line, a
// case label, a tab, then the text with its places marked "{A|...}" or
// "{L|...}" ("\n" standing for a line break).
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/entity_kind.h"

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace place_scoring
{
    struct gold_span
    {
        std::size_t begin;
        std::size_t end;
        std::int32_t kind;
    };

    struct record
    {
        std::string label;
        std::string text;
        std::vector<gold_span> places;
    };

    // Counts of one kind: exact spans, and spans that overlap a gold span of
    // the kind.
    struct counts
    {
        std::size_t gold = 0;
        std::size_t found = 0;
        std::size_t exact = 0;          // found spans equal to a gold span
        std::size_t found_overlap = 0;  // found spans overlapping a gold span
        std::size_t gold_overlap = 0;   // gold spans overlapped by a found span

        double precision() const { return found == 0 ? 1.0 : double(exact) / double(found); }
        double recall() const { return gold == 0 ? 1.0 : double(exact) / double(gold); }
        double overlap_precision() const { return found == 0 ? 1.0 : double(found_overlap) / double(found); }
        double overlap_recall() const { return gold == 0 ? 1.0 : double(gold_overlap) / double(gold); }
    };

    struct scores
    {
        counts address;
        counts location;
        // Gold spans per case label, and how many of them were found exactly.
        std::map<std::string, std::pair<std::size_t, std::size_t>> by_label;
    };

    inline std::vector<record> load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("place_scoring::load: cannot read " + path);
        std::vector<record> records;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                throw std::runtime_error("place_scoring::load: a line without a tab");
            record r;
            r.label = line.substr(0, tab);
            std::size_t open = std::string::npos;
            std::int32_t kind = 0;
            for (std::size_t i = tab + 1; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                    r.text.push_back('\n');
                    ++i;
                } else if (line[i] == '{' && i + 2 < line.size() && line[i + 2] == '|') {
                    kind = line[i + 1] == 'A' ? KIND_ADDRESS : KIND_LOCATION;
                    open = r.text.size();
                    i += 2;
                } else if (line[i] == '}' && open != std::string::npos) {
                    r.places.push_back({open, r.text.size(), kind});
                    open = std::string::npos;
                } else {
                    r.text.push_back(line[i]);
                }
            }
            records.push_back(std::move(r));
        }
        return records;
    }

    inline scores score(const dlib::pii_detector& detector, const std::vector<record>& records)
    {
        scores s;
        for (const record& r : records) {
            const std::vector<detected_span> spans = detector.find_spans(r.text, {});
            for (const gold_span& g : r.places) {
                counts& c = g.kind == KIND_ADDRESS ? s.address : s.location;
                ++c.gold;
                bool exact = false;
                bool overlap = false;
                for (const detected_span& d : spans) {
                    if (d.kind != g.kind)
                        continue;
                    exact = exact || (d.begin == g.begin && d.end == g.end);
                    overlap = overlap || (d.begin < g.end && g.begin < d.end);
                }
                c.exact += exact;
                c.gold_overlap += overlap;
                auto& label = s.by_label[r.label];
                ++label.first;
                label.second += exact;
            }
            for (const detected_span& d : spans) {
                if (d.kind != KIND_ADDRESS && d.kind != KIND_LOCATION)
                    continue;
                counts& c = d.kind == KIND_ADDRESS ? s.address : s.location;
                ++c.found;
                bool overlap = false;
                for (const gold_span& g : r.places)
                    overlap = overlap || (g.kind == d.kind && d.begin < g.end && g.begin < d.end);
                c.found_overlap += overlap;
            }
        }
        return s;
    }
}
