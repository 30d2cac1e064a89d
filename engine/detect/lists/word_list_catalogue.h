// The shared vocabularies of the rule-based detector. Each accessor builds
// its set of folded words (phrases where marked) on the first call and then
// hands out the same read-only set; lookups are exact, with folded keys.
#pragma once

#include <string_view>

#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_set.h"
#include "engine/interface/utf8_text.h"
// holds_organisation_word, for the callers of the lists.
#include "engine/detect/organisations/holds_organisation_word.h"

namespace dlib
{
    // General vocabulary.
    const word_set& common_acronyms();
    const word_set& function_words();
    const word_set& greeting_words();
    const word_set& software_names();
    const word_set& file_extensions();
    const word_set& medical_terms();

    // Persons.
    const word_set& first_names();
    const word_set& male_first_names();  // men's names among first_names
    const word_set& ambiguous_first_names();
    const word_set& salutation_titles();
    const word_set& civil_titles();
    const word_set& person_role_cues();
    const word_set& birth_residence_cues();
    const word_set& office_titles();
    const word_set& gender_words();

    // Places and addresses.
    const word_set& street_types_fr();
    const word_set& street_types_en();
    const word_set& residence_cues();
    const word_set& country_names();  // phrases
    const word_set& region_names();   // phrases
    const word_set& french_regions(); // phrases: regions and departements of France

    // Organisations.
    const word_set& company_forms();
    const word_set& short_company_forms();
    const word_set& organisation_words();
    const word_set& partner_words();
    const word_set& business_activity_words();
    const word_set& trade_words();
    const word_set& sector_words();
    const word_set& known_organisations();  // phrases
    // Its own words merged with the organisation words, legal forms,
    // activity, partner and trade words.
    const word_set& organisation_vocabulary();
    word_set build_organisation_vocabulary();

    // Public bodies.
    const word_set& public_body_acronyms();
    const word_set& public_body_words();
    const word_set& public_body_names();  // phrases

    // Names of laws, regulations and frameworks.
    const word_set& regulation_acronyms();

    // Nationality adjectives and demonyms; German adjectives as bare stems.
    const word_set& nationality_words();  // phrases

    // A listed nationality adjective, or a German nationality stem with one
    // of its endings; the word in matching form.
    bool is_nationality_word(std::string_view folded);

    // Mail domains of consumer providers, lower case.
    const word_set& consumer_mail_domains();

}
