// The service's own crypto primitives in the form the platform's data
// protection takes them: HKDF-SHA256, HMAC-SHA256 and AES-256-CTR.
#pragma once

#include "platform/data_protection.h"

namespace morvantel
{
    const platform::sealing_primitives& own_sealing_primitives();
}
