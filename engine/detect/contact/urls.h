// Web addresses, mentions of the document's own e-mail domains, and the
// user-name folder of file paths.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// Finds the values that stand inside a public address; given the decoded
// text of the address's path and query, appends their candidates in its
// positions. find_url_candidates always runs the e-mail, bank, card, French
// number and telephone recognizers there; the detector adds its identifier
// recognizers through this.
using address_value_scan = std::function<void(const decoded_text&, std::vector<contact_candidate>&)>;

// Addresses that begin with a scheme, "www." or the host of a profile site.
// A personal address (user information, an IP host, a profile page, an
// e-mail address inside it, a learned e-mail domain as host, a remembered
// name word in it) becomes a URL candidate (score 0.9, priority 95) when URL
// is enabled. Any other address becomes protected, except the values found
// in its path and query by the value recognizers, which are proposed and
// left open. email_begins: the sorted begins of the EMAIL candidates found
// so far.
void find_url_candidates(const contact_scope& scope, std::string_view utf8, const decoded_text& text,
                         std::span<const std::uint64_t> email_begins, std::vector<contact_candidate>& out,
                         std::vector<code_range>& protected_ranges, const address_value_scan& scan_identifiers = {});

// Bare mentions of a learned e-mail domain (or of a sub-domain of it), with
// a path after '/': URL candidates (score 0.9, priority 95).
void find_listed_url_candidates(const contact_scope& scope, std::string_view utf8, const decoded_text& text,
                                std::vector<contact_candidate>& out);

// The user-name folder after "\Users\", "/users/", "/home/" or "\Documents
// and Settings\": ID candidates (score 0.8, priority 70); generic folders
// ("public", "shared"...) excepted. Nothing when ID is disabled.
void find_path_user_name_candidates(const contact_scope& scope, const decoded_text& text,
                                    std::vector<contact_candidate>& out);

}  // namespace dlib
