/*
 * Finds the spans of personal data in a text, using imposed terms and values learned from earlier
 * texts. Construction turns the options into a mask of kinds and into word tries; the add and
 * remember functions then fill the memory, most of it with a table of keys beside it. Detection
 * returns the spans kept for a text when the memory learned since cannot change them, and
 * otherwise runs the rules again. Memory states are compared by the sizes of its collections,
 * which holds only while these do nothing but grow between two calls of reset_memory.
 */
#include "engine/detect/frame/pii_detector.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/frame/detection_windows.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/term_tokenizer.h"
#include "engine/detect/frame/thread_scratch.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_checks.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

namespace dlib
{
    namespace
    {
        // Identifiers of attached recognizers, unique across every detector
        // of the process.
        std::atomic<std::int64_t> next_recognizer_id{1};
    }

    // The numeric value of a kind is its position in the table, so a new or moved kind needs its
    // entry moved too, and the bound 22 changed with the table. Kind 5 gives 100; a kind outside
    // the table gives 0, as kind 0 does.
    std::int32_t pii_kind_priority(std::int32_t kind) noexcept
    {
        static constexpr std::int32_t priorities[22] = {0,  50, 55, 60, 62, 100, 80, 92, 92, 92, 88,
                                                        70, 85, 86, 85, 95, 75,  78, 84, 58, 72, 72};
        return kind >= 0 && kind < 22 ? priorities[kind] : 0;
    }

    pii_detector::pii_detector(const detector_options& detector_options_value, tag_verifier verify_tag)
        : options(detector_options_value), cache(std::make_shared<recognizer_cache>()),
          verify_tag_(std::move(verify_tag))
    {
        // Kinds from 32 on or below 0 are passed over, because a shift by them is undefined on a
        // 32-bit mask. Kinds 1 and 5 give the mask 0x22.
        for (const entity_kind kind : options.enabled_kinds)
            if (kind >= 0 && kind < 32)
                enabled_kinds |= 1U << kind;
        // Comes after the mask, as terms of a kind not enabled are left out of the index.
        index_terms();
    }

    // Enters each usable term into one of two tries, by whether its case matters. A term's number
    // is its place in term_sequences, so term_index and the trie both take the size of that list
    // before the term is appended at the end of the loop.
    void pii_detector::index_terms()
    {
        for (const imposed_term& term : options.terms) {
            if (term.kind == KIND_NONE || !is_enabled(term.kind))
                continue;
            term_words split = tokenize_term_words(term.term, term.case_sensitive);
            if (split.words.empty())
                continue;
            term_index[split.key].push_back(term_sequences.size());
            if (split.words.size() > longest_term)
                longest_term = split.words.size();
            term_trie& trie = term.case_sensitive ? exact_terms : folded_terms;
            // ending has one entry for each node, so its size is also the number of the next node.
            // This first entry is the root, node 0.
            if (trie.ending.empty())
                trie.ending.emplace_back();
            std::uint32_t node = 0;
            // Words go in from last to first: "Acme Holding Ltd" is the path Ltd, Holding, Acme. A
            // search must start at the last word of a term and walk back.
            for (std::size_t k = split.words.size(); k-- > 0;) {
                const std::string& text = split.words[k];
                // Words are numbered from 0 as they first appear; the size is read before the
                // insertion, so a new word gets the next free number.
                const auto word = trie.word_numbers
                                      .try_emplace(text, static_cast<std::uint32_t>(trie.word_numbers.size()))
                                      .first->second;
                if (!text.empty()) {
                    if (trie.shapes.empty())
                        trie.shapes.assign(term_trie::shape_bits / 64, 0);
                    // The bit stands for first byte, last byte and length, so "note" and "nice"
                    // share one. A clear bit rules a word out without a lookup, while a set bit
                    // still needs one.
                    const std::size_t bit = term_trie::shape_of(static_cast<unsigned char>(text.front()),
                                                                static_cast<unsigned char>(text.back()), text.size());
                    trie.shapes[bit / 64] |= std::uint64_t{1} << (bit % 64);
                }
                // The key holds the node in its upper 32 bits and the word number in its lower
                // ones: node 2 and word 5 make 0x200000005. A new edge leads to node
                // ending.size(), so the entry for that node must be appended before another edge
                // is made.
                const auto edge = trie.edges.try_emplace(std::uint64_t{node} << 32 | word,
                                                         static_cast<std::uint32_t>(trie.ending.size()));
                if (edge.second)
                    trie.ending.emplace_back();
                // Edges out of the root are also kept in an array by word number, which spares the
                // hash lookup for the first word. There 0 means no edge, which is possible because
                // the root is nobody's child.
                if (node == 0) {
                    if (trie.root_edges.size() <= word)
                        trie.root_edges.resize(word + 1, 0);
                    trie.root_edges[word] = edge.first->second;
                }
                node = edge.first->second;
            }
            // A node can end several terms, for instance the same words imposed under two kinds,
            // so the numbers are gathered in a list.
            trie.ending[node].push_back(term_sequences.size());
            // The words are moved out here, so nothing may read split after this line.
            term_sequences.push_back(term_sequence{std::move(split.words), term.kind, term.case_sensitive});
        }
        index_term_search(*this);
    }

    void pii_detector::add_recognizer(recognizer_function function, double weight)
    {
        // Relaxed order is enough: the counter has to give distinct numbers and orders no other
        // memory.
        const std::int64_t id = next_recognizer_id.fetch_add(1, std::memory_order_relaxed);
        recognizers.push_back(recognizer{std::move(function), weight, id});
    }

    void pii_detector::reset_memory()
    {
        // Each collection is emptied together with its key table. If one of the two were left
        // filled, their counts would differ, no further keys would be added, and keyed_as_under
        // would refuse every record once the collection had grown.
        learned_person_values.clear();
        person_value_keys.clear();
        remembered_value_keys.clear();
        learned_name_words.clear();
        learned_mail_words.clear();
        mail_word_keys.clear();
        remembered_values.clear();
        remembered_keys.clear();
        remembered_index.clear();
        remembered_trie.clear();
        std::fill(std::begin(remembered_first), std::end(remembered_first), 0U);
        learned_organisations.clear();
        version_dates.clear();
        learned_domains.clear();
        learned_lessons.clear();
        learned_scans.clear();
        learned_scan_bytes = 0;
        learned_scan_storage.drop_current();
        learned_question_storage.drop_current();
        learned_question_bytes = 0;
        question_bytes_swept = 0;
        // The cache is held through a shared pointer and has its own mutex. Both of its maps are
        // emptied under one lock, so that no holder of the lock sees one without the other.
        std::lock_guard<std::mutex> lock(cache->mutex);
        cache->entries.clear();
        cache->settled.clear();
    }

    void pii_detector::add_candidate(std::vector<rule_span>& candidates, std::uint64_t begin, std::uint64_t end,
                                     std::int32_t kind, double score, std::int32_t bonus, bool vouched) const
    {
        // Empty or reversed ranges and kinds not enabled are dropped silently, so a rule can offer
        // a candidate without testing for them.
        if (begin >= end || !is_enabled(kind))
            return;
        rule_span span;
        span.begin = begin;
        span.end = end;
        span.kind = kind;
        // The bonus shifts a candidate within the scale of kinds: kind 5 with a bonus of 3 gets
        // 103.
        span.priority = pii_kind_priority(kind) + bonus;
        span.score = score;
        span.vouched = vouched;
        candidates.push_back(span);
    }

    // Stores a value of one or more words for later texts, unless it is too ordinary to search
    // for. All the tests come before the first insertion, so a refused value leaves no trace and
    // is tested again the next time.
    void pii_detector::remember_value(const std::vector<std::string>& words, std::int32_t kind)
    {
        if (words.empty() || words.size() > max_remembered_words)
            return;
        // The key is built in storage kept on the thread: a document learns
        // the same values again and again, and one remembered before passed
        // the tests below already.
        thread_local std::string key;
        // The kind is part of the key, so the same words can be remembered once under each kind.
        // The blank after each word keeps "ab c" apart from "a bc".
        key.assign(entity_kind_name(kind));
        key += ':';
        for (const std::string& word : words) {
            key += word;
            key += ' ';
        }
        if (remembered_keys.contains(key))
            return;
        if (words.size() == 1) {
            const std::string& word = words.front();
            // The length is in bytes: "zoé" has 4 in UTF-8 and passes this test, "zoe" has 3 and
            // does not.
            if (word.size() < 4 || common_words().contains(word) || is_all_digits(word))
                return;
        }
        const bool full = kind != KIND_LOCATION;
        // One word that is not common is enough to keep the value; it is refused only when every
        // word is common.
        bool all_common = true;
        for (const std::string& word : words)
            if (!is_common_word(word, full)) {
                all_common = false;
                break;
            }
        if (all_common)
            return;
        // Nothing returns early from here on. The indexes below store remembered_values.size() as
        // the number of the value, so the value itself must be appended last.
        remembered_keys.insert(key);
        remembered_first[first_slot(words.front())] |= length_bit(words.front());
        remembered_index[words.front()].push_back(remembered_values.size());
        if (remembered_trie.empty())
            remembered_trie.emplace_back();
        // This trie runs from first word to last, the opposite of the tries for imposed terms.
        std::uint32_t node = 0;
        for (const std::string& word : words) {
            const auto child =
                remembered_trie[node].next.try_emplace(word, static_cast<std::uint32_t>(remembered_trie.size()));
            // Read before emplace_back, which may move the nodes to new storage and with them the
            // map that child points into.
            node = child.first->second;
            if (child.second)
                remembered_trie.emplace_back();
        }
        remembered_trie[node].ending.push_back(remembered_values.size());
        // Key number i must belong to value i, so keys are added only while the two counts agree.
        // Once they differ they stay apart until reset_memory, and keyed_as_under then refuses to
        // vouch for any growth of this part.
        if (remembered_value_keys.size() == remembered_values.size()) {
            // A value is found only where its first words are.
            std::uint64_t listed = remembered_first_key(words.front());
            for (std::size_t w = 1; w < words.size() && w < remembered_key_words; ++w)
                listed = remembered_next_key(listed, words[w]);
            // Two keys for each value, so the table must be built for two: one for the chain of
            // its first words, one for the bit set in remembered_first. A pass may have depended
            // on either, and a new value can change both answers.
            const short_key_type keys[2] = {
                short_key(listed),
                short_key(remembered_bit_key(first_slot(words.front()), length_bit(words.front())))};
            remembered_value_keys.add(keys);
        }
        remembered_values.push_back(remembered_value{words, kind});
    }

    namespace
    {
        // Folds one part into a running hash. The order of the parts counts, so a chain over "anna
        // berg" differs from one over "berg anna". Overflow wraps, as the type is unsigned.
        std::uint64_t mixed(std::uint64_t h, std::uint64_t part) noexcept
        {
            h ^= part + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
            h ^= h >> 33;
            h *= 0xFF51AFD7ED558CCDULL;
            h ^= h >> 33;
            return h;
        }
    }

    // The starting numbers 1 to 4 in these functions keep the sorts of question apart, since a
    // pass asks them all into one list. Should two keys still be equal, a record is refused
    // without need and the rules run again; no outdated answer is accepted.
    std::uint64_t pii_detector::person_value_key(std::string_view folded) noexcept
    {
        return mixed(1, text_hash{}(folded));
    }

    std::uint64_t pii_detector::remembered_first_key(std::string_view word) noexcept
    {
        return mixed(2, text_hash{}(word));
    }

    std::uint64_t pii_detector::remembered_next_key(std::uint64_t key, std::string_view word) noexcept
    {
        return remembered_next_key_hashed(key, text_hash{}(word));
    }

    // For callers that have the hash of the word already. It must be the one text_hash gives, or
    // the key will not match the one remember_value stored.
    std::uint64_t pii_detector::remembered_next_key_hashed(std::uint64_t key, std::uint64_t word_hash) noexcept
    {
        return mixed(key, word_hash);
    }

    std::uint64_t pii_detector::remembered_bit_key(std::size_t slot, std::uint32_t bit) noexcept
    {
        // Slot and bit share one number without overlap: slot 3 and bit 8 make 0x300000008.
        return mixed(3, static_cast<std::uint64_t>(slot) << 32 | bit);
    }

    std::uint64_t pii_detector::mail_word_key(std::string_view word) noexcept
    {
        return mixed(4, text_hash{}(word));
    }

    void pii_detector::add_mail_word(std::string_view word)
    {
        // A document gives the same addresses again and again: a word
        // learned before would change nothing, and is not copied again.
        if (learned_mail_words.contains(word))
            return;
        // The count is compared after the insertion: with 4 words and 4 keys, a fifth word gives 4
        // + 1 == 5 and its key gets number 4. Had an earlier word come in without a key, the sums
        // would not meet and no key would be added under a wrong number.
        if (learned_mail_words.emplace(word).second && mail_word_keys.size() + 1 == learned_mail_words.size()) {
            const short_key_type key = short_key(mail_word_key(word));
            mail_word_keys.add(&key);
        }
    }

    bool pii_detector::is_mail_word(std::string_view word) const
    {
        // With nothing learned, one flag stands for all the words asked. keyed_as_under then takes
        // any growth of this part as a possible change.
        if (learned_mail_words.empty()) {
            if (questions != nullptr)
                questions->mail_words_empty = true;
            return false;
        }
        // A yes is not recorded as a question, because words leave the set only in reset_memory
        // and the answer cannot turn into a no before then.
        if (learned_mail_words.contains(word))
            return true;
        // Only a no can be overturned by a word learned later, so its key is noted for comparison
        // with the keys of new words.
        if (questions != nullptr)
            questions->ask(mail_word_key(word));
        return false;
    }

    void pii_detector::add_person_value(std::string_view folded)
    {
        // A document names the same people again and again: a value learned
        // before would change nothing, and is not copied again.
        if (learned_person_values.contains(folded))
            return;
        const short_key_type key = short_key(person_value_key(folded));
        // The counts are matched as in add_mail_word, so the number of a key remains the number of
        // its value.
        if (learned_person_values.emplace(folded).second && person_value_keys.size() + 1 == learned_person_values.size())
            person_value_keys.add(&key);
    }

    // Tells whether a pass that ran at mark with the questions asked would get the same answers
    // from the memory of now. The four parts compared here have no key tables, so any growth of
    // them counts as a change. Parts 4 and 5 need no test: remember_value extends them only
    // together with part 3, which is among the keyed ones.
    bool pii_detector::answers_as_under(const memory_mark& mark, const memory_questions& asked,
                                        const numbered_key_index* keys) const
    {
        const memory_mark now = memory_size_mark();
        // Name words, organisations, version dates and domains.
        for (const std::size_t part : {1, 6, 7, 8})
            if (now.sizes[part] != mark.sizes[part])
                return false;
        return keyed_as_under(mark, asked, all_keyed_parts, keys);
    }

    // Bit t of which selects table t in the order of keys_indexed, not part t of the mark. When
    // keys is given, it must have been indexed from these tables after their last addition, since
    // it knows nothing of later values.
    bool pii_detector::keyed_as_under(const memory_mark& mark, const memory_questions& asked, unsigned which,
                                      const numbered_key_index* keys) const
    {
        const memory_mark now = memory_size_mark();
        // The keyed parts grown since mark, as the tables of keys_indexed:
        // a value learned since in one of them must match no key asked. A
        // part changes an answer only where it was asked (the passes read
        // the mail words through is_mail_word or its keys, with the same
        // questions), and a value put in without its key (add_person_value,
        // add_mail_word) carries none, which leaves the counts apart.
        const std::array<const numbered_keys*, numbered_key_index::max_tables> tables = keys_indexed();
        struct keyed_part
        {
            std::size_t part;  // in the mark
            bool asked_empty;
        };
        // Listed in the order of keys_indexed: person values are part 0 of the mark, remembered
        // values part 3, mail words part 2. A change of order in either place has to be made in
        // both.
        const keyed_part parts[numbered_key_index::max_tables] = {
            {0, asked.person_values_empty}, {3, asked.remembered_empty}, {2, asked.mail_words_empty}};
        std::array<std::size_t, numbered_key_index::max_tables> since{};
        unsigned grown = 0;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const std::size_t part = parts[t].part;
            if ((which >> t & 1U) == 0 || now.sizes[part] == mark.sizes[part])
                continue;
            // Questions put to an empty part left a flag and no keys, so there is nothing to
            // compare new values with. A table whose count differs from its part lacks the key of
            // some value. Both cases refuse.
            if (parts[t].asked_empty || tables[t]->size() != now.sizes[part])
                return false;
            // From here on only grown parts matter. If a part went from 10 values to 12, since is
            // 10 and the keys of values 10 and 11 are compared with those asked.
            grown |= 1U << t;
            since[t] = mark.sizes[part];
        }
        if (keys != nullptr)
            return !keys->learned_since(grown, since, asked.keys);
        for (std::size_t t = 0; t < tables.size(); ++t)
            if ((grown >> t & 1U) != 0 && tables[t]->learned_since(since[t], asked.keys))
                return false;
        return true;
    }

    bool pii_detector::remembered_as_under(const memory_mark& mark, const memory_questions& asked) const
    {
        // Bit 1 selects the table of remembered values; growth of the other parts is not looked
        // at.
        return keyed_as_under(mark, asked, 1U << 1, nullptr);
    }

    std::array<const numbered_keys*, numbered_key_index::max_tables> pii_detector::keys_indexed() const noexcept
    {
        return {&person_value_keys, &remembered_value_keys, &mail_word_keys};
    }

    pii_detector::memory_mark pii_detector::memory_size_mark() const noexcept
    {
        // answers_as_under and keyed_as_under address these sizes by position, 0 to 8, so an entry
        // must not be moved without changing the numbers there.
        return memory_mark{{learned_person_values.size(), learned_name_words.size(), learned_mail_words.size(),
                            remembered_values.size(), remembered_keys.size(), remembered_index.size(),
                            learned_organisations.size(), version_dates.size(), learned_domains.size()}};
    }

    namespace
    {
        // The decoded text of a detection pass, lent by a scratch_lease: the
        // windows of a long text are decoded one after the other into the
        // same room, which is kept while it holds no more than a window.
        struct detection_scratch
        {
            decoded_text decoded;
            bool busy = false;

            void trim() noexcept
            {
                // A text has no more code points than bytes, so room for window_max_bytes of them
                // is enough for any window. Assigning a fresh object gives the storage back, where
                // clearing the vector would keep it.
                if (decoded.code_points.capacity() > window_max_bytes)
                    decoded = decoded_text();
            }
        };
    }

    std::vector<detected_span> byte_spans(const decoded_text& decoded, const std::vector<rule_span>& accepted)
    {
        std::vector<detected_span> spans;
        spans.reserve(accepted.size());
        // Turns code-point ranges into byte ranges in the same order. In "é5" the digit is code
        // point 1 to 2 and becomes bytes 2 to 3. An end may lie at the end of the text, so offsets
        // needs an entry after the last code point.
        for (const rule_span& span : accepted)
            spans.push_back(detected_span{decoded.offsets.at(span.begin), decoded.offsets.at(span.end), span.kind,
                                          span.score});
        return spans;
    }

    const kept_scans* pii_detector::learned_record(std::string_view text) const
    {
        const auto learned = learned_scans.find(text);
        // The record still belongs to learned_scans, so the pointer must not be used after
        // reset_memory. Null means that the text has no record.
        return learned == learned_scans.end() ? nullptr : learned->second.get();
    }

    std::vector<detected_span> pii_detector::detect(std::string_view text, const detect_context& context) const
    {
        return detect(text, context, learned_record(text));
    }

    // Takes the cheapest way that still holds: the spans kept in the record, else its scans with
    // the rules run again, else everything from the start. A record passed in must be that of this
    // very text, which is not checked here.
    std::vector<detected_span> pii_detector::detect(std::string_view text, const detect_context& context,
                                                    const kept_scans* learned) const
    {
        if (learned != nullptr) {
            const kept_scans& kept = *learned;
            // Kept spans hold only under the same hint and field kind. A settled record is judged
            // by the mark common to all settled ones, any other by its own mark; if that mark has
            // moved on, the questions it asked decide.
            if (kept.learned && kept.context.kind_hint == context.kind_hint &&
                kept.context.field_kind == context.field_kind &&
                (kept.settled ? kept.spans_hold && memory_size_mark() == settled_memory
                              : kept.memory == memory_size_mark() || answers_as_under(kept.memory, kept.questions))) {
                const scan_vector<kept_span> kept_spans = kept.spans_view();
                std::vector<detected_span> spans;
                spans.reserve(kept_spans.size());
                for (const kept_span& span : kept_spans)
                    spans.push_back(span.span());
                return spans;
            }
        }
        detection_scratch own_scratch;
        const scratch_lease<detection_scratch> use(own_scratch);
        decoded_text& decoded = use.scratch.decoded;
        // Decoding is needed even with kept scans, because the rules and byte_spans both read the
        // decoded text.
        decoded.assign(text, true);
        // The scans of a record are used even when its spans no longer hold; only the rules are
        // run again.
        const text_scans scans = learned == nullptr ? scan_text(*this, text, decoded) : learned->view();
        std::vector<rule_span> accepted;
        run_rules(text, decoded, context, scans, accepted);
        return byte_spans(decoded, accepted);
    }

    std::vector<detected_span> pii_detector::find_spans(std::string_view text, const detect_context& context) const
    {
        // A text read in windows is never looked up whole.
        const bool whole = text.size() < window_min_bytes || context.kind_hint != 0;
        return find_spans(text, context, whole ? learned_record(text) : nullptr);
    }

    std::vector<detected_span> pii_detector::find_spans(std::string_view text, const detect_context& context,
                                                        const kept_scans* learned) const
    {
        std::vector<detected_span> spans;
        // The same test as in the overload above, so a text bound for windows gets there without a
        // record. A kind hint keeps even a long text in one piece.
        if (text.size() < window_min_bytes || context.kind_hint != 0)
            spans = detect(text, context, learned);
        else
            detect_in_windows(text, *this, context, spans);
        // Imposed terms come in after either way of detection, reused spans included. detect does
        // not take this step, so its callers have to do it themselves if they want the terms.
        if (!term_sequences.empty())
            merge_imposed_terms(text, spans);
        return spans;
    }
}
