// The routines every document format shares to work on one run of text in
// byte offsets: the orders in which spans and replacements apply, the
// replacement of detected spans by tags or substitutes, the merging of the
// tags already written into the spans, the finding and restoring of known
// substitutes, and the removal of ranges.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/engine_result.h"
#include "engine/pseudonymize/tag_finder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    class pseudonymizer;
}

class document_job;
struct document_report;

using dlib::restore_counts;
using dlib::tag_match;

// Replace bytes [begin, end) by text; begin equal to end inserts. sequence is
// the position at which the caller made the record.
struct text_replacement
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::string text;
    std::uint64_t sequence = 0;
};

// (substitute, tag) of each value replaced by its substitute.
using substitute_pairs = std::vector<std::pair<std::string, std::string>>;

// Span order: by begin, the longer of two spans with one begin first.
bool span_order(const detected_span& a, const detected_span& b) noexcept;

// The spans in span order: spans themselves when they are in it already (a
// stable sort would leave them as they are, and they mostly come so), else
// copy, given a sorted copy of them.
const std::vector<detected_span>& in_span_order(const std::vector<detected_span>& spans,
                                                std::vector<detected_span>& copy);

// Replacement order: by begin; an insertion before a replacement at one
// begin; then the larger end; then the smaller sequence.
bool replacement_order(const text_replacement& a, const text_replacement& b) noexcept;

// The text with each replacement applied in replacement order. One that
// begins inside an applied one, whose end is before its begin or beyond the
// text, is dropped.
std::string apply_span_replacements(const std::vector<text_replacement>& replacements,
                                    std::string_view text);

// The note of a document in which a value was left as it is because no tag
// can carry it (dlib::unencodable_value_error: a value too long for a body),
// followed by ": " and the value's kind name.
inline constexpr std::string_view unencodable_value_note = "a value too long to protect was left as it is";

// The text with each applied span replaced by the tag of its value, each one
// replaced counted in the report. Spans are taken in span order; one that
// begins inside an applied span, is empty or reaches past the text, has kind
// 0, or is a DATE while dates are left, is not applied. A value that no tag
// can carry is left as it is, not counted, and the report gets
// unencodable_value_note with its kind; the pseudonymizer's other errors pass
// through. When report.written_tags is set, each tag built whose places and
// kind fit a written_tag is listed there with its places in the returned text
// plus report.written_tags_base.
std::string replace_spans_with_tags(const dlib::pseudonymizer& p, std::string_view text,
                                    const std::vector<detected_span>& spans, document_report& report);
// The tags one run of replacements wrote, by kind and value, so that a value
// met again in the run is written from here, without asking the
// pseudonymizer's shared cache again (its lock, its hash, its table): the
// same bytes as the pseudonymizer's append_tag, for one pseudonymizer. Only
// the kinds whose tag is the same at each call are kept
// (dlib::pseudonymizer::tags_are_fixed). The values are views of the run's
// texts, which must outlive the memo: no copy of a value is made. At most
// max_values values and 256 KiB of tags are kept: a text that names more
// values than that names few of them again, and from then on every value is
// asked as without a memo.
class written_tag_memo
{
public:
    explicit written_tag_memo(const dlib::pseudonymizer& p, std::size_t max_values = 4096) noexcept;
    // Appends the tag of kind and value to out. When the pseudonymizer
    // raises, out and the memo are as they were.
    void append_tag(std::string& out, entity_kind kind, std::string_view value);

private:
    struct entry
    {
        std::uint64_t hash;
        const char* value;
        std::size_t value_size;
        std::size_t tag_at;  // in tags_
        std::size_t tag_size;
        entity_kind kind;
    };
    // The slot that holds kind and value, or the empty slot where they go.
    std::size_t slot_of(std::uint64_t hash, entity_kind kind, std::string_view value) const noexcept;
    void grow();

    // The bytes of the tags kept, at most.
    static constexpr std::size_t max_tag_bytes = std::size_t{1} << 18;

    const dlib::pseudonymizer& p_;
    std::size_t max_values_;
    bool full_ = false;  // a value was not kept: the memo is asked no more
    std::vector<std::uint32_t> slots_;  // an entry's index + 1; 0 for an empty slot
    std::vector<entry> entries_;
    std::string tags_;
};

// The same appended to out; the places of the written tags are in out. A
// memo, when given, serves the tags of the values it holds and keeps those
// of the values written.
void append_spans_with_tags(const dlib::pseudonymizer& p, std::string_view text,
                            const std::vector<detected_span>& spans, document_report& report, std::string& out,
                            written_tag_memo* memo = nullptr);

// The same with substitutes; each (substitute, tag) goes to pairs when given.
// A value whose substitute the search could not find again (a word character
// of the text on a side where the substitute has one) gets its tag.
std::string replace_spans(const dlib::pseudonymizer& p, std::string_view text,
                          const std::vector<detected_span>& spans, document_report& report,
                          substitute_pairs* pairs = nullptr);
// The same appended to out. Whether a substitute runs on into the word
// before it is read in what this call appended, as if out were empty.
void append_spans_with_substitutes(const dlib::pseudonymizer& p, std::string_view text,
                                   const std::vector<detected_span>& spans, document_report& report,
                                   std::string& out, substitute_pairs* pairs = nullptr);

// The tags of the text that restore under this key, in text order.
// written, when given, lists the tags the caller wrote into the text (by
// begin), which are then listed without being deciphered, with empty values.
// With most given, the search stops at the tag after the first most ones
// (the list then has most + 1 tags).
std::vector<tag_match> find_tags(const dlib::pseudonymizer& p, std::string_view text,
                                 const std::vector<dlib::written_tag>* written = nullptr,
                                 std::size_t most = static_cast<std::size_t>(-1));

// The number of tags find_tags lists with the same arguments, counted without
// listing them: once past most it stops there, at most + 1.
std::size_t count_tags(const dlib::pseudonymizer& p, std::string_view text,
                       const std::vector<dlib::written_tag>* written, std::size_t most);

// The spans with the tags already written added as spans of their kind (score
// 1); a tag that a detected span overlaps is left out. Sorted by begin.
// Spans of a text with no tag are given back as they are, without a copy.
std::vector<detected_span> merge_existing_tag_spans(const dlib::pseudonymizer& p, std::string_view text,
                                                    std::vector<detected_span> spans);

// The most words one known substitute may span, or else the most
// blank-separated pieces of any number of words, and the most punctuation
// or symbol characters it may begin or end with.
inline constexpr std::size_t substitute_max_words = 12;
inline constexpr std::size_t substitute_max_pieces = 12;
inline constexpr std::size_t substitute_max_edge_characters = 4;

// The resolver of a request's list of substitutes: the tags of each
// substitute, in the order first given. It also knows the first and the last
// word of every substitute, so that find_restorations, handed this resolver,
// asks only about runs that begin and end with such words (the answers are
// the same, the questions fewer).
class substitute_list
{
public:
    // Pairs with an empty substitute or tag are left out. own_tags: every
    // tag was built under the key of the search by this very call (the
    // pairs a protection just wrote), so each restores, to a value of the
    // kind its name tells; the search then takes them as they are, without
    // deciphering them again, and its matches have empty values. Such a
    // list borrows the pairs, which must outlive it and every copy of it;
    // other lists keep a copy.
    explicit substitute_list(const std::vector<morvantel::substitution>& substitutions, bool own_tags = false);
    // The same with own_tags from the pairs a protection just wrote, which
    // it borrows.
    explicit substitute_list(const morvantel::substitution_records& substitutions);

    bool empty() const noexcept;
    // The tags of the substitute; none for a text that is no substitute.
    std::vector<std::string> operator()(std::string_view substitute) const;
    // The same without a copy: nullptr for a text that is no substitute.
    const std::vector<std::string_view>* tags_of(std::string_view substitute) const noexcept;
    bool own_tags() const noexcept;
    // True when some substitute begins, or ends, with this word (a maximal
    // run of word characters).
    bool may_begin_with(std::string_view word) const noexcept;
    bool may_end_with(std::string_view word) const noexcept;
    // The size in bytes of the longest substitute.
    std::size_t longest_substitute() const noexcept;
    // The pairs kept, repeated ones included.
    std::size_t pair_count() const noexcept;

private:
    struct known;
    std::shared_ptr<const known> known_;
};

// The known substitutes of the text, in text order and not overlapping, each
// with the value its tag restores to. A substitute is a run of up to twelve
// words (runs of letters, digits and marks of any script; blanks, punctuation
// and symbols of any script end a word, and Unicode blanks separate pieces
// as ASCII ones do), or of more words
// within up to twelve pieces that blanks separate, that may begin or
// end with a few punctuation or symbol characters ("+33 6 ...", "-33.86", "::1", "... 12)");
// a side of it that is a word character must be a word boundary in the text. The
// longest known run wins. counts gets one restored per match and one rejected
// per answer of the resolver that is no tag of this key.
std::vector<tag_match> find_restorations(const dlib::pseudonymizer& p, std::string_view text,
                                         const morvantel::resolver_function& resolver,
                                         restore_counts* counts = nullptr);

// The same without those that overlap one of tags (sorted by begin), when
// given. The search may stop once it has listed more than most.
std::vector<tag_match> find_restorations_besides(const dlib::pseudonymizer& p, std::string_view text,
                                                 const morvantel::resolver_function& resolver,
                                                 const std::vector<tag_match>* tags, std::size_t most,
                                                 restore_counts* counts = nullptr);

// The number of matches find_restorations_besides lists with the same
// arguments, counted without listing them: once past most it stops there,
// at most + 1.
std::size_t count_restorations_besides(const dlib::pseudonymizer& p, std::string_view text,
                                       const morvantel::resolver_function& resolver,
                                       const std::vector<tag_match>* tags, std::size_t most);

// The text with every known substitute replaced by its value.
std::string restore_text(const dlib::pseudonymizer& p, std::string_view text,
                         const morvantel::resolver_function& resolver, restore_counts* counts = nullptr);

// The spans that touch no known substitute of the job's substitution list.
// Spans that stay as they are are given back without a copy.
std::vector<detected_span> drop_spans_over_known_substitutes(const document_job& job, std::string_view text,
                                                             std::vector<detected_span> spans);

// The text without the ranges of the job's removal finder, in the order
// given; a range that begins inside a removed one, is empty or reaches past
// the text is kept. Each removal counts one picture removed.
std::string remove_excluded_ranges(const document_job& job, std::string_view text, document_report& report);
