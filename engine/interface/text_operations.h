// The text operations of the engine: "anonymize_text" and "restore_text"
// with their lists of protected and restored values, "detect", and the
// protection of a picture's description. The engine's members that run them
// are defined in text_operations.cpp; this header adds what they share.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/engine_result.h"
#include "engine/pseudonymize/tag_finder.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace dlib
{
    class pseudonymizer;
}

// The most elements of the lists "tags" and "restored"; an output with more
// protected values gets an empty list rather than a shortened one.
inline constexpr std::size_t text_list_max_elements = 100000;

// The largest picture description that is read, and the largest protected
// description that is written (before its "...").
inline constexpr std::size_t description_max_bytes = 16384;
inline constexpr std::size_t protected_description_max_bytes = 1000;

// The tags of the text that restore and, when the resolver is set, the known
// substitutes that overlap none of them; sorted by begin. written: as for
// find_tags (their matches have empty values). tags, when given, are the
// text's tags as find_tags lists them, read already: the text is not walked
// for them again.
std::vector<dlib::tag_match> find_protected_values(const dlib::pseudonymizer& p, std::string_view text,
                                                   const morvantel::resolver_function& resolver,
                                                   const std::vector<dlib::written_tag>* written = nullptr,
                                                   const std::vector<dlib::tag_match>* tags = nullptr);

// The detector's learning pass over one text: whole below the window size,
// else window by window.
void learn_text(dlib::pii_detector& detector, std::string_view text);
