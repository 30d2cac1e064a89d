// The text routines the whole engine shares: UTF-8 decoding and encoding,
// letters, case maps and the matching form, small tests and conversions, and
// the writing of texts in their document's encoding.
#pragma once

#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"
#include "engine/interface/text_encoding.h"
#include "engine/interface/utf8_text.h"
