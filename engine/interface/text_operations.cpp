#include "engine/interface/text_operations.h"

#include "engine/detect/frame/detection_windows.h"
#include "engine/detect/frame/tag_shield.h"
#include "engine/interface/document_job.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/text_runs.h"
#include "engine/interface/utf8_text.h"
#include "engine/privacy/pii_span_recognizer.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

using morvantel::engine;
using morvantel::json;
using morvantel::resolver_function;

namespace
{
    // An element of a list of places: "begin", "end" and "type", with room
    // for more members. The members are put straight in their order: a new
    // object has none of these names to look up.
    json span_element(std::uint64_t begin, std::uint64_t end, entity_kind kind, std::size_t more = 0)
    {
        json element = json::empty_object();
        element.member_list.reserve(3 + more);
        element.member_list.push_back(morvantel::json_member{"begin", json(begin)});
        element.member_list.push_back(morvantel::json_member{"end", json(end)});
        element.member_list.push_back(morvantel::json_member{"type", json(entity_kind_name(kind))});
        return element;
    }

    // The length of out after it is cut at limit: moved back over UTF-8
    // continuation bytes so that no character is split.
    std::size_t cut_on_character(std::string_view out, std::size_t cut)
    {
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        return cut;
    }
}

void learn_text(dlib::pii_detector& detector, std::string_view text)
{
    const detect_context context;
    if (text.size() < dlib::window_min_bytes)
        detector.learn_document(text, context);
    else
        dlib::collect_in_windows(text, detector, context);
}

namespace
{
    // find_protected_values over list, the tags of the text. Once the values
    // are more than most, the list returned may be any one longer than most.
    std::vector<dlib::tag_match> protected_values_with(std::vector<dlib::tag_match> list,
                                                       const dlib::pseudonymizer& p, std::string_view text,
                                                       const resolver_function& resolver,
                                                       std::size_t most = static_cast<std::size_t>(-1))
    {
        const auto by_begin = [](const dlib::tag_match& a, const dlib::tag_match& b) { return a.begin < b.begin; };
        if (resolver && std::is_sorted(list.begin(), list.end(), by_begin)) {
            // The substitutes come in text order, without those over a tag:
            // merged with the tags, the tags first at one begin, they are
            // in the order the stable sort below gives, without a second
            // list of them or a search through every tag for each.
            const std::size_t tags = list.size();
            if (tags > most)
                return list;
            std::vector<dlib::tag_match> found =
                find_restorations_besides(p, text, resolver, &list, most - tags);
            if (tags == 0)
                return found;
            const std::size_t kept = found.size();
            found.resize(kept + tags);
            // Merged from the back, into the room made at the end.
            std::size_t a = tags, b = kept, to = kept + tags;
            while (a > 0) {
                if (b > 0 && found[b - 1].begin >= list[a - 1].begin)
                    found[--to] = std::move(found[--b]);
                else
                    found[--to] = std::move(list[--a]);
            }
            return found;
        }
        if (resolver) {
            const std::size_t tags = list.size();
            for (dlib::tag_match& m : find_restorations(p, text, resolver)) {
                const bool over_tag = std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(tags),
                                                  [&](const dlib::tag_match& t) {
                                                      return m.begin < t.end && t.begin < m.end;
                                                  });
                if (!over_tag)
                    list.push_back(std::move(m));
            }
        }
        // The tags come in text order; only the substitutes found after them
        // need sorting in.
        if (!std::is_sorted(list.begin(), list.end(), by_begin))
            std::stable_sort(list.begin(), list.end(), by_begin);
        return list;
    }
}

std::vector<dlib::tag_match> find_protected_values(const dlib::pseudonymizer& p, std::string_view text,
                                                   const resolver_function& resolver,
                                                   const std::vector<dlib::written_tag>* written,
                                                   const std::vector<dlib::tag_match>* tags)
{
    return protected_values_with(tags != nullptr ? *tags : find_tags(p, text, written), p, text, resolver);
}

void morvantel::engine::impl::anonymize_text_run(const detector_options& options, std::string_view text, bool tags,
                                                 document_report& report, engine_bytes& out) const
{
    dlib::pii_detector detector(options, dlib::tag_verifier_of(*pseudonymizer));
    attach_models(detector);
    // The blocks learned are views of the caller's text, which outlives
    // this detector.
    detector.learned_texts_outlive = true;
    document_job job(*pseudonymizer, &detector);
    job.write_substitutes = !tags;
    // The span model's buffers, grown by a long text, would stay beside the
    // output and then the lists of the result: the detection pass takes
    // most answers from the learning pass and seldom runs the model again.
    const auto release_model_buffers = [this] {
        if (span_model)
            span_model->release_idle_buffers();
    };
    job.after_learning = release_model_buffers;
    job.protect_text_run(text, report, out);
    release_model_buffers();
}

std::string morvantel::engine::impl::restore_text_document(const detector_options& options, std::string_view text,
                                                const resolver_function& substitutes,
                                                document_report& report) const
{
    dlib::pii_detector detector(options, dlib::tag_verifier_of(*pseudonymizer));
    document_job job(*pseudonymizer, &detector);
    job.substitution_resolver = substitutes;
    return job.process(text, dlib::document_format::txt, report, true);
}

std::vector<detected_span> morvantel::engine::impl::detected_spans(const detector_options& options,
                                                                   std::string_view text) const
{
    dlib::pii_detector detector(options, dlib::tag_verifier_of(*pseudonymizer));
    attach_models(detector);
    detector.reset_memory();
    detector.learned_texts_outlive = true;  // the windows learned are views of text
    learn_text(detector, text);
    return detector.find_spans(text, detect_context());
}

json morvantel::engine::impl::detect(const detector_options& options, std::string_view text) const
{
    json spans = json::empty_array();
    const std::vector<detected_span> found = detected_spans(options, text);
    spans.array_items().reserve(found.size());
    for (const detected_span& span : found) {
        json element = span_element(span.begin, span.end, span.kind, 2);
        element.member_list.push_back(morvantel::json_member{"confidence", json(span.score)});
        const std::uint64_t end = std::min<std::uint64_t>(span.end, text.size());
        const std::uint64_t begin = std::min(span.begin, end);
        element.member_list.push_back(morvantel::json_member{"text", json(text.substr(begin, end - begin))});
        spans.push_back(std::move(element));
    }
    return spans;
}

namespace
{
    // Copies text to at; the end of it.
    char* put(char* at, std::string_view text)
    {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }

    // An offset as the JSON writer writes it at at (room for 24 bytes): by
    // the writer's own integer form, which every value up to the largest
    // signed 64-bit one has.
    char* put_offset(char* at, std::uint64_t value)
    {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            char number[40];
            return put(at, std::string_view(number, json(value).format_number(number) - number));
        }
        return morvantel::write_json_integer_at(at, static_cast<std::int64_t>(value));
    }
}

void morvantel::engine::impl::write_detect(std::string& out, const detector_options& options,
                                           std::string_view text) const
{
    const std::vector<detected_span> found = detected_spans(options, text);
    // The members in the order detect puts them, each number and string
    // written as the JSON writer writes it. A document has few kinds and
    // scores: the text of each is written once and copied after. A span
    // goes through a buffer on the stack, in one copy, unless its text is
    // too long for it.
    std::size_t room = 2;
    for (const detected_span& span : found) {
        const std::uint64_t end = std::min<std::uint64_t>(span.end, text.size());
        room += 96 + (end - std::min(span.begin, end));
    }
    out.reserve(out.size() + room);
    std::vector<std::string> kind_names;
    std::string other_kind;
    // The last scores met, by their bits: a few take turns. Each new one
    // takes the place of the oldest.
    struct score_entry
    {
        std::uint64_t bits = 0;
        std::string text;
    };
    constexpr std::size_t most_scores = 16;
    std::array<score_entry, most_scores> scores;
    std::size_t scores_known = 0;
    out.push_back('[');
    for (std::size_t i = 0; i < found.size(); ++i) {
        const detected_span& span = found[i];
        const std::string* kind = &other_kind;
        if (span.kind >= 0 && span.kind < 64) {
            const std::size_t k = static_cast<std::size_t>(span.kind);
            if (kind_names.size() <= k)
                kind_names.resize(k + 1);
            if (kind_names[k].empty())
                write_json_string(kind_names[k], entity_kind_name(span.kind));
            kind = &kind_names[k];
        } else {
            other_kind.clear();
            write_json_string(other_kind, entity_kind_name(span.kind));
        }
        std::uint64_t bits;
        std::memcpy(&bits, &span.score, sizeof bits);
        const score_entry* score = nullptr;
        for (std::size_t k = 0; k < std::min(scores_known, most_scores); ++k)
            if (scores[k].bits == bits) {
                score = &scores[k];
                break;
            }
        if (score == nullptr) {
            score_entry& entry = scores[scores_known++ % most_scores];
            entry.bits = bits;
            entry.text.clear();
            json(span.score).write_number(entry.text);
            score = &entry;
        }
        const std::string& score_text = score->text;
        const std::uint64_t end = std::min<std::uint64_t>(span.end, text.size());
        const std::uint64_t begin = std::min(span.begin, end);
        const std::string_view value = text.substr(begin, end - begin);
        // The members before the kind and the score take at most 95 bytes.
        char element[1024];
        if (kind->size() + score_text.size() + 100 + json_string_room(value.size()) + 1 > sizeof element) {
            // A long text (never the kinds' names): written piece by piece.
            out.append(i == 0 ? "{\"begin\":" : ",{\"begin\":");
            json(span.begin).write_number(out);
            out.append(",\"end\":");
            json(span.end).write_number(out);
            out.append(",\"type\":");
            out.append(*kind);
            out.append(",\"confidence\":");
            out.append(score_text);
            out.append(",\"text\":");
            write_json_string(out, value);
            out.push_back('}');
        } else {
            char* at = put(element, i == 0 ? std::string_view("{\"begin\":") : std::string_view(",{\"begin\":"));
            at = put_offset(at, span.begin);
            at = put(at, ",\"end\":");
            at = put_offset(at, span.end);
            at = put(at, ",\"type\":");
            at = put(at, *kind);
            at = put(at, ",\"confidence\":");
            at = put(at, score_text);
            at = put(at, ",\"text\":");
            at = write_json_string_at(at, value);
            *at++ = '}';
            out.append(element, static_cast<std::size_t>(at - element));
        }
    }
    out.push_back(']');
}

std::vector<dlib::tag_match> morvantel::engine::impl::text_tag_places(std::string_view output,
                                                                      const resolver_function& substitutes,
                                                                      const std::vector<dlib::written_tag>* written) const
{
    if (!is_valid_utf8(output))
        return {};
    // The list only grows past the tags, so once they are too many the
    // answer is the empty list: their search stops there. When the
    // protection wrote more tags than the list may hold, they are mostly
    // found past it: counted first, their places need not be listed for
    // nothing.
    if (written != nullptr && written->size() > text_list_max_elements &&
        count_tags(*pseudonymizer, output, written, text_list_max_elements) > text_list_max_elements)
        return {};
    std::vector<dlib::tag_match> tags = find_tags(*pseudonymizer, output, written, text_list_max_elements);
    if (tags.size() > text_list_max_elements)
        return {};
    // When the protection wrote more substitutes than the list may hold,
    // they are mostly counted past it: counted first, the places need not
    // be listed for nothing. The count is that of the substitutes
    // protected_values_with lists besides the tags, which come sorted.
    const std::size_t room = text_list_max_elements - tags.size();
    const auto* own = substitutes.target<substitute_list>();
    const auto by_begin = [](const dlib::tag_match& a, const dlib::tag_match& b) { return a.begin < b.begin; };
    if (own != nullptr && own->own_tags() && own->pair_count() > room &&
        std::is_sorted(tags.begin(), tags.end(), by_begin) &&
        count_restorations_besides(*pseudonymizer, output, substitutes, &tags, room) > room)
        return {};
    std::vector<dlib::tag_match> values =
        protected_values_with(std::move(tags), *pseudonymizer, output, substitutes, text_list_max_elements);
    if (values.size() > text_list_max_elements)
        return {};
    return values;
}

json morvantel::engine::impl::text_tags_to_json(std::string_view output, const resolver_function& substitutes,
                                                const std::vector<dlib::written_tag>* written) const
{
    json list = json::empty_array();
    for (const dlib::tag_match& m : text_tag_places(output, substitutes, written))
        list.push_back(span_element(m.begin, m.end, m.kind));
    return list;
}

void morvantel::engine::impl::write_text_tags(std::string& out, std::string_view output,
                                              const resolver_function& substitutes,
                                              const std::vector<dlib::written_tag>* written) const
{
    const std::vector<dlib::tag_match> places = text_tag_places(output, substitutes, written);
    // About 40 bytes an element.
    out.reserve(out.size() + 2 + places.size() * 40);
    out.push_back('[');
    for (std::size_t i = 0; i < places.size(); ++i) {
        const dlib::tag_match& m = places[i];
        out.append(i == 0 ? "{\"begin\":" : ",{\"begin\":");
        json(m.begin).write_number(out);
        out.append(",\"end\":");
        json(m.end).write_number(out);
        out.append(",\"type\":");
        write_json_string(out, entity_kind_name(m.kind));
        out.push_back('}');
    }
    out.push_back(']');
}

json morvantel::engine::impl::restorations_to_json(std::string_view input, std::string_view restored,
                                        const resolver_function& substitutes,
                                        const std::vector<dlib::tag_match>* tags) const
{
    json list = json::empty_array();
    if (!is_valid_utf8(restored))
        return list;
    const std::vector<dlib::tag_match> values = find_protected_values(*pseudonymizer, input, substitutes, nullptr, tags);
    if (values.size() > text_list_max_elements)
        return list;
    std::string rebuilt;
    rebuilt.reserve(restored.size());
    std::uint64_t pos = 0;
    for (const dlib::tag_match& m : values) {
        if (m.begin < pos)
            return json::empty_array();
        rebuilt.append(input.substr(pos, m.begin - pos));
        const std::uint64_t begin = rebuilt.size();
        rebuilt.append(m.value);
        list.push_back(span_element(begin, rebuilt.size(), m.kind));
        pos = m.end;
    }
    rebuilt.append(input.substr(pos));
    if (rebuilt != restored)
        return json::empty_array();
    return list;
}

std::vector<detected_span> morvantel::engine::impl::description_spans(std::string_view description,
                                                                      const dlib::pii_detector* second,
                                                                      std::string& text) const
{
    // One line of at most description_max_bytes, brackets made round so that
    // a description never holds a tag or closes its placeholder.
    text.clear();
    text.reserve(std::min(description.size(), description_max_bytes));
    for (const char c : description) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            if (!text.empty() && text.back() != ' ')
                text.push_back(' ');
        } else if (c == '[') {
            text.push_back('(');
        } else if (c == ']') {
            text.push_back(')');
        } else {
            text.push_back(c);
        }
        if (text.size() >= description_max_bytes) {
            // End on an ASCII byte: a character at the end goes, even whole.
            std::size_t keep = text.size();
            while (keep > 0 && (static_cast<unsigned char>(text[keep - 1]) & 0xC0) == 0x80)
                --keep;
            if (keep > 0 && static_cast<unsigned char>(text[keep - 1]) >= 0x80)
                --keep;
            text.resize(keep);
            break;
        }
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty())
        return {};

    const detector_options detection_options = make_detector_options();
    dlib::pii_detector detector(detection_options, dlib::tag_verifier_of(*pseudonymizer));
    attach_models(detector);
    detector.reset_memory();
    learn_text(detector, text);
    std::vector<detected_span> spans = detector.find_spans(text, detect_context());
    if (second != nullptr) {
        std::vector<detected_span> more = second->find_spans(text, detect_context());
        spans.insert(spans.end(), more.begin(), more.end());
    }
    std::stable_sort(spans.begin(), spans.end(), span_order);
    std::vector<detected_span> kept;
    for (const detected_span& span : spans) {
        if (span.begin >= span.end || span.end > text.size())
            continue;
        if (kept.empty() || span.begin >= kept.back().end)
            kept.push_back(span);
        else
            kept.back().end = std::max(kept.back().end, span.end);
    }
    return kept;
}

std::string morvantel::engine::impl::protect_text(std::string_view description, const dlib::pii_detector* second,
                                       document_report& report, const call_options& options,
                                       std::vector<detected_span>* spans) const
{
    std::string text;
    const std::vector<detected_span> kept = description_spans(description, second, text);
    if (spans != nullptr)
        *spans = kept;
    if (text.empty())
        return text;

    if (options.tags) {
        std::string out = replace_spans_with_tags(*pseudonymizer, text, kept, report);
        if (out.size() <= protected_description_max_bytes)
            return out;
        std::size_t cut = protected_description_max_bytes;
        const std::size_t open = out.rfind("[[", std::min(protected_description_max_bytes, out.size() - 2));
        if (open != std::string::npos) {
            const std::size_t close = out.find("]]", open);
            if (close == std::string::npos || close + 2 > protected_description_max_bytes)
                cut = open;
        }
        cut = cut_on_character(out, cut);
        out.resize(cut);
        return out + "...";
    }

    substitute_pairs pairs;
    std::string out = replace_spans(*pseudonymizer, text, kept, report, &pairs);
    std::size_t limit = std::min(out.size(), protected_description_max_bytes);
    std::size_t from = 0;
    for (auto& [substitute, tag] : pairs) {
        const std::size_t at = out.find(substitute, from);
        if (at == std::string::npos || at >= limit)
            break;
        if (at + substitute.size() > limit) {
            limit = at;
            break;
        }
        report.substitutions.push_back({substitute, tag, true});
        from = at + substitute.size();
    }
    if (limit < out.size()) {
        out.resize(cut_on_character(out, limit));
        out += "...";
    }
    return out;
}
