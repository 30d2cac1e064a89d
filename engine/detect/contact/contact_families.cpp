// The contact and number recognizers as families of the rule pass: each
// reads the detector's kinds and memory, runs its recognizer over the pass's
// text and hands the candidates to the detector.
#include "engine/detect/frame/recognizer_families.h"

#include "engine/detect/contact/contact_candidates.h"
#include "engine/detect/contact/coordinates.h"
#include "engine/detect/contact/email_handles.h"
#include "engine/detect/contact/french_numbers.h"
#include "engine/detect/contact/iban_recognizer.h"
#include "engine/detect/contact/mac_plates.h"
#include "engine/detect/contact/network_addresses.h"
#include "engine/detect/contact/phone_numbers.h"
#include "engine/detect/contact/urls.h"
#include "engine/detect/frame/word_tokens.h"

#include <algorithm>

namespace dlib
{
namespace
{

// The fields of the scope that the detector's kinds and options give.
void set_plain_fields(contact_scope& scope, const pii_detector& detector) noexcept
{
    scope.enabled_kinds = detector.enabled_kinds;
    scope.date_order = detector.options.date_order;
    // The first switch of the options: only addresses with evidence are
    // personal.
    scope.personal_urls_only = detector.options.use_vocabularies;
}

// The same with the document's e-mail domains and name words, for the
// address recognizers. The scope is the thread's own, filled again on each
// call, so that the domains reuse its storage; it is read until the next
// call only, and no address recognizer calls this again while it runs.
const contact_scope& scope_with_memory(const pii_detector& detector)
{
    thread_local contact_scope scope;
    set_plain_fields(scope, detector);
    scope.learned_domains.assign(detector.learned_domains.begin(), detector.learned_domains.end());
    std::sort(scope.learned_domains.begin(), scope.learned_domains.end());
    // Set even when no word is learned (it then finds none, as no test
    // would), so that the mail words asked are noted.
    scope.is_name_word = [&detector](std::string_view word) {
        return detector.learned_name_words.contains(word) || detector.is_mail_word(word);
    };
    return scope;
}

void hand_over(const pii_detector& detector, const std::vector<contact_candidate>& found,
               std::vector<rule_span>& candidates)
{
    for (const contact_candidate& c : found) {
        if (c.priority != 0) {
            if (c.begin < c.end && detector.is_enabled(c.kind)) {
                rule_span span;
                span.begin = c.begin;
                span.end = c.end;
                span.kind = c.kind;
                span.priority = c.priority;
                span.score = c.score;
                candidates.push_back(span);
            }
        } else {
            detector.add_candidate(candidates, c.begin, c.end, c.kind, c.score, c.bonus, false);
        }
    }
}

// The recognizers run through here call no family back, so one list per
// thread, emptied before each, holds what each finds without allocating
// again, and one scope per thread, whose fields are set before each, is
// read without being built and destroyed at each call (its domains and
// name-word test stay empty, as a scope without memory has them).
struct family_room
{
    std::vector<contact_candidate> found;
    contact_scope scope;
};

template <typename Recognizer>
void run_family(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates,
                Recognizer recognizer)
{
    thread_local family_room room;
    room.found.clear();
    set_plain_fields(room.scope, detector);
    room.scope.marks = pass.marks;
    recognizer(room.scope, pass.decoded, room.found);
    // Most texts give most families nothing.
    if (!room.found.empty())
        hand_over(detector, room.found, candidates);
}

}  // namespace

void find_emails(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    std::vector<contact_candidate> found;
    find_email_candidates(pass.decoded, found);
    hand_over(detector, found, candidates);
}

void find_urls(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    // The thread's own, as the scope is.
    thread_local std::vector<std::uint64_t> email_begins;
    email_begins.clear();
    for (const rule_span& c : candidates)
        if (c.kind == KIND_EMAIL)
            email_begins.push_back(c.begin);
    std::sort(email_begins.begin(), email_begins.end());

    // The identifier and tax-code families also look into the path and
    // query of a public address.
    const address_value_scan identifiers = [&](const decoded_text& part, std::vector<contact_candidate>& out) {
        const word_tokens words = tokenize_words(part);
        std::vector<code_point_range> no_ranges;
        cue_windows cues(part);
        const rule_pass_text part_pass{{}, part, words, pass.context, no_ranges, &cues};
        std::vector<rule_span> spans;
        find_identifiers(detector, part_pass, spans);
        find_tax_codes(detector, part_pass, spans);
        for (const rule_span& s : spans)
            out.push_back({s.begin, s.end, s.kind, s.score, 0, s.priority});
    };

    std::vector<contact_candidate> found;
    std::vector<code_range> ranges;
    find_url_candidates(scope_with_memory(detector), pass.utf8, pass.decoded, email_begins, found, ranges,
                        identifiers);
    hand_over(detector, found, candidates);
    for (const code_range& r : ranges)
        pass.protected_ranges.push_back({r.begin, r.end});
}

void find_listed_urls(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    if (detector.learned_domains.empty())
        return;
    std::vector<contact_candidate> found;
    find_listed_url_candidates(scope_with_memory(detector), pass.utf8, pass.decoded, found);
    hand_over(detector, found, candidates);
}

void find_ip_addresses(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_ip_candidates);
}

void find_mac_addresses(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_mac_candidates);
}

void find_ibans(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_iban_candidates);
}

void find_french_numbers(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_french_number_candidates);
}

void find_plate_shapes(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_plate_shape_candidates);
}

void find_path_user_names(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_path_user_name_candidates);
}

void find_coordinates(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_coordinate_candidates);
}

void find_phone_numbers(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_phone_candidates);
}

void find_handles(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_handle_candidates);
}

void find_french_plates(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_french_plate_candidates);
}

void find_vehicle_plates(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
{
    run_family(detector, pass, candidates, find_vehicle_plate_candidates);
}

}  // namespace dlib
