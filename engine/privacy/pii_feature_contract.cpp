/*
 * Reduces the word lists and the feature code to one SHA-256 digest and stores or checks it in a
 * model stream. The digest covers the lexicons and the features computed for the probe texts, so a
 * change that alters neither goes unnoticed. The record is a tag followed by the digest; it is
 * read straight after the tagger, from the same stream.
 */
#include "engine/privacy/pii_feature_contract.h"

#include "engine/detect/lists/word_list_versions.h"
#include "engine/interface/text_checks.h"
#include "engine/privacy/pii_tagger_features.h"
#include "engine/pseudonymize/crypto/sha256.h"

#include <dlib/serialize.h>

#include <istream>
#include <stdexcept>

namespace dlib
{
    namespace
    {
        // Written and compared as it stands: with another tag, streams recorded earlier are
        // refused.
        constexpr const char* contract_tag = "pii_feature_contract";
        // Two hexadecimal digits for each of the 32 digest bytes.
        constexpr std::size_t digest_length = 64;

        // Texts whose features show the tokenizer, folding, shapes, field
        // labels and hashing at work: labels and values, tabs, compound and
        // accented names, handles, legal forms, postcodes and punctuation.
        constexpr const char* probe_texts[] = {
            "Nom : DUPONT\nPrénom : Jean-Pierre\tAdresse: 12 bis rue des Érables 75011 Paris\n",
            "Mit freundlichen Grüßen\nJürgen Müller-Lüdenscheidt, Schmidt GmbH & Co. KG, Hauptstraße 5, 10115 Berlin",
            "Dear Mr McDonald, J.P. O'Neil of HTMLParser Ltd (SW1A 1AA) wrote to @jdupont42 on 3.14 l\xE2\x80\x99homme.",
            "Il sottoscritto Giuseppe D'Angelo, Via XX Settembre n. 4, 20121 Milano; Rossi S.r.l.",
            "Apellidos: Fernández Núñez\tC/ Mayor, 3, 2º 28013 Madrid; Construcciones Ortega S.L. user_42 a.b",
        };

        std::string contract_digest()
        {
            sha256 hash;
            // This line is hashed too, so editing it changes the digest even if lists and features
            // stay the same.
            hash.update("pii_tagger_features 1\n");
            // Names, contents and order of the lexicons all count; reordering them gives another
            // digest.
            for (const pii_tagger_lexicon& l : pii_tagger_lexicons()) {
                hash.update(l.name);
                hash.update(" ");
                hash.update(word_list_digest(l.set()));
                hash.update("\n");
            }
            const pii_tagger_features space;
            for (const char* text : probe_texts) {
                const auto tokens = pii_tagger_tokenize(text);
                const auto features = pii_tagger_token_features(space, text, tokens);
                for (std::size_t i = 0; i < tokens.size(); ++i) {
                    // A token (0, 3) without a line break and with ids 5 and 9 is hashed as
                    // "0-3:5,9," and a newline. The commas keep ids 1, 23 apart from 12, 3.
                    hash.update(std::to_string(tokens[i].first) + "-" + std::to_string(tokens[i].second) +
                                (features[i].line_break ? "|" : ":"));
                    for (std::uint32_t id : features[i].ids)
                        hash.update(std::to_string(id) + ",");
                    hash.update("\n");
                }
            }
            unsigned char digest[32];
            hash.final(digest);
            return to_hex(digest, sizeof digest);
        }
    }

    const std::string& pii_feature_contract_digest()
    {
        // Computed on the first call and kept; initialisation of a local static is thread-safe.
        static const std::string digest = contract_digest();
        return digest;
    }

    void write_pii_feature_contract(std::ostream& out)
    {
        // The tag goes first because the reader identifies the record by it before reading the
        // digest.
        serialize(std::string(contract_tag), out);
        serialize(pii_feature_contract_digest(), out);
    }

    void check_pii_feature_contract(std::istream& in)
    {
        // peek consumes nothing, so a record that is present is still read from its first byte.
        if (in.peek() == std::char_traits<char>::eof())
            return;
        std::string tag, digest;
        deserialize(tag, in);
        if (tag != contract_tag)
            throw serialization_error("Unexpected record found after the pii_sequence_tagger.");
        deserialize(digest, in);
        // The length is checked before the value, so that a damaged record is not reported as a
        // tagger in need of retraining.
        if (digest.size() != digest_length)
            throw serialization_error("The feature contract of the pii_sequence_tagger is damaged.");
        if (digest != pii_feature_contract_digest())
            throw std::runtime_error("check_pii_feature_contract: the tagger was trained on other word lists or "
                                     "features (its contract " + digest.substr(0, 12) + ", this build's " +
                                     pii_feature_contract_digest().substr(0, 12) +
                                     "): retrain it (tools/model_training/README.md)");
    }
}
