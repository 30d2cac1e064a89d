// The check of the tags that shield their text from detection: a text
// shaped like a tag counts only when it restores under the engine's key.
#pragma once

#include "engine/detect/frame/pii_detector.h"

namespace dlib
{
    class pseudonymizer;

    // A verifier that asks the pseudonymizer, which must outlive it.
    pii_detector::tag_verifier tag_verifier_of(const pseudonymizer& p);
}
