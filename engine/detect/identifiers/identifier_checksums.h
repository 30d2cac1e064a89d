// Validators of national and official identifiers. Each one takes the compact
// value of a candidate (its ASCII digits and capitals with the separators of
// the printed form removed) and tells whether it is a well-formed number of
// one scheme: length, character classes, check digits or letters and, where
// the number carries a birth date, a real calendar date.
//
// They are pure functions: no state, no allocation that outlives the call, no
// exception; every input they do not accept, the empty string included,
// answers false. They never read outside the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// True for a date of the proleptic Gregorian calendar: month 1 to 12, day 1
// to the month's length, 29 February only in leap years (negative years
// allowed).
bool is_valid_day(std::int32_t year, std::int32_t month, std::int32_t day) noexcept;

namespace dlib::pii_checks
{

// The common type of the validators, the one that the cue tests take.
using validator = bool (*)(std::string_view value) noexcept;

// ---- Building blocks ----

// Non-empty, digits only, and the Luhn sum is a multiple of 10.
bool luhn(std::string_view value) noexcept;

// The Verhoeff check digit that would follow the digit string (0 for the
// empty string). A non-digit byte is read by its low value minus '0' modulo
// 10, so callers pass digits only.
int verhoeff_digit(std::string_view digits) noexcept;

// The last digit is the ISO/IEC 7064 MOD 11,10 check digit of the others;
// false for fewer than 2 characters or any non-digit.
bool iso7064_mod11_10(std::string_view value) noexcept;

// Same as is_valid_day.
bool valid_date(std::int32_t year, std::int32_t month, std::int32_t day) noexcept;

// Every character in [first, last) is a digit; false when first is not below
// last. A last position beyond the string means its end.
bool all_digits(std::string_view value, std::size_t first, std::size_t last) noexcept;

// 17 digits or capitals other than I, O and Q, at least one capital and at
// least three digits.
bool vin_shape(std::string_view value) noexcept;
// vin_shape and the ISO 3779 check character in the 9th place.
bool vin_check_digit(std::string_view value) noexcept;

// ---- National identifiers ----

bool ar_cuit(std::string_view value) noexcept;             // Argentine CUIT / CUIL
bool at_svnr(std::string_view value) noexcept;             // Austrian social insurance
bool au_tfn(std::string_view value) noexcept;              // Australian tax file number
bool be_national_number(std::string_view value) noexcept;  // Belgian national number
bool bg_egn(std::string_view value) noexcept;              // Bulgarian EGN
bool br_cpf(std::string_view value) noexcept;              // Brazilian CPF
bool ca_sin(std::string_view value) noexcept;              // Canadian SIN
bool ch_ahv(std::string_view value) noexcept;              // Swiss AHV number
bool cl_rut(std::string_view value) noexcept;              // Chilean RUT / RUN
bool cn_resident_id(std::string_view value) noexcept;      // Chinese resident identity number
bool cz_birth_number(std::string_view value) noexcept;     // Czech / Slovak birth number
bool de_tax_id(std::string_view value) noexcept;           // German tax identification number
bool dk_cpr(std::string_view value) noexcept;              // Danish CPR (date only, no check digit)
bool ee_personal_code(std::string_view value) noexcept;    // Estonian / Lithuanian personal code
bool es_cif(std::string_view value) noexcept;              // Spanish CIF
bool es_dni(std::string_view value) noexcept;              // Spanish DNI / NIE
bool es_nuss(std::string_view value) noexcept;             // Spanish social-security number
bool fi_hetu(std::string_view value) noexcept;             // Finnish personal identity code
bool fr_rib(std::string_view value) noexcept;              // French bank account key (RIB)
bool fr_spi(std::string_view value) noexcept;              // French tax reference number
bool fr_vat(std::string_view value) noexcept;              // French VAT number without "FR"
bool gr_amka(std::string_view value) noexcept;             // Greek AMKA
bool hr_oib(std::string_view value) noexcept;              // Croatian OIB
bool ie_ppsn(std::string_view value) noexcept;             // Irish PPS number
bool il_id(std::string_view value) noexcept;               // Israeli identity number
bool in_aadhaar(std::string_view value) noexcept;          // Indian Aadhaar
bool is_kennitala(std::string_view value) noexcept;        // Icelandic kennitala
bool it_codice_fiscale(std::string_view value) noexcept;   // Italian fiscal code
bool jp_my_number(std::string_view value) noexcept;        // Japanese individual number
bool kr_rrn(std::string_view value) noexcept;              // Korean resident registration number
bool lu_matricule(std::string_view value) noexcept;        // Luxembourg national identification number
bool mx_curp(std::string_view value) noexcept;             // Mexican CURP
bool nl_bsn(std::string_view value) noexcept;              // Dutch BSN
bool no_fodselsnummer(std::string_view value) noexcept;    // Norwegian birth number
bool pl_pesel(std::string_view value) noexcept;            // Polish PESEL
bool pt_nif(std::string_view value) noexcept;              // Portuguese NIF
bool ro_cnp(std::string_view value) noexcept;              // Romanian CNP
bool se_personnummer(std::string_view value) noexcept;     // Swedish personal identity number
bool si_emso(std::string_view value) noexcept;             // Slovenian EMSO
bool tr_tckn(std::string_view value) noexcept;             // Turkish identity number
bool uk_nhs(std::string_view value) noexcept;              // British NHS number
bool uk_nino(std::string_view value) noexcept;             // British National Insurance number
bool us_itin(std::string_view value) noexcept;             // US ITIN
bool us_ssn(std::string_view value) noexcept;              // US SSN
bool za_id(std::string_view value) noexcept;               // South African identity number

// ---- VAT bodies after their country prefix (the tax-code recognizer) ----

bool it_vat(std::string_view body) noexcept;  // partita IVA, 11 digits
bool de_vat(std::string_view body) noexcept;  // USt-IdNr, 9 digits
bool gb_vat(std::string_view body) noexcept;  // British VAT registration, 9 digits

}  // namespace dlib::pii_checks
