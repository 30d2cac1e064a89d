// The rule-based detector of personal values: its options, imposed-term
// index, per-document memory and attached recognizers, and the entry points
// that turn a UTF-8 text into byte spans.
//
// One detector serves one thread at a time. The engine builds one per
// operation, attaches the learned recognizers, resets its memory, lets it
// learn from the whole document and then asks it for the spans of each text.
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/frame/numbered_keys.h"
#include "engine/detect/frame/pii_span.h"
#include "engine/detect/frame/scan_arena.h"
#include "engine/detect/learning/span_lessons.h"
#include "engine/interface/detector_options.h"
#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What the caller knows of a text: the kind the whole text holds (0 when
// open; not 0 also makes a long text be read in one piece) and the kind of
// the field label whose value the text is (0 none).
struct detect_context
{
    std::int32_t kind_hint = 0;
    std::int32_t field_kind = 0;
};

// A detected value in byte offsets of the UTF-8 text.
struct detected_span
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::int32_t kind = 0;
    double score = 0.0;
};

// One candidate of the rule pass, in code-point offsets of the decoded text.
struct rule_span
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::int32_t kind = 0;
    std::int32_t priority = 0;  // the kind's base priority plus the pass's bonus
    double score = 0.0;
    // The caller vouches for the value (a kind hint, a cue word, an imposed
    // PERSON term, a confident model name); learning remembers such values.
    bool vouched = false;
    // Found on a structural anchor (postcode and town, legal form, head noun
    // of a public body): passes the vetoes and rules over model spans inside.
    bool anchored = false;
    bool from_model = false;
    // The kind comes from outside the value's own letters (kind hint, field
    // label, learned or remembered value, imposed term): passes the vetoes.
    bool known_kind = false;
    // An organisation's acronym found in brackets after its name.
    bool acronym = false;
};

// One occurrence of an imposed term, in byte offsets.
struct term_match
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::int32_t kind = 0;
};

namespace dlib
{
    struct text_scans;
    struct kept_scans;
    struct rule_pass_text;

    // Frees scans kept by text_scans::keep_in: the record and its piece.
    struct kept_scans_release
    {
        bool from_arena = true;
        void operator()(const kept_scans* scans) const noexcept;
    };
    using kept_text_scans = std::unique_ptr<const kept_scans, kept_scans_release>;

    // A half-open range of code points (protected ranges, weak hints).
    struct code_point_range
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };

    // A hash set of byte strings that can be asked with a string_view.
    // The hash multiplies 64-bit words into 128 bits and folds the halves:
    // a short word costs two or four loads and three products, a long text
    // one product per 16 bytes (the sets hold words, the scan cache whole
    // texts). The sets are only looked up, never walked in their order, so
    // the hash decides nothing but the speed.
    struct text_hash
    {
        using is_transparent = void;
        static std::uint64_t mix(std::uint64_t a, std::uint64_t b) noexcept
        {
            __extension__ using wide = unsigned __int128;
            const wide product = static_cast<wide>(a) * b;
            return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
        }
        static std::uint64_t load8(const char* p) noexcept
        {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return v;
        }
        static std::uint64_t load4(const char* p) noexcept
        {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        std::size_t operator()(std::string_view text) const noexcept
        {
            constexpr std::uint64_t k0 = 0xA0761D6478BD642FULL;
            constexpr std::uint64_t k1 = 0xE7037ED1A0B428DBULL;
            constexpr std::uint64_t k2 = 0x8EBC6AF09C88C6E3ULL;
            const char* p = text.data();
            const std::size_t n = text.size();
            std::uint64_t seed = k0;
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            if (n <= 16) {
                if (n >= 4) {
                    // The first and last 4 bytes, and the 4 at a quarter
                    // and three quarters (overlapping when short).
                    const std::size_t q = (n >> 3) << 2;
                    a = load4(p) << 32 | load4(p + q);
                    b = load4(p + n - 4) << 32 | load4(p + n - 4 - q);
                } else if (n > 0) {
                    a = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
                        std::uint64_t{static_cast<unsigned char>(p[n >> 1])} << 8 |
                        static_cast<unsigned char>(p[n - 1]);
                }
            } else {
                std::size_t left = n;
                while (left > 16) {
                    seed = mix(load8(p) ^ k1, load8(p + 8) ^ seed);
                    p += 16;
                    left -= 16;
                }
                a = load8(p + left - 16);
                b = load8(p + left - 8);
            }
            return static_cast<std::size_t>(mix(k1 ^ n, mix(a ^ k1, b ^ seed ^ k2)));
        }
    };
    // text_hash for maps keyed by whole texts (the blocks of a document).
    // Its call is not declared noexcept, and for such a hash the standard
    // library keeps each key's hash in its node: neither a rehash nor the
    // walk of a bucket hashes a long text again.
    struct long_text_hash : text_hash
    {
        std::size_t operator()(std::string_view text) const { return text_hash::operator()(text); }
    };
    using text_set = std::unordered_set<std::string, text_hash, std::equal_to<>>;
    template <class T>
    using text_map = std::unordered_map<std::string, T, text_hash, std::equal_to<>>;

    // The answer for a value that depends on the value alone, kept in a
    // table of recent values (each caller keeps its table per thread: a
    // document names the same values again and again). make(value) gives it
    // on the first question; the table starts again once it holds 4096
    // values. The reference is valid until the next call on that table.
    template <class T, class Make>
    const T& recent_answer(text_map<T>& answers, std::string_view value, Make make)
    {
        constexpr std::size_t max_recent_values = 4096;
        auto known = answers.find(value);
        if (known == answers.end()) {
            T answer = make(value);
            if (answers.size() >= max_recent_values)
                answers.clear();
            known = answers.emplace(std::string(value), std::move(answer)).first;
        }
        return known->second;
    }

    // The base priority of a kind: PERSON 50 ... EMAIL 100; 0 for NONE and any
    // code outside 1 to 21.
    std::int32_t pii_kind_priority(std::int32_t kind) noexcept;

    class pii_detector
    {
    public:
        // A learned recognizer: the UTF-8 text in, its spans out.
        using recognizer_function = std::function<std::vector<pii_span>(const std::string&)>;

        // Answers whether a text shaped like a tag ("[[KIND:body#CCC]]") is
        // a tag of this installation, i.e. whether its check characters
        // verify under the engine's key. Only such tags are shielded from
        // detection; without a verifier no tag is.
        using tag_verifier = std::function<bool(std::string_view tag)>;

        struct recognizer
        {
            recognizer_function function;
            double weight = 0.5;    // the lowest score a model span needs
            std::int64_t id = 0;    // unique in the process, from 1
        };

        // Results of the recognizers by "<id>:<32 raw SHA-256 bytes of the text>".
        struct recognizer_cache
        {
            static constexpr std::size_t max_entries = 8191;  // emptied when it holds more
            std::mutex mutex;
            std::unordered_map<std::string, std::vector<pii_span>> entries;
            // The answers' spans as the candidate step settles them before it
            // reads the memory and the rule families' candidates
            // (settle_model_spans), by the same key and the enabled kinds:
            // the same in every pass over the text.
            std::unordered_map<std::string, std::vector<model_span>> settled;
        };

        struct term_sequence
        {
            std::vector<std::string> words;  // folded, or as written when case-sensitive
            std::int32_t kind = 0;
            bool case_sensitive = false;
        };

        struct remembered_value
        {
            std::vector<std::string> words;  // folded
            std::int32_t kind = 0;
        };

        static constexpr std::size_t max_version_dates = 4096;
        static constexpr std::size_t max_learned_domains = 256;
        // A longer span (a run of repeated words the tagger read as one
        // name) is not remembered: each place its first word stands would
        // compare and propose all of it again.
        static constexpr std::size_t max_remembered_words = 12;
        static constexpr std::size_t max_learned_scan_bytes = 64 << 20;  // of text kept with its scans

        explicit pii_detector(const detector_options& options, tag_verifier verify_tag = {});
        pii_detector(const pii_detector&) = delete;
        pii_detector& operator=(const pii_detector&) = delete;

        // The spans of a text, sorted by begin and not overlapping: detected
        // whole below window_min_bytes or with a kind hint, else in windows;
        // the imposed terms are merged in when any is indexed.
        std::vector<detected_span> find_spans(std::string_view text, const detect_context& context) const;
        // The same for a text that the caller has looked up among the kept
        // scans already: learned is its record there, or null when it has
        // none.
        std::vector<detected_span> find_spans(std::string_view text, const detect_context& context,
                                              const kept_scans* learned) const;

        // The spans of the rule passes over the whole text, in byte offsets.
        std::vector<detected_span> detect(std::string_view text, const detect_context& context) const;
        // The same with the text's kept scans, learned, or null for none.
        std::vector<detected_span> detect(std::string_view text, const detect_context& context,
                                          const kept_scans* learned) const;
        // The record of text among the kept scans, or null.
        const kept_scans* learned_record(std::string_view text) const;

        // The main rule pass over one decoded text and its scans: fills out
        // with the accepted spans, sorted by begin, none overlapping another
        // or a protected range.
        // keep, when given, receives the vocabulary candidates of the pass
        // (see text_scans) for a later pass over the same text.
        void run_rules(std::string_view text, const decoded_text& decoded, const detect_context& context,
                       const text_scans& scans, std::vector<rule_span>& out, text_scans* keep = nullptr) const;

        // The learning pass over one text of the document (a window of it
        // when long): runs the rule pass and remembers what it found.
        void learn_document(std::string_view text, const detect_context& context);

        // Forgets what the previous document taught (the memory and the
        // recognizer cache); options, term index and recognizers stay.
        void reset_memory();

        void add_recognizer(recognizer_function function, double weight = 0.5);

        // Appends a candidate when begin < end and the kind is enabled.
        void add_candidate(std::vector<rule_span>& candidates, std::uint64_t begin, std::uint64_t end,
                           std::int32_t kind, double score, std::int32_t bonus, bool vouched) const;

        // Stores a value of the document (folded words, at most
        // max_remembered_words) for later texts.
        void remember_value(const std::vector<std::string>& words, std::int32_t kind);

        // The attached recognizers' candidates and weak hints of a text;
        // the first form reads the rule pass's view of it. With reused
        // scans that kept the recognizers' answers, those serve; with keep,
        // the answers are kept there.
        void run_recognizers(const rule_pass_text& pass, std::vector<rule_span>& candidates,
                             std::vector<code_point_range>& hints, const text_scans* reused = nullptr,
                             text_scans* keep = nullptr) const;
        void run_recognizers(std::string_view text, const decoded_text& decoded, const detect_context& context,
                             std::vector<rule_span>& candidates, std::vector<code_point_range>& hints) const;

        // The imposed terms found in the text, by begin, without overlaps.
        std::vector<term_match> term_tokens(std::string_view text) const;

        // Puts the imposed terms of the text into spans (sorted by begin).
        void merge_imposed_terms(std::string_view text, std::vector<detected_span>& spans) const;

        // How much the per-document memory holds. Its sets and lists only
        // grow between two reset_memory calls, so equal marks mean equal
        // memory: the detection pass over a text learned under the same
        // mark gives the learning pass's spans again without running. A new
        // member of the memory must be counted here.
        struct memory_mark
        {
            std::size_t sizes[9] = {};
            bool operator==(const memory_mark&) const = default;
        };
        memory_mark memory_size_mark() const noexcept;

        // The questions a learning pass over a text asked of the parts of
        // the memory that keep growing over a document, the learned person
        // values, the remembered values and the mail words, as hashed keys:
        // the person values, mail words and first words of remembered values
        // it looked for and did not find, the keys of the tokens from each place where
        // it listed remembered values (one to remembered_key_words tokens,
        // each near enough to the one before for a value to go on over it),
        // and the first-byte and length bits of remembered_first it found
        // unset. The answers of those parts to that pass stay the same until
        // an entry of one of those keys is learned (or a part that was empty
        // fills); a hash that two keys share only makes the pass run again.
        // The questions and the keyed parts of the memory hold 32 bits of
        // each key (short_key): a long document asks millions of questions,
        // kept until its detection pass.
        using short_key_type = numbered_keys::key_type;
        static short_key_type short_key(std::uint64_t key) noexcept
        {
            return static_cast<short_key_type>(key >> 32);
        }
        // Whether keys hold the short key of key. A part of the memory that
        // keeps the key of each of its values beside its set (as many keys
        // as values) holds no value whose key they do not hold: the set
        // need not be asked then.
        static bool holds_short_key(const numbered_keys& keys, std::uint64_t key)
        {
            const short_key_type short_one = short_key(key);
            return keys.learned_since(0, std::span(&short_one, 1));
        }
        struct memory_questions
        {
            scan_vector<short_key_type> keys;  // each once when the pass is over
            bool person_values_empty = false;
            bool remembered_empty = false;
            bool mail_words_empty = false;
            void ask(std::uint64_t key) { keys.push_back(short_key(key)); }
        };
        // Where the rule pass notes its questions; set during learning only.
        memory_questions* questions = nullptr;
        static std::uint64_t person_value_key(std::string_view folded) noexcept;
        // The key of the words of a remembered value: that of its first
        // word, then each next word chained on, up to remembered_key_words
        // words. The places are asked by the tokens that a value could match
        // there, as many: a value learned later changes the answer at a
        // place only when it matches there, i.e. when each of its words is
        // that of the token there, so a key asked by no place is a value
        // found nowhere in the text. A value of more words than that (most
        // have one to four) is keyed by its first ones: a text that holds
        // them runs again, maybe for nothing, and each place asks half the
        // keys that all twelve words would cost.
        static constexpr std::size_t remembered_key_words = 6;
        static std::uint64_t remembered_first_key(std::string_view word) noexcept;
        static std::uint64_t remembered_next_key(std::uint64_t key, std::string_view word) noexcept;
        // remembered_next_key with text_hash{}(word) given.
        static std::uint64_t remembered_next_key_hashed(std::uint64_t key, std::uint64_t word_hash) noexcept;
        static std::uint64_t remembered_bit_key(std::size_t slot, std::uint32_t bit) noexcept;
        static std::uint64_t mail_word_key(std::string_view word) noexcept;
        // True when word is a learned mail word; notes the question while
        // learning. The passes ask the mail words through it alone.
        bool is_mail_word(std::string_view word) const;
        // True when the memory gives every answer of questions that it gave
        // under mark: the other parts of the memory are as they were, and
        // nothing learned since matches a key of questions. keys, when
        // given, indexes keys_indexed() as they are.
        bool answers_as_under(const memory_mark& mark, const memory_questions& questions,
                              const numbered_key_index* keys = nullptr) const;
        // The same for the remembered values alone.
        bool remembered_as_under(const memory_mark& mark, const memory_questions& questions) const;
        // The part of answers_as_under for the keyed parts whose bits are
        // set in which, in the order of keys_indexed.
        static constexpr unsigned all_keyed_parts = 7;
        bool keyed_as_under(const memory_mark& mark, const memory_questions& questions, unsigned which,
                            const numbered_key_index* keys) const;
        // The keyed parts of the memory: the person values', the remembered
        // values' and the mail words' keys.
        std::array<const numbered_keys*, numbered_key_index::max_tables> keys_indexed() const noexcept;

        // For a caller whose learning pass over a document is over, and
        // whose memory stays as it is until the detection pass is: decides
        // now, for each text kept, whether the spans its learning pass found
        // hold under the memory as it is, and gives back the questions that
        // decided it (the largest part of the kept scans). The decisions
        // stand while the memory is as it was then (settled_memory); once
        // it has grown, a text settled is detected again.
        void settle_learned_scans();
        memory_mark settled_memory;
        // While the learning pass goes on: settles now, as not holding, each
        // kept text whose answers the memory has already changed, and gives
        // back its questions. The memory only grows over a document, so an
        // answer changed stays changed, and settle_learned_scans decides
        // the others as before. The learning pass calls it each time the
        // questions kept reach twice what the last call left (and at least
        // question_sweep_bytes), so that those of a long document's early
        // texts go back before its end.
        void settle_failed_scans();
        std::size_t question_sweep_bytes = std::size_t{1} << 20;

        bool is_enabled(std::int32_t kind) const noexcept
        {
            return kind >= 0 && kind < 32 && ((enabled_kinds >> kind) & 1U) != 0;
        }

        bool verifies_tag(std::string_view tag) const { return verify_tag_ && verify_tag_(tag); }

        // Members, with their owners. The passes read them; the learning
        // steps write the per-document memory.
        detector_options options;
        std::uint32_t enabled_kinds = 0;

        // The imposed-term index, built once at construction.
        std::vector<term_sequence> term_sequences;
        text_map<std::vector<std::uint64_t>> term_index;  // folded last word -> positions
        std::uint64_t longest_term = 0;

        // The same terms as a trie of their words read from the last one
        // back, over numbered words: a text's words are numbered once each
        // and the terms that end at a word are found by one step per word
        // back, however many terms nest. Folded words and words as written
        // (for case-sensitive terms) are numbered apart; node 0 is the root
        // of each trie.
        struct term_trie
        {
            // One bit per first byte, last byte and length of a word, set
            // for each numbered word, so that most words of a text are known
            // to be none of them without folding or hashing. Empty while no
            // word is numbered.
            std::vector<std::uint64_t> shapes;
            static constexpr std::size_t shape_bits = 1 << 16;
            static std::size_t shape_of(unsigned char first, unsigned char last, std::size_t length) noexcept
            {
                const std::uint64_t key = first | std::uint64_t{last} << 8 | std::uint64_t{length} << 16;
                return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 48);
            }
            bool may_hold(unsigned char first, unsigned char last, std::size_t length) const noexcept
            {
                const std::size_t bit = shape_of(first, last, length);
                return !shapes.empty() && (shapes[bit / 64] >> (bit % 64) & 1U) != 0;
            }
            bool may_hold(std::string_view word) const noexcept
            {
                return !word.empty() && may_hold(static_cast<unsigned char>(word.front()),
                                                 static_cast<unsigned char>(word.back()), word.size());
            }
            text_map<std::uint32_t> word_numbers;
            // The number of the fold of words written with bytes beyond
            // ASCII (0xFFFFFFFF for none), by the word as written: a
            // document repeats its words, and one look-up costs less than
            // folding the word again. The term tokenizer fills it (one
            // detector serves one thread at a time) and empties it when it
            // holds max_written_numbers words; the terms never change, so
            // neither do its answers.
            mutable text_map<std::uint32_t> written_numbers;
            static constexpr std::size_t max_written_numbers = 1 << 14;
            std::unordered_map<std::uint64_t, std::uint32_t> edges;  // node << 32 | word -> node
            // The edges from the root, by word: the node, or 0 (the root
            // is no node's child) when the word ends no term.
            std::vector<std::uint32_t> root_edges;
            std::vector<std::vector<std::uint64_t>> ending;          // node -> positions of the terms ending there
            // Built by index_terms for the term search when the two tries
            // number few words (see term_starts): the words chained by their
            // first byte, compared in place of the map's hash, each with its
            // first eight bytes packed (zero past its end); and the edges as
            // a table by node and word (0 for none) when it is small.
            struct chained_word
            {
                std::string key;
                std::uint64_t packed = 0;
                std::uint32_t number = 0;
                std::int32_t next = -1;
            };
            std::vector<std::int32_t> chain_heads;  // 256 entries, by first byte; empty unless built
            std::vector<chained_word> chained_words;
            std::vector<std::uint32_t> edge_table;  // node * word_numbers.size() + word -> node
            // For each node, the first of the terms ending there (the
            // front of ending, npos for none) and its kind; built by
            // index_terms for every trie.
            std::vector<std::uint64_t> first_ending;
            std::vector<std::int32_t> first_ending_kind;
            // By word number, 1 for a word that some term has before another
            // (one that a match may go on from); built by index_terms.
            std::vector<unsigned char> goes_on;
        };
        term_trie folded_terms;
        term_trie exact_terms;
        // Bit min(length, 31) of term_starts[b] is set for each numbered
        // word of either trie that a word beginning with the ASCII byte b
        // and of that length in bytes may be (see the term search); set,
        // with the tries' chains, when term_starts_built.
        std::uint32_t term_starts[128] = {};
        // Whether a word whose first byte is b may begin a term: set for the
        // first byte of each term's first word (folded, and then for an
        // ASCII small letter its capital too, or as written); set by
        // index_term_search.
        bool term_first_bytes[256] = {};
        // For each ASCII byte b of term_first_bytes, bit c of
        // term_second_bytes[b] for each ASCII byte c that may follow b in
        // the first word of a term (every byte that is no ASCII letter or
        // digit when that word is b alone), none for other bytes b; set by
        // index_term_search.
        std::uint64_t term_second_bytes[128][2] = {};
        // Bit term_third_byte_bit(b, c, d) for the first three bytes of the
        // first word of each term whose first two are ASCII letters or
        // digits, each made small, d 0 for a word of two bytes (or none for
        // a third byte beyond ASCII); set by index_term_search.
        std::uint64_t term_third_bytes[64] = {};
        static constexpr unsigned term_third_byte_bit(unsigned b, unsigned c, unsigned d) noexcept
        {
            return ((b | c << 7 | d << 14) * 0x9E3779B1U) >> 20;
        }
        bool term_starts_built = false;

        // Per-document memory, emptied by reset_memory.
        text_set learned_person_values;
        // For the keys of memory_questions: the keys of the person values,
        // and of the remembered values (two each), in the order learned.
        // add_person_value and remember_value keep them; their sizes say how
        // many values they cover.
        numbered_keys person_value_keys{1};
        numbered_keys remembered_value_keys{2};
        void add_person_value(std::string_view folded);
        text_set learned_name_words;
        text_set learned_mail_words;
        // The same for the mail words, kept by add_mail_word.
        numbered_keys mail_word_keys{1};
        void add_mail_word(std::string_view word);
        std::vector<remembered_value> remembered_values;
        text_set remembered_keys;
        text_map<std::vector<std::uint64_t>> remembered_index;  // first word -> positions
        // The remembered values as a trie of their words (node 0 is the
        // root): a text's tokens after a first word are compared once,
        // however many values begin with the same words.
        struct remembered_node
        {
            text_map<std::uint32_t> next;        // word -> node
            std::vector<std::uint64_t> ending;   // positions of the values ending here
        };
        std::vector<remembered_node> remembered_trie;
        // Bit min(length, 31) of remembered_first[first byte] is set for each
        // first word of remembered_index (bit 0 of entry 0 for an empty
        // word), so that most words of a text are known to start no
        // remembered value without hashing.
        std::uint32_t remembered_first[256] = {};
        static std::size_t first_slot(std::string_view word) noexcept
        {
            return word.empty() ? 0 : static_cast<unsigned char>(word.front());
        }
        static std::uint32_t length_bit(std::string_view word) noexcept
        {
            return 1U << (word.size() < 31 ? word.size() : 31);
        }
        bool may_start_remembered(std::string_view word) const noexcept
        {
            return (remembered_first[first_slot(word)] & length_bit(word)) != 0;
        }
        text_set learned_organisations;  // as written
        text_set version_dates;          // exact bytes, at most max_version_dates
        text_set learned_domains;        // at most max_learned_domains
        // The values learn_span_values has learned, and how.
        span_lessons learned_lessons;
        // The scans of the texts learned from, by text, for the detection
        // pass over the same texts; at most max_learned_scan_bytes of text.
        // Each also keeps the spans the learning pass found and the memory
        // mark they were found under. A key views the caller's text when
        // learned_texts_outlive is set, else the copy its scans keep.
        std::unordered_map<std::string_view, kept_text_scans, long_text_hash, std::equal_to<>> learned_scans;
        std::size_t learned_scan_bytes = 0;
        // Where the kept scans are stored, their questions apart, so that
        // the blocks of these go back whole once they are settled.
        scan_arena learned_scan_storage;
        scan_arena learned_question_storage;
        // The bytes of the questions kept by texts not settled, and what
        // the last settle_failed_scans left of them.
        std::size_t learned_question_bytes = 0;
        std::size_t question_bytes_swept = 0;
        // Set by a caller whose learned texts stay alive, unchanged, as long
        // as this detector: the kept scans then need no copy of them.
        bool learned_texts_outlive = false;

        std::vector<recognizer> recognizers;
        std::shared_ptr<recognizer_cache> cache;

    private:
        void index_terms();

        tag_verifier verify_tag_;
    };

    // The fold of every significant word of a name value (no particle, civil
    // title or common word, no digit or '_', at least two code points).
    void significant_name_words(std::string_view value, text_set& words);

    // The accepted spans of a rule pass in byte offsets of the text.
    std::vector<detected_span> byte_spans(const decoded_text& decoded, const std::vector<rule_span>& accepted);
}
