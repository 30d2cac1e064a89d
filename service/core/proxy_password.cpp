#include "service/core/proxy_password.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "platform/data_protection.h"
#include "service/records/digests.h"
#include "service/records/sealing_primitives.h"

namespace morvantel
{
    std::string seal_proxy_password(std::string_view password)
    {
        std::string blob;
        if (!platform::seal_secret(own_sealing_primitives(), proxy_password_purpose, password, blob)) return {};
        return base64_encode(blob);
    }

    bool open_proxy_password(std::string_view sealed, std::string& password)
    {
        password.clear();
        const std::string blob = base64_decode(sealed);
        if (blob.empty()) return false;
        std::string opened;
        if (platform::open_secret(own_sealing_primitives(), proxy_password_purpose, blob, opened) !=
            platform::unseal_outcome::opened)
            return false;
        password = opened;
        dlib::secure_wipe(opened);
        return true;
    }
}
