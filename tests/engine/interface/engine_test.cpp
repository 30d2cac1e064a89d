/*
 * Checks how an engine is set up, the helpers around it, and the way requests and results cross
 * the JSON border. The construction and list tests look straight into implementation(), since the
 * settings they check are held there. The dispatch tests follow a request from its JSON text
 * through decode_request(), and a result back out through engine_result_to_json(). No document is
 * processed: the requests that reach dispatch_request() all name an operation it must refuse.
 */
#include "engine/interface/engine.h"

#include "engine/interface/engine_dispatch.h"
#include "engine/interface/engine_impl.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <stdexcept>
#include <string>

using morvantel::json;

namespace
{
    // Shared by the tests, so engines built from it can differ in fingerprint only through their
    // settings.
    const std::string key32(32, '\x5a');

    // Uses EXPECT, not ASSERT, because a fatal gtest assertion needs a function returning void.
    // After a failed parse the test goes on with whatever value holds.
    json parsed(const std::string& text)
    {
        json value;
        EXPECT_TRUE(json::parse(text, value)) << text;
        return value;
    }

    // Computes HKDF with SHA-256 through OpenSSL, as a second opinion on the key derivation of the
    // engine. The output is always asked for at 32 bytes.
    std::string openssl_hkdf(const std::string& key, const std::string& salt, const std::string& info)
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
        unsigned char out[32];
        // Passed in as the room in the buffer and set by the derivation to the number of bytes
        // written.
        std::size_t length = sizeof out;
        // Has to come before the setters below, which act on a context already prepared for
        // derivation.
        EVP_PKEY_derive_init(ctx);
        EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256());
        EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(salt.data()),
                                    static_cast<int>(salt.size()));
        EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char*>(key.data()),
                                   static_cast<int>(key.size()));
        EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()),
                                    static_cast<int>(info.size()));
        EXPECT_EQ(EVP_PKEY_derive(ctx, out, &length), 1);
        EVP_PKEY_CTX_free(ctx);
        return std::string(reinterpret_cast<const char*>(out), length);
    }

    // Runs f and gives back the message of its exception as a copy, since the text of what() does
    // not outlive the handler. Anything not derived from std::exception passes through.
    template <typename F>
    std::string failure_of(F f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        // Matches none of the expected messages, so a call that wrongly succeeds fails the
        // comparison.
        return "(no failure)";
    }
}

TEST(engine, construction)
{
    // The lengths next to 32 on both sides, plus none and double.
    for (std::size_t size : {0, 31, 33, 64})
        EXPECT_EQ(failure_of([&] { morvantel::engine(std::string(size, 'k'), {}); }),
                  "the key of the engine must have 32 bytes");

    const morvantel::engine plain(key32, {});
    auto& inner = plain.implementation();
    EXPECT_EQ(inner.detector_defaults.enabled_kinds, all_entity_kinds());
    EXPECT_EQ(inner.detector_defaults.date_order, 0);
    EXPECT_TRUE(inner.detector_defaults.use_vocabularies && inner.detector_defaults.use_public_bodies);
    EXPECT_TRUE(inner.detector_defaults.terms.empty());
    EXPECT_EQ(inner.pseudonymizer->month_first(), 0);
    EXPECT_EQ(inner.pseudonymizer->context(), "default");
    EXPECT_EQ(inner.pseudonymizer->date_mode(), 0);
    EXPECT_EQ(inner.pseudonymizer->shift_weeks(), 260u);
    // This build embeds both models.
    EXPECT_TRUE(inner.tagger);
    EXPECT_TRUE(inner.span_model);

    const std::string picture_key(reinterpret_cast<const char*>(inner.picture_key.data()), 32);
    // The salt comes before the info here; swapping the two strings would give another key.
    EXPECT_EQ(picture_key, openssl_hkdf(key32, "tandem.overlay.img", "identifier"));

    // Only the exact text "mdy" reads dates month first; an empty context is
    // the default one.
    const morvantel::engine mdy(key32, {"mdy", ""});
    EXPECT_EQ(mdy.implementation().detector_defaults.date_order, 1);
    EXPECT_EQ(mdy.implementation().pseudonymizer->month_first(), 1);
    // The date order has no part in the fingerprint, and the empty context gives the same one as
    // "default".
    EXPECT_EQ(mdy.key_fingerprint(), plain.key_fingerprint());
    const morvantel::engine capitals(key32, {"MDY", "other"});
    EXPECT_EQ(capitals.implementation().detector_defaults.date_order, 0);
    // Same key but another context, so the fingerprint changes.
    EXPECT_NE(capitals.key_fingerprint(), plain.key_fingerprint());
    EXPECT_EQ(plain.key_fingerprint().size(), 12u);
}

// The budget is 64 times the size, held between 16777216 (16 MiB) and 2147483648 (2 GiB). The rows
// sit on both sides of each bound.
TEST(engine, size_budget)
{
    EXPECT_EQ(morvantel::size_budget(0), 16777216u);
    EXPECT_EQ(morvantel::size_budget(100), 16777216u);
    EXPECT_EQ(morvantel::size_budget(262144), 16777216u);
    // The first size above the floor: 262145 * 64 = 16777280.
    EXPECT_EQ(morvantel::size_budget(262145), 16777280u);
    EXPECT_EQ(morvantel::size_budget(1048576), 67108864u);
    // The last size below the cap: 33554431 * 64 = 2147483584, and one byte more reaches it
    // exactly.
    EXPECT_EQ(morvantel::size_budget(33554431), 2147483584u);
    EXPECT_EQ(morvantel::size_budget(33554432), 2147483648u);
    EXPECT_EQ(morvantel::size_budget(40u << 20), 2147483648u);
    EXPECT_EQ(morvantel::size_budget(UINT64_MAX), 2147483648u);  // no overflow
}

TEST(engine, resolver_of_list)
{
    EXPECT_FALSE(morvantel::resolver_of_list({}));
    // A pair lacking its substitute or its tag is skipped. Nothing is left here, so the resolver
    // is empty, as for an empty list.
    EXPECT_FALSE(morvantel::resolver_of_list({{"", "[[A]]", true}, {"x", "", true}}));
    const auto resolve = morvantel::resolver_of_list({{"Paul", "[[T1]]", true},
                                                      {"Paul", "[[T2]]", true},
                                                      {"Paul", "[[T1]]", true},
                                                      {"", "[[T3]]", true},
                                                      {"Marie", "[[T4]]", false}});
    ASSERT_TRUE(resolve);
    // One substitute may stand for several tags: they come in list order, and the repeated [[T1]]
    // is given once.
    EXPECT_EQ(resolve("Paul"), (std::vector<std::string>{"[[T1]]", "[[T2]]"}));
    // A pair whose text flag is false resolves like the others.
    EXPECT_EQ(resolve("Marie"), (std::vector<std::string>{"[[T4]]"}));
    // The lookup is case-sensitive, and an unknown substitute gives an empty list, not a failure.
    EXPECT_TRUE(resolve("paul").empty());

    // Wrapping an empty resolver gives an empty one, so callers can still test for its absence.
    EXPECT_FALSE(morvantel::engine::impl::resolver_of({}));
    const auto wrapped = morvantel::engine::impl::resolver_of(resolve);
    EXPECT_EQ(wrapped("Paul"), resolve("Paul"));
}

TEST(engine, imposed_lists_are_copied_per_call)
{
    morvantel::engine engine(key32, {});
    auto& inner = engine.implementation();
    engine.set_terms({{"Orion", "ORG", false}, {"Jean", "PERSON", true}, {"IP", "IP", false}});
    engine.set_columns({{"Adresse", "IP"}, {"Nom", "PERSON"}});
    detector_options snapshot = inner.make_detector_options();
    // Three terms went in and two are kept, with "Jean" second. In the column list the type "IP"
    // is accepted and becomes KIND_IPV4.
    ASSERT_EQ(snapshot.terms.size(), 2u);
    EXPECT_EQ(snapshot.terms[1].term, "Jean");
    EXPECT_TRUE(snapshot.terms[1].case_sensitive);
    EXPECT_EQ(snapshot.enabled_kinds.size(), 21u);
    const auto columns = inner.copy_imposed_columns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].kind, KIND_IPV4);

    // A replacement leaves the copy a call already took untouched.
    engine.set_terms({});
    EXPECT_EQ(snapshot.terms.size(), 2u);
    EXPECT_TRUE(inner.make_detector_options().terms.empty());
    EXPECT_TRUE(inner.detector_defaults.terms.empty());
    EXPECT_EQ(inner.copy_imposed_columns().size(), 2u);  // replaced independently
}

TEST(engine_dispatch, request_members_and_defaults)
{
    auto r = morvantel::decode_request(parsed("{\"operation\":\"anonymize\"}"));
    EXPECT_EQ(r.operation, "anonymize");
    EXPECT_EQ(r.name, "document");
    EXPECT_TRUE(r.tags);
    EXPECT_TRUE(r.substitutions.empty());

    // Members of the wrong JSON type do not make decoding fail. The number as name and the string
    // as tags leave the defaults "document" and true in place.
    r = morvantel::decode_request(parsed(
        "{\"operation\":\"restore\",\"name\":7,\"tags\":\"no\",\"ascii_encoding\":\"Windows-1252\","
        "\"entry\":\"a/b\",\"substitutions\":[{\"substitute\":\"S\",\"tag\":\"T\",\"text\":false},"
        "{\"substitute\":\"S2\",\"tag\":\"\"},\"x\",{\"substitute\":1,\"tag\":\"T\"}]}"));
    EXPECT_EQ(r.name, "document");
    EXPECT_TRUE(r.tags);
    EXPECT_EQ(r.ascii_encoding, "Windows-1252");
    EXPECT_EQ(r.entry, "");  // read for "extract" only
    // One of four elements is kept: the others have an empty tag, are no object, or have a number
    // as substitute.
    ASSERT_EQ(r.substitutions.size(), 1u);
    EXPECT_EQ(r.substitutions[0].substitute, "S");
    // The false given in the request does not carry over.
    EXPECT_TRUE(r.substitutions[0].text);

    r = morvantel::decode_request(parsed(
        "{\"operation\":\"extract\",\"tags\":false,\"entry\":\"x.zip!d/inner.tar!f/g.txt\","
        "\"ascii_encoding\":\"windows-1252\",\"substitutions\":\"S\"}"));
    EXPECT_FALSE(r.tags);
    EXPECT_EQ(r.entry, "x.zip!d/inner.tar!f/g.txt");
    // Taken from the "restore" request above but ignored for "extract".
    EXPECT_EQ(r.ascii_encoding, "");
    EXPECT_TRUE(r.substitutions.empty());

    // Keeps what follows the last '!' or '/', so an entry nested in two archives comes down to its
    // bare file name, and a path ending in '/' to nothing.
    EXPECT_EQ(morvantel::last_entry_level("x.zip!d/inner.tar!f/g.txt"), "g.txt");
    EXPECT_EQ(morvantel::last_entry_level("a!b"), "b");
    EXPECT_EQ(morvantel::last_entry_level("plain.txt"), "plain.txt");
    EXPECT_EQ(morvantel::last_entry_level(""), "");
    EXPECT_EQ(morvantel::last_entry_level("dir/"), "");
}

TEST(engine_dispatch, result_objects)
{
    morvantel::engine_result result;
    result.name = "a.docx";
    result.kind = "docx";
    result.report = parsed("{\"total\":0}");
    result.pictures = {"0123456789abcdef"};
    result.substitutions = {{"S", "T", true}, {"N", "U", false}};
    // The "text" member is written only when true, and "entries" is left out while the list is
    // empty.
    EXPECT_EQ(morvantel::engine_result_to_json(result).dump(),
              "{\"name\":\"a.docx\",\"kind\":\"docx\",\"report\":{\"total\":0},"
              "\"pictures\":[\"0123456789abcdef\"],\"substitutions\":[{\"substitute\":\"S\","
              "\"tag\":\"T\",\"text\":true},{\"substitute\":\"N\",\"tag\":\"U\"}]}");
    result.entries = {{"in/a.txt", "in/b.txt", std::string(64, 'f'), "txt"}};
    const std::string text = morvantel::engine_result_to_json(result).dump();
    EXPECT_NE(text.find("\"entries\":[{\"original\":\"in/a.txt\",\"name\":\"in/b.txt\",\"sha256\":\"ffff"),
              std::string::npos)
        << text;
    EXPECT_EQ(morvantel::engine_result_to_json({}).dump(),
              "{\"name\":\"\",\"kind\":\"\",\"report\":{},\"pictures\":[],\"substitutions\":[]}");
}

// Operation names must match exactly: neither capitals nor a trailing space are forgiven.
TEST(engine_dispatch, unknown_operations)
{
    const morvantel::engine engine(key32, {});
    const struct
    {
        std::string operation;
        std::string message;
    } rows[] = {
        {"", "unknown operation: "},
        {"ANONYMIZE", "unknown operation: ANONYMIZE"},
        {"anonymize ", "unknown operation: anonymize "},
        // what() ends at a NUL byte of the operation text.
        {std::string("detect\0x", 8), "unknown operation: detect"},
    };
    for (const auto& row : rows) {
        morvantel::engine_request request;
        request.operation = row.operation;
        EXPECT_EQ(failure_of([&] { morvantel::dispatch_request(engine, request, "x", {}, {}); }),
                  row.message);
    }
}
