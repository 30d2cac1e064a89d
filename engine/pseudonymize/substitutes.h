// Format-preserving substitutes: for telephone, bank, card and national
// numbers, identifiers, hardware addresses, plates and coordinates, a value
// of the same shape whose personal part is enciphered with FF1 and whose
// check digits are computed again. Each function works in both directions
// (encipher set: build the substitute; clear: give the value back) and
// answers false, with nothing usable in the output, for a value whose shape
// it does not recognise.
#pragma once

#include "engine/interface/entity_kind.h"

#include <functional>
#include <string>
#include <string_view>

namespace dlib
{
    class pseudonymizer;

    // PHONE, IBAN, CARD, NIR and SIRET; the usual non-ASCII spaces of the
    // value are read as blanks, its non-ASCII hyphens, dashes and minus signs
    // as '-', and all are written back as they were. False for any other kind.
    bool format_preserving_substitute(const pseudonymizer& p, entity_kind kind, std::string_view value,
                                      std::string& output, bool encipher);

    bool substitute_card(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);
    // Enciphers the digits after the kept ones (calling code, trunk or
    // international prefix; at least 6 enciphered) and keeps every other
    // byte. How many are kept depends only on bytes it keeps and on the digit
    // count, so the substitute always reads back as the value: the tag
    // builder relies on that (pseudonymizer::is_built_tag_restorable).
    bool substitute_phone(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);
    bool substitute_iban(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);
    bool substitute_nir(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);
    // SIREN (9 digits) and SIRET (14 digits).
    bool substitute_siren(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);

    // Identifiers of letters and digits. uuid_shapes: a UUID holding a letter
    // is enciphered as 32 hexadecimal digits; luhn: an all-digit identifier
    // of 8 digits or more keeps passing the Luhn test.
    bool substitute_identifier(const pseudonymizer& p, std::string_view value, std::string& output,
                               bool encipher, bool uuid_shapes, bool luhn);

    // The readings of an identifier tag's body, in the order a restore tries
    // them, each deciphered only when accept refused the ones before: as the
    // tag maker writes it (a UUID holding a letter as 32 hexadecimal digits),
    // a UUID's characters as those of any identifier, and digits ending with
    // a Luhn check digit. A reading the same as an earlier one is not made
    // again, and the Luhn one only for a body that passes the Luhn test, as
    // every body written with it does. True when accept took one.
    bool restore_identifier(const pseudonymizer& p, std::string_view body,
                            const std::function<bool(std::string&)>& accept);

    // Hardware (MAC) addresses of 12 hexadecimal digits; the manufacturer
    // prefix stays.
    bool substitute_hex_identifier(const pseudonymizer& p, std::string_view value, std::string& output,
                                   bool encipher);

    // Plates of two letters, three digits and two letters.
    bool substitute_plate(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);

    // Coordinates: every ASCII digit enciphered, everything else kept.
    bool substitute_geo(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);

    // A digit text of the same length; the text holds only ASCII digits, at
    // least 6 of them.
    std::string encipher_digits(const pseudonymizer& p, std::string_view digits, std::string_view tweak,
                                bool encipher);

    // The digit that, appended, makes the digit text pass the Luhn test.
    char luhn_check_digit(std::string_view digits) noexcept;

    // True for a non-empty digit text whose Luhn sum is a multiple of 10.
    bool passes_luhn(std::string_view digits) noexcept;

    // The length (1, 2 or 3) of the calling code the digit text begins with.
    int calling_code_length(std::string_view digits) noexcept;

    // The two-character key of a French social-security number, from its
    // first 13 characters (2A counts as 19 and 2B as 18 for Corsica).
    std::string nir_key(bool corsica, std::string_view first13);
}
