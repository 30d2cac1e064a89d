// IPv4 and IPv6 addresses written in running text.
#pragma once

#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// IPV4 candidates (score 0.95) for dotted quads of octets 0 to 255 without
// leading zeros, and IPV6 candidates (score 0.9) for colon-hexadecimal
// addresses with "::" or eight groups, an IPv4 ending allowed. Each kind only
// when enabled.
void find_ip_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out);

}  // namespace dlib
