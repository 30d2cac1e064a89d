/*
 * Builds the set of common words from generated literals, short local ones and the procurement
 * terms, and lets a process build the sets ahead of the first detection. Each accessor builds its
 * set on its first call and hands out the same set afterwards. The build reads procurement_terms,
 * so that accessor must not ask for common_words in turn, or it would re-enter a static still
 * being made.
 */
#include "engine/detect/lists/common_words.h"

#include "engine/detect/lists/generated_word_lists.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/frame/word_tokens.h"

#include <atomic>

namespace dlib
{
    namespace
    {
        // Operative verbs of judgments.
        const char* const common_judgment_verbs =
            "condena condeno condenamos estima estimo estimamos desestima desestimo desestimamos absuelve "
            "absuelvo acuerda acuerdo ordena ordeno fallo fallamos dispongo resuelvo resuelve condanna "
            "condanniamo accoglie rigetta rigettiamo respinge respingiamo ordina assolve deboute rejette "
            "verurteilt";
        const char* const common_central = "central centrale centraux centrales";
        const char* const common_percent = "prozent prozentpunkt prozentpunkte";
        const char* const common_programming =
            "true false none null nullptr undefined args kwargs def lambda constexpr typename namespace typedef";

    }

    const word_set& procurement_terms()
    {
        static const word_set set = make_word_set(generated_word_lists::procurement);
        return set;
    }

    word_set build_common_words()
    {
        namespace generated = generated_word_lists;
        word_set result;
        insert_words(result, {generated::common_french_english, generated::common_english_frequent,
                              generated::common_english_rarer, generated::common_english_french,
                              generated::common_french_forms, generated::common_french_more, generated::common_office,
                              generated::common_administrative, common_judgment_verbs, common_central,
                              generated::common_software, common_percent, common_programming});
        // Word count and total bytes are summed first, so that reserve is told both before the
        // inserts begin.
        std::size_t bytes = 0;
        for (const std::string_view word : procurement_terms())
            bytes += word.size();
        result.reserve(procurement_terms().size(), bytes);
        for (const std::string_view word : procurement_terms())
            result.insert(word);
        return result;
    }

    const word_set& common_words()
    {
        static const word_set set = build_common_words();
        return set;
    }

    namespace
    {
        std::atomic<bool> word_sets_warm{false};
    }

    void warm_detector_word_sets()
    {
        (void)common_words();
        (void)procurement_terms();
        (void)name_particles();
        (void)tag_kind_names();
        // Stored last: a thread that reads true through the acquire load in
        // detector_word_sets_warm also sees the sets built above. If a build throws, the flag
        // stays false.
        word_sets_warm.store(true, std::memory_order_release);
    }

    bool detector_word_sets_warm() noexcept { return word_sets_warm.load(std::memory_order_acquire); }
}
