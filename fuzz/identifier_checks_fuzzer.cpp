// Runs every identifier validator on the input and the shape, number and cue
// routines of the identifier recognizers on its decoded text. None of them
// throws; a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_checksums.h"
#include "engine/detect/identifiers/identifier_cues.h"
#include "engine/detect/identifiers/identifier_shapes.h"
#include "engine/detect/frame/number_reading.h"
#include "engine/detect/frame/span_trimming.h"

namespace pc = dlib::pii_checks;

namespace
{
constexpr pc::validator validators[] = {
    pc::luhn, pc::iso7064_mod11_10, pc::vin_shape, pc::vin_check_digit, pc::ar_cuit, pc::at_svnr, pc::au_tfn,
    pc::be_national_number, pc::bg_egn, pc::br_cpf, pc::ca_sin, pc::ch_ahv, pc::cl_rut, pc::cn_resident_id,
    pc::cz_birth_number, pc::de_tax_id, pc::dk_cpr, pc::ee_personal_code, pc::es_cif, pc::es_dni, pc::es_nuss,
    pc::fi_hetu, pc::fr_rib, pc::fr_spi, pc::fr_vat, pc::gr_amka, pc::hr_oib, pc::ie_ppsn, pc::il_id,
    pc::in_aadhaar, pc::is_kennitala, pc::it_codice_fiscale, pc::jp_my_number, pc::kr_rrn, pc::lu_matricule,
    pc::mx_curp, pc::nl_bsn, pc::no_fodselsnummer, pc::pl_pesel, pc::pt_nif, pc::ro_cnp, pc::se_personnummer,
    pc::si_emso, pc::tr_tckn, pc::uk_nhs, pc::uk_nino, pc::us_itin, pc::us_ssn, pc::za_id, pc::it_vat,
    pc::de_vat, pc::gb_vat};

struct byte_span
{
    std::uint64_t begin;
    std::uint64_t end;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    unsigned accepted = 0;
    for (pc::validator check : validators)
        accepted += check(input) ? 1U : 0U;
    accepted += static_cast<unsigned>(pc::verhoeff_digit(input));
    accepted += pc::all_digits(input, size / 3, size / 2) ? 1U : 0U;

    const decoded_text text(input, true);
    std::string value;
    std::string digits;
    std::vector<word_range> words;
    for (std::size_t i = 0; i <= text.size() && i < 512; ++i) {
        std::size_t end = 0;
        for (std::string_view shape : {"ddd-dd-dddd", "dddddd-dddX", "AA dd dd dd A", "hhhh-hhhh"})
            if (match_shape(text, i, shape, end, value))
                accepted += finnish_code(text, i, value).size() == 11 ? 1U : 0U;
        const std::string run = digit_run_at(text, i, " .", 21, end);
        if (digit_run_end_ok(text, end) && match_digit_run(text, i, run) != nullptr)
            ++accepted;
        accepted += static_cast<unsigned>(digit_groups_at(text, i, " -", 10, digits).size());
        accepted += follows_number_label(text, i) ? 1U : 0U;
        accepted += at_field_start(text, i) ? 1U : 0U;
        accepted += has_cue_before(text, i, fi_hetu_cues, identifier_cue_window) ? 1U : 0U;
        accepted += matches_ascii_at(text, i, "passport") ? 1U : 0U;
        accepted += is_plate_letter(char_at(text, i)) ? 1U : 0U;
        accepted += static_cast<unsigned>(ascii_range(text, i, i + 24).size());
        accepted += static_cast<unsigned>(utf8_range(text, input, i, i + 8).size());
        accepted += split_words(text, i, i + 12, words) ? 1U : 0U;
    }
    std::vector<byte_span> merged;
    keep_trimmed_remainder(input, byte_span{0, size}, size / 4, size, merged);
    return accepted == 0xFFFFFFFFU ? 1 : 0;
}
