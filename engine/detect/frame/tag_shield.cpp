/*
 * Wraps restore_tag as a yes-or-no tag check, discarding the restored kind and value.
 */
#include "engine/detect/frame/tag_shield.h"

#include "engine/pseudonymize/pseudonymizer.h"

namespace dlib
{
    pii_detector::tag_verifier tag_verifier_of(const pseudonymizer& p)
    {
        // Copying the verifier copies this pointer, not the pseudonymizer.
        const pseudonymizer* owner = &p;
        return [owner](std::string_view tag) {
            std::int32_t kind = 0;
            std::string value;
            return owner->restore_tag(tag, kind, value);
        };
    }
}
