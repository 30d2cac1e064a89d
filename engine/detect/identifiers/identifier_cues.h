// The cue words of the identifier and tax-code recognizers, in matching form
// and in the order in which they are tried. A cue ending in '*' is a prefix
// cue. The identifier cues are looked for within 40 code points before a
// candidate, the tax-code cues within 24.
#pragma once

#include <string_view>

#include "engine/detect/frame/decoded_text_positions.h"

// Compile-time word lists that the scans weigh as evidence beside a number's shape and check
// digits. The identifier scan hands a list to has_id_cue with the candidate's first code point.
// There a cue either decides whether a matched shape is proposed at all, or lifts the score of one
// already accepted. Entries are lower case without accents, and a new one has to be written the
// same way.
inline constexpr std::size_t identifier_cue_window = 40;
// With the shorter reach, a cue 30 code points ahead of a number can support an identifier but not
// a tax code.
inline constexpr std::size_t tax_code_cue_window = 24;

inline constexpr std::string_view be_national_number_cues[] = {
    "registre national", "numero national", "rijksregister*", "niss", "insz", "national number", "n.n."};
inline constexpr std::string_view nl_bsn_cues[] = {"bsn", "burgerservicenummer", "sofinummer", "sofi-nummer"};
// The prefix form covers compounds such as "steuernummer" with one entry.
inline constexpr std::string_view de_tax_id_cues[] = {"steuer*", "idnr", "identifikationsnummer", "tax id", "tin"};
inline constexpr std::string_view pl_pesel_cues[] = {"pesel"};
inline constexpr std::string_view pt_nif_cues[] = {"nif", "contribuinte"};
inline constexpr std::string_view us_ssn_cues[] = {"ssn", "social security"};
inline constexpr std::string_view fr_spi_cues[] = {"fiscal*", "spi", "impot*", "contribuable", "tax number"};
inline constexpr std::string_view imei_cues[] = {"imei"};
inline constexpr std::string_view imsi_cues[] = {"imsi"};
inline constexpr std::string_view iccid_cues[] = {"iccid", "carte sim", "sim card", "numero sim", "sim"};
// A cue here replaces the check character: any value passing vin_shape is then proposed at 0.95.
// Without one the scan wants three capitals and a valid ninth character, and gives 0.8.
inline constexpr std::string_view vin_cues[] = {"vin",
                                                "chassis",
                                                "numero de serie",
                                                "serial number",
                                                "identification du vehicule",
                                                "vehicle identification",
                                                "numero d'identification",
                                                "frame number",
                                                "fahrgestellnummer",
                                                "bastidor",
                                                "telaio"};
// No validator backs the fr_passport shape, so the cue is the only evidence besides the shape; an
// everyday word added here would turn ordinary numbers into IDs.
inline constexpr std::string_view passport_cues[] = {"passeport", "passport", "reisepass", "pasaporte", "passaporto",
                                                     "paspoort"};
inline constexpr std::string_view at_svnr_cues[] = {"svnr",      "vsnr", "sv-nr", "sv-nummer", "sozialversicherungsnummer",
                                                    "versicherungsnummer"};
// Optional for the cz_birth_number_10 shape, where it lifts a valid number from 0.75 to 0.95, but
// required for cz_birth_number_9.
inline constexpr std::string_view cz_birth_number_cues[] = {"rodne cislo", "rodneho cisla", "birth number"};
inline constexpr std::string_view dk_cpr_cues[] = {"cpr"};
// Needed only when the sign is '-' and the check character is a digit; a valid code ending in a
// letter passes without it.
inline constexpr std::string_view fi_hetu_cues[] = {"hetu", "henkilotunnu*", "personbeteckning",
                                                    "personal identity code"};
// "personnummer*" is also a Norwegian cue, so the word does not settle the country;
// se_personnummer must accept the value first.
inline constexpr std::string_view se_personnummer_cues[] = {"personnummer*", "personnr", "pers.nr",
                                                            "personal identity number"};
inline constexpr std::string_view no_fodselsnummer_cues[] = {"fodselsnummer*", "fnr", "f.nr", "personnummer*"};
// "pps" is no prefix cue, hence the separate "ppsn".
inline constexpr std::string_view ie_ppsn_cues[] = {"pps", "ppsn", "personal public service"};
inline constexpr std::string_view ro_cnp_cues[] = {"cnp", "cod numeric personal"};
inline constexpr std::string_view bg_egn_cues[] = {"egn"};
inline constexpr std::string_view hr_oib_cues[] = {"oib"};
inline constexpr std::string_view ee_personal_code_cues[] = {"isikukood", "asmens kodas", "personal code",
                                                             "personal identification code"};
inline constexpr std::string_view si_emso_cues[] = {"emso"};
inline constexpr std::string_view gr_amka_cues[] = {"amka"};
inline constexpr std::string_view uk_nhs_cues[] = {"nhs", "patient number", "patient no"};
inline constexpr std::string_view es_nuss_cues[] = {"seguridad social", "seg. social", "nuss", "naf", "afiliacion"};
// Short words like "sin" occur in ordinary text; the scan looks for them only after the ca_sin
// check has passed.
inline constexpr std::string_view ca_sin_cues[] = {"sin", "nas", "social insurance", "assurance sociale"};
inline constexpr std::string_view br_cpf_cues[] = {"cpf"};
inline constexpr std::string_view in_aadhaar_cues[] = {"aadhaar", "aadhar", "uidai"};
// Required for the undotted shape only; a valid dotted number is proposed without a cue.
inline constexpr std::string_view cl_rut_cues[] = {"rut", "run", "rol unico"};
inline constexpr std::string_view ar_cuit_cues[] = {"cuit", "cuil"};
inline constexpr std::string_view tr_tckn_cues[] = {"kimlik*", "t.c.", "tckn"};
inline constexpr std::string_view il_id_cues[] = {"teudat zehut", "mispar zehut", "israeli id"};
inline constexpr std::string_view za_id_cues[] = {"south african", "sa id", "identity number"};
inline constexpr std::string_view au_tfn_cues[] = {"tfn", "tax file"};
inline constexpr std::string_view kr_rrn_cues[] = {"rrn", "resident registration"};
inline constexpr std::string_view jp_my_number_cues[] = {"my number", "mynumber", "individual number", "kojin bango"};
// Tried after the Swedish and Danish pairs on the same nordic match; all three give the same
// score.
inline constexpr std::string_view is_kennitala_cues[] = {"kennitala"};
inline constexpr std::string_view us_itin_cues[] = {"itin", "taxpayer identification"};
// Stands in for a validator, as the ramq cues do: shape plus cue is the whole test.
inline constexpr std::string_view national_id_card_cues[] = {"cin", "cnie", "c.i.n", "carte d'identite nationale"};
// The prefix ends before the last letters so that "national" and "nationale" both fit.
inline constexpr std::string_view nin_cues[] = {"nin", "numero d'identification nationa*", "identifiant national"};
inline constexpr std::string_view ramq_cues[] = {"ramq", "assurance maladie", "carte soleil"};

// Tax codes without a country prefix.
inline constexpr std::string_view it_tax_number_cues[] = {
    "iva", "p.iva", "p. iva", "partita iva", "vat", "c.f./p.iva", "cf/piva", "piva", "c.f.", "cf", "codice fiscale",
    "cod. fisc."};
// "nif" is also a Portuguese cue and "vat" an Italian one, so neither word identifies the country
// by itself.
inline constexpr std::string_view es_tax_number_cues[] = {"cif", "nif", "c.i.f.", "n.i.f.", "nif-iva", "vat"};
