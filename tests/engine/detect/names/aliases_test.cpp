/*
 * Runs the alias finder over short texts and checks which nickname comes out, with its kind,
 * score, priority and vouched mark. Texts that must yield nothing sit beside close variants that
 * yield a name, which shows where the rule stops. The last two tests cover the limits on quoted
 * aliases and a detector that has the person kind switched off.
 */
#include "engine/detect/names/aliases.h"

#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

namespace
{
    using names_test::found;
    using names_test::run_family;

    TEST(aliases, examples)
    {
        struct alias_case
        {
            const char* text;
            const char* alias;  // "" when none
        };
        // "dit Bébert" without a comma counts when a full stop closes it, but not when "est venu"
        // follows. An unquoted alias is cut after three words, so "John Ronald Reuel Smith" loses
        // its last one, while a quoted run of five words is dropped whole.
        const alias_case cases[] = {
            {"Paul Vodizu, dit Bébert.", "Bébert"},
            {"Paul Vodizu dit Bébert est venu", ""},
            {"Paul Vodizu dit Bébert.", "Bébert"},
            {"il a dit « Bonjour »", ""},
            {"Paul Vodizu dit « Bonjour »", ""},
            {"Paul Vodizu, dit « le Grand »", "le Grand"},
            {"Marie Martin alias Mimi", "Mimi"},
            {"alias Mimi", ""},
            {"sous le pseudonyme de Zorglub", "Zorglub"},
            {"son nom de plume d'Artagnan", "Artagnan"},
            {"surnom : Le Rouquin", "Le Rouquin"},
            {"nickname: John Ronald Reuel Smith", "John Ronald Reuel"},
            {"John Smith a.k.a. Bob", "Bob"},
            {"John Smith also known as Bobby Tables", "Bobby Tables"},
            {"un surnom-type Zorro", ""},
            {"surnom \"Un deux trois quatre cinq\"", ""},
            {"surnommé OK", ""},
            {"Giuseppe Verdi, detto il Cigno", ""},
            {"Luis García alias El Flaco", "El Flaco"},
            {"Hans Müller, stage name Hansi", "Hansi"},
        };
        for (const alias_case& c : cases) {
            SCOPED_TRACE(c.text);
            const std::vector<found> out = run_family(dlib::find_aliases, c.text);
            if (*c.alias == '\0') {
                // The message is evaluated only when the expectation fails, so front() is not
                // called on an empty vector.
                EXPECT_TRUE(out.empty()) << out.front().value;
                continue;
            }
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].value, c.alias);
            EXPECT_EQ(out[0].kind, KIND_PERSON);
            EXPECT_NEAR(out[0].score, 0.9, 1e-9);
            EXPECT_EQ(out[0].priority, dlib::pii_kind_priority(KIND_PERSON) + 10);
            EXPECT_TRUE(out[0].vouched);
        }
    }

    TEST(aliases, quotes_further_than_sixty_code_points_or_on_the_next_line)
    {
        // The third text opens the same way and is found, so the first two are refused for their
        // length and their line break, not for the opening word.
        EXPECT_TRUE(run_family(dlib::find_aliases, "surnom « " + std::string(61, 'x') + " »").empty());
        EXPECT_TRUE(run_family(dlib::find_aliases, "surnom « Le\nGrand »").empty());
        EXPECT_EQ(names_test::values(run_family(dlib::find_aliases, "surnom « Le Grand »")),
                  std::vector<std::string>{"Le Grand"});
    }

    TEST(aliases, nothing_when_person_is_disabled)
    {
        // This text yields "Mimi" in the examples above, so the empty result comes from the choice
        // of kinds.
        const dlib::pii_detector detector(names_test::only_kinds({KIND_ORG}));
        EXPECT_TRUE(run_family(dlib::find_aliases, "Marie Martin alias Mimi", detector).empty());
    }
}
