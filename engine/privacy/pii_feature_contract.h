// The feature contract of a trained tagger: a digest of everything its
// weights depend on besides themselves (the word lists its lexicon features
// read, the tokenizer, folding, word shapes, field labels and feature
// hashing, seen through the features of fixed probe texts). A trainer
// records it after the tagger in the model stream; loading compares it with
// this build's, so a list or feature changed without retraining is refused.
#pragma once

#include <iosfwd>
#include <string>

namespace dlib
{
    // Lower-case hexadecimal SHA-256 of this build's contract.
    const std::string& pii_feature_contract_digest();

    void write_pii_feature_contract(std::ostream& out);

    // Reads the contract record when the stream holds one more record (a
    // stream that ends after the tagger has none: such taggers, made by
    // tests, are taken as they are). Raises std::runtime_error when the
    // recorded digest is not this build's, dlib::serialization_error when
    // the record is damaged.
    void check_pii_feature_contract(std::istream& in);
}
