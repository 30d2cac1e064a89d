// The person evaluation set (person_evaluation.txt beside this file, made by
// make_person_evaluation.py): its records with their marked values, and the
// recall and precision of a detector over them, a found span counting when
// it overlaps a marked value of its kind.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_operations.h"
#include "tools/model_training/model_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace person_evaluation
{
    // A marked value as the half-open byte range [begin, end) of the record's text after the
    // markers have been taken out, the same offsets that the detector's spans are compared with.
    struct marked
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::int32_t kind = 0;
        // True when the value has more than one word and its first word is in the first-name list,
        // which lets recall be given separately for those values.
        bool listed_first_name = false;
    };

    struct record
    {
        std::string text;
        std::vector<marked> values;
    };

    // An unknown name gives KIND_NONE. Its value stays in the text but counts in no tally, since
    // score looks at the four kinds above.
    inline std::int32_t kind_of(const std::string& name)
    {
        if (name == "PERSON")
            return KIND_PERSON;
        if (name == "TITLE")
            return KIND_TITLE;
        if (name == "NATIONALITY")
            return KIND_NATIONALITY;
        if (name == "GENDER")
            return KIND_GENDER;
        return KIND_NONE;
    }

    // Copies the source without its {{KIND|value}} markers and notes where each value lands. "Le
    // {{TITLE|maire}} parle" becomes "Le maire parle" with a TITLE at 3 to 8. Each "{{" must be
    // followed by a "|" and then a "}}".
    inline record parse(const std::string& source)
    {
        record r;
        std::size_t at = 0;
        while (at < source.size()) {
            const std::size_t open = source.find("{{", at);
            if (open == std::string::npos) {
                r.text += source.substr(at);
                break;
            }
            r.text += source.substr(at, open - at);
            const std::size_t bar = source.find('|', open);
            const std::size_t close = source.find("}}", open);
            const std::string value = source.substr(bar + 1, close - bar - 1);
            // Must come before the value is appended: the current length of r.text is then the
            // value's begin.
            marked m{r.text.size(), r.text.size() + value.size(), kind_of(source.substr(open + 2, bar - open - 2))};
            const std::string first = value.substr(0, value.find(' '));
            // The first word is folded before the lookup. A value without a space is left out even
            // when that single word is in the list.
            m.listed_first_name = value.find(' ') != std::string::npos && dlib::first_names().contains(fold_text(first));
            r.values.push_back(m);
            r.text += value;
            at = close + 2;
        }
        return r;
    }

    // Cuts the file at lines holding only "%%". A file that can't be opened reads as empty text
    // and still gives one empty record, so a caller tests for fewer than two records, not for
    // none.
    inline std::vector<record> load(const std::string& source_dir)
    {
        std::ifstream in(source_dir + "/bench/person_evaluation/person_evaluation.txt");
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        std::vector<record> records;
        std::size_t at = 0;
        while (at <= text.size()) {
            std::size_t cut = text.find("\n%%\n", at);
            if (cut == std::string::npos)
                cut = text.size();
            records.push_back(parse(text.substr(at, cut - at)));
            // Skips the four bytes of the separator. After the last record cut is text.size(), so
            // at passes the end and the loop stops.
            at = cut + 4;
        }
        return records;
    }

    // Recall is marked_hit / marked and precision is found_right / found. The two hit counts are
    // kept apart because one wide span can cover two marked values: that adds 2 to marked_hit but
    // 1 to found_right.
    struct tally
    {
        std::size_t marked = 0, found = 0, marked_hit = 0, found_right = 0, exact = 0;
        std::size_t listed = 0, listed_hit = 0;
    };

    // Ranges are half-open, so touching is not overlapping: 0 to 4 and 4 to 8 do not overlap, 0 to
    // 5 and 4 to 8 do.
    inline bool overlaps(std::uint64_t b1, std::uint64_t e1, std::uint64_t b2, std::uint64_t e2) { return b1 < e2 && b2 < e1; }


    // Runs a fresh detector of every kind over each record (learning first, as
    // the engine does) and counts per kind; show prints the misses and extras.
    inline std::map<std::int32_t, tally> score(const std::vector<record>& records, bool show, std::size_t& bytes)
    {
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        std::map<std::int32_t, tally> tallies;
        dlib::pii_detector detector(options);
        model_training::attach_environment_model(detector);
        for (const record& r : records) {
            // One detector serves all the records, so its memory is reset before each; learning
            // must then run on the same text before find_spans does.
            detector.reset_memory();
            learn_text(detector, r.text);
            const std::vector<detected_span> spans = detector.find_spans(r.text, detect_context{});
            // Added to the caller's count and not reset here, so repeated calls add up.
            bytes += r.text.size();
            for (const std::int32_t kind : {KIND_PERSON, KIND_TITLE, KIND_NATIONALITY, KIND_GENDER}) {
                // Creates the entry even when nothing is marked or found, so the result holds all
                // four kinds, with zero counts where there is nothing.
                tally& t = tallies[kind];
                const std::string kind_name = entity_kind_name(static_cast<entity_kind>(kind));
                for (const marked& m : r.values) {
                    if (m.kind != kind)
                        continue;
                    ++t.marked;
                    t.listed += m.listed_first_name ? 1 : 0;
                    bool hit = false;
                    for (const detected_span& s : spans) {
                        if (s.kind != kind || !overlaps(s.begin, s.end, m.begin, m.end))
                            continue;
                        hit = true;
                        // Stricter than a hit: both ends must agree, so a span that takes in a
                        // title before the name counts as a hit but not as exact.
                        t.exact += s.begin == m.begin && s.end == m.end ? 1 : 0;
                    }
                    t.marked_hit += hit ? 1 : 0;
                    t.listed_hit += hit && m.listed_first_name ? 1 : 0;
                }
                // The same comparison from the side of the found spans, for precision: a span that
                // overlaps no marked value of its kind is an extra.
                for (const detected_span& s : spans) {
                    if (s.kind != kind)
                        continue;
                    ++t.found;
                    bool right = false;
                    for (const marked& m : r.values)
                        right = right || (m.kind == kind && overlaps(s.begin, s.end, m.begin, m.end));
                    t.found_right += right ? 1 : 0;
                    if (!right && show)
                        std::fprintf(stderr, "extra %s: %s\n", kind_name.c_str(), r.text.substr(s.begin, s.end - s.begin).c_str());
                }
                if (show)
                    for (const marked& m : r.values) {
                        if (m.kind != kind)
                            continue;
                        bool hit = false;
                        for (const detected_span& s : spans)
                            hit = hit || (s.kind == kind && overlaps(s.begin, s.end, m.begin, m.end));
                        if (!hit)
                            std::fprintf(stderr, "missed %s: %s | in: %s\n", kind_name.c_str(), r.text.substr(m.begin, m.end - m.begin).c_str(), r.text.c_str());
                    }
            }
        }
        return tallies;
    }
}
