#include "engine/detect/lists/common_words.h"

#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/frame/word_tokens.h"

#include <atomic>

namespace dlib
{
    namespace
    {
        // Articles, pronouns, prepositions and connectives, correspondence,
        // business and project words (French, English).
        const char* const common_french_english =
            "le la les un une des du de d l en et ou mais donc facture devis commande livraison regards "
            "sincerely appendix identifiant jalon livrable doublon kickoff rollout cutover backlog stakeholders "
            "attendees signoff";
        // Frequent English words.
        const char* const common_english_frequent =
            "one like time get also only after see make think back want because most";
        // Less frequent English words.
        const char* const common_english_rarer = "proposal province purchased recognition reputation";
        // English words, then spoken and written French.
        const char* const common_english_french =
            "observation phenomenon publisher environ ouais siecle visage recemment utilisateurs";
        // Frequent French word forms.
        const char* const common_french_forms =
            "dessins devaient diplome enregistrement prefet ordonnance remuneration";
        // Further French word forms.
        const char* const common_french_more = "testament tienne traditionnels transporter usages";
        // Office and correspondence vocabulary (Spanish, Italian, German).
        const char* const common_office =
            "recursos humanos nominas contabilidad tesoreria direzione amministrazione segreteria infine dopo "
            "entro tramite adjunto recibido betreff datum anlage unterschrift vertrag wird kann muss durfen";
        // Administrative and everyday words (Italian, Spanish, German).
        const char* const common_administrative =
            "ordine messaggio bilancio condominiale recogida procedimiento habiles fristgerecht verschoben "
            "monatlich wochenende";
        // Operative verbs of judgments.
        const char* const common_judgment_verbs =
            "condena condeno condenamos estima estimo estimamos desestima desestimo desestimamos absuelve "
            "absuelvo acuerda acuerdo ordena ordeno fallo fallamos dispongo resuelvo resuelve condanna "
            "condanniamo accoglie rigetta rigettiamo respinge respingiamo ordina assolve deboute rejette "
            "verurteilt";
        const char* const common_central = "central centrale centraux centrales";
        // Software and security-assessment vocabulary.
        const char* const common_software =
            "branche nomenclature criticite correctif remediation verbose insecure deprecated hardening "
            "misconfiguration baseline inventory sicherheitslucke vulnerabilidad dependencia";
        const char* const common_percent = "prozent prozentpunkt prozentpunkte";
        const char* const common_programming =
            "true false none null nullptr undefined args kwargs def lambda constexpr typename namespace typedef";

        const char* const procurement_literal =
            "accompagnement accord-cadre acheteur adjudicateur bordereau critere durcissement groupement "
            "ponderation reversibilite kick-off logigramme maquettage abnahme auftraggeber bietergemeinschaft "
            "adjudicatario simulacion simulazione stakeholderkarte tender interministeriel guichet quantique "
            "surcout pilotage auditer wiederherstellen identificare uberwachen";
    }

    const word_set& procurement_terms()
    {
        static const word_set set = make_word_set(procurement_literal);
        return set;
    }

    word_set build_common_words()
    {
        word_set result = make_word_set(common_french_english);
        for (const char* literal :
             {common_english_frequent, common_english_rarer, common_english_french, common_french_forms,
              common_french_more, common_office, common_administrative, common_judgment_verbs, common_central,
              common_software, common_percent, common_programming})
            for (const std::string& word : make_word_set(literal))
                result.insert(word);
        for (const std::string& word : procurement_terms())
            result.insert(word);
        return result;
    }

    const word_set& common_words()
    {
        static const word_set set = build_common_words();
        return set;
    }

    namespace
    {
        std::atomic<bool> word_sets_warm{false};
    }

    void warm_detector_word_sets()
    {
        (void)common_words();
        (void)procurement_terms();
        (void)name_particles();
        (void)tag_kind_names();
        word_sets_warm.store(true, std::memory_order_release);
    }

    bool detector_word_sets_warm() noexcept { return word_sets_warm.load(std::memory_order_acquire); }
}
