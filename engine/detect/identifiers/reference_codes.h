// Reference and registration numbers proposed as ID: a code after a noun
// such as "dossier", "invoice" or "aktenzeichen", a professional's number
// after "ordine", "colegio" or "ordre", and codes of a capital prefix, a
// year and a serial number ("ABC-2021-00042"). The families themselves are
// declared with the other families.
#pragma once

#include "engine/detect/lists/word_set.h"

namespace dlib
{
    // Nouns that announce a file, customer, contract, claim, order, ticket,
    // booking, patient, employee, member or document number.
    const word_set& reference_cue_words();

    // Words that may stand between such a noun and its number.
    const word_set& number_label_words();

    // "ordine albo collegio colegio ordre".
    const word_set& professional_body_words();

    // The number words after a professional body.
    const word_set& registration_number_words();

    // Words that may stand between that number word and the number.
    const word_set& registration_link_words();
}
