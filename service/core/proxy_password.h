// The password that a proxy address may carry in its user part
// ("http://user:password@host:port"). It is a secret: settings.json keeps
// it sealed by the platform's data protection for the service's account,
// and the settings that leave the service show it masked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvantel
{
    // What stands for the password in the settings the service shows and in
    // the proxy text of settings.json.
    inline constexpr std::string_view proxy_password_mask = "********";
    // The label the password is sealed under.
    inline constexpr std::string_view proxy_password_purpose = "Morvantel proxy password";

    // Finds the password of a proxy text: after an optional "scheme://",
    // the user part is the text before the last "@", and the password what
    // follows the first ":" of the user part. False when there is none or
    // it is empty.
    bool find_proxy_password(std::string_view proxy, std::size_t& start, std::size_t& length);

    // The password as written in the text (still percent-encoded); empty
    // when there is none.
    std::string proxy_password_of(std::string_view proxy);

    // The text with its password replaced; the text unchanged when it has
    // no password.
    std::string replace_proxy_password(std::string_view proxy, std::string_view password);

    // The text with its password replaced by the mask.
    std::string mask_proxy_password(std::string_view proxy);

    // A proxy text that comes back with the mask as its password (from a
    // client that was shown the masked settings) takes the password of the
    // earlier text, when the earlier text has one and the two are otherwise
    // the same; any other text is answered unchanged.
    std::string unmask_proxy_password(std::string_view proxy, std::string_view earlier);

    // The password sealed for this account on this machine, in base64; the
    // empty text when it cannot be sealed.
    std::string seal_proxy_password(std::string_view password);

    // Opens a text of seal_proxy_password; false when it does not open here.
    bool open_proxy_password(std::string_view sealed, std::string& password);
}
