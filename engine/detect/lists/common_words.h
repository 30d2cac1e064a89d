// The common words: words that are never a name, in folded form, and the
// vocabulary of procurement files that the common-word set also holds.
#pragma once

#include "engine/detect/lists/word_set.h"

namespace dlib
{
    // Built once per process on first use from the common-word literals and
    // procurement_terms; read-only afterwards.
    const word_set& common_words();

    // Procurement, tender and project-plan words of several languages.
    const word_set& procurement_terms();

    // The common-word set built afresh (common_words holds its one copy).
    word_set build_common_words();

    // Builds the word sets of the detector's frame now, so that the first
    // detection of the process does not pay for them.
    void warm_detector_word_sets();

    // True once warm_detector_word_sets has built them in this process.
    bool detector_word_sets_warm() noexcept;
}
