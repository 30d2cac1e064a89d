/*
 * Checks which spans of a text are reported as e-mail addresses and as @ handles, and with what
 * score, bonus and priority. Two helpers run a finder over a text and reduce its candidates to the
 * values of one kind, so that a table row is just a text and the list expected from it. An empty
 * list means that the text must be refused. Where scores are checked, the test keeps the
 * candidates themselves.
 */
#include "engine/detect/contact/email_handles.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

namespace
{

using contact_test::run;
using contact_test::values_of;

// find_email_candidates takes no scope, so the lambda accepts the one that run hands over and
// drops it.
std::vector<std::string> emails(std::string_view text)
{
    return values_of(run([](const dlib::contact_scope&, const decoded_text& t,
                            std::vector<dlib::contact_candidate>& out) { dlib::find_email_candidates(t, out); },
                         text),
                     KIND_EMAIL);
}

std::vector<std::string> handles(std::string_view text, const dlib::contact_scope& scope = contact_test::all_kinds())
{
    return values_of(run(dlib::find_handle_candidates, text, scope), KIND_ID);
}

using list = std::vector<std::string>;

TEST(find_email_candidates, spans_of_addresses)
{
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"Écrire à jean.dupont+news@mail.example.co.uk demain", {"jean.dupont+news@mail.example.co.uk"}},
        {"jean@example.fr", {"jean@example.fr"}},
        {"(contact: anna_berg@exemple.org).", {"anna_berg@exemple.org"}},
        {"l'adresse .marc@example.com", {"marc@example.com"}},
        {"'marc@example.com'", {"marc@example.com"}},
        {"end of sentence: someone@example.com.", {"someone@example.com"}},
        {"trailing hyphen someone@example.com- next", {"someone@example.com"}},
        {"éloïse.müller@exämple.de", {"éloïse.müller@exämple.de"}},
        {"two: a@b.cd, c@d.ef", {"a@b.cd", "c@d.ef"}},
        {"\nfirst@line.org\nsecond@line.org", {"first@line.org", "second@line.org"}},
        // Refused shapes.
        {"marc.@example.com", {}},
        {"marc@example.c0m", {}},
        {"marc@example.c", {}},
        {"marc@example..com", {}},
        {"marc@localhost", {}},
        {"@example.com", {}},
        {"marc@", {}},
        {"marc@ab", {}},
        {"price 5 @ 3.50 each", {}},
        {"user@exemple.côm", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(emails(row.text), row.expected) << row.text;
}

TEST(find_email_candidates, score_and_priority_bonus)
{
    const auto found = run([](const dlib::contact_scope&, const decoded_text& t,
                              std::vector<dlib::contact_candidate>& out) { dlib::find_email_candidates(t, out); },
                           "x jean@example.fr");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].score, 0.99);
    EXPECT_EQ(found[0].bonus, 0);
    EXPECT_EQ(found[0].priority, 0);
}

TEST(find_handle_candidates, spans_of_handles)
{
    // The span includes the @ but not a dot at its end. Two characters after the @ are enough, one
    // is too few and 31 are too many; digits pass beside letters but not alone. What stands next
    // to the handle counts as well: a letter before the @, a second @ or an opening bracket after
    // the name refuses it.
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"merci @jean_dupont pour", {"@jean_dupont"}},
        {"@anna", {"@anna"}},
        {"(@marc.berg.)", {"@marc.berg"}},
        {"cc: @team42, @ab", {"@team42", "@ab"}},
        {"\"@quoted\"", {"@quoted"}},
        {"« @guillemet", {"@guillemet"}},
        // Tags of comments, annotations and style sheets, in any case.
        {" * @param value the value", {}},
        {"@Override", {}},
        {"@media screen", {}},
        {"hi @everyone", {}},
        // Shapes that are no handle.
        {"marc@example.com", {}},
        {"@a", {}},
        {"@123", {}},
        {"@jean@example", {}},
        {"@call(x)", {}},
        {"x@handle", {}},
        {"@abcdefghijabcdefghijabcdefghijk", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(handles(row.text), row.expected) << row.text;
}

TEST(find_handle_candidates, bonus_and_disabled_kind)
{
    const auto found = run(dlib::find_handle_candidates, "hi @jean_dupont");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].score, 0.8);
    EXPECT_EQ(found[0].bonus, 2);
    // With its kind switched off in the scope, the same text that gave one handle above must give
    // none.
    EXPECT_TRUE(handles("hi @jean_dupont", contact_test::without(KIND_ID)).empty());
}

}  // namespace
