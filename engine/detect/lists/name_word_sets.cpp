/*
 * Four fixed sets of words that carry structure rather than identity in organisation, address,
 * place and person values. Each is built on first use and does not change here afterwards. They
 * overlap on purpose of meaning: de, du and la stand in all four, so a hit tells nothing about the
 * kind of value it came from.
 */
#include "engine/detect/lists/name_word_sets.h"

namespace dlib
{
    const word_set& company_forms_ext()
    {
        // Wider than company_forms: it also holds nouns such as banque and small words such as de,
        // which that set leaves out.
        static const word_set set = make_word_set(
            "sa sas sasu sarl eurl sci snc scs gie scop scp selarl selas selafa sem spl ei eirl inc incorporated "
            "ltd limited llc llp plc corp corporation co gmbh ag kg ohg ug bv nv spa srl sl pty societe ste "
            "cabinet groupe group association fondation foundation banque bank clinique hopital centre center "
            "institut institute universite university ecole school lycee college laboratoire laboratoires "
            "mairie ministere ministry agence agency entreprise entreprises etablissements ets federation "
            "syndicat cooperative mutuelle caisse office tribunal etude pharmacie ehpad club de du des d la le "
            "les l et and of the for pour");
        return set;
    }

    const word_set& street_type_words()
    {
        static const word_set set = make_word_set(
            "rue avenue av bd boulevard bld bvd allee impasse imp chemin che place pl quai route rte square sq "
            "cours passage voie sentier lieu dit lieu-dit lotissement residence hameau cite villa faubourg fbg "
            "esplanade parvis rond point ruelle venelle montee traverse promenade mail street st road rd lane ln "
            "drive dr blvd court ct way terrace highway hwy ave de du des d la le les l au aux et sur sous en "
            "saint sainte bis ter quater bp cs cedex bat batiment appartement apt appt etage escalier esc porte "
            "n no");
        return set;
    }

    const word_set& place_name_particles()
    {
        static const word_set set =
            make_word_set("saint sainte st ste sur sous en les le la l de du des d lez cedex aux au");
        return set;
    }

    const word_set& name_particles()
    {
        // person_lesson_of drops these words from the name words it learns: "Anna van der Velmor"
        // does not teach van or der.
        static const word_set set = make_word_set(
            "de du des d la le les l van von der den ter ten da das do dos di del della dei y e bin ben ibn al "
            "el abu bint jr sr ii iii iv");
        return set;
    }
}
