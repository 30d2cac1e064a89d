#include "engine/detect/contact/urls.h"
#include "engine/interface/text_case.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_set>

namespace
{

using contact_test::values_of;
using list = std::vector<std::string>;

struct url_result
{
    list urls;
    list protected_texts;
    std::vector<contact_test::found> inside;  // values found in public addresses
};

url_result urls(std::string_view utf8, const dlib::contact_scope& scope = contact_test::all_kinds(),
                std::vector<std::uint64_t> email_begins = {})
{
    const decoded_text text(utf8, true);
    std::vector<dlib::contact_candidate> out;
    std::vector<dlib::code_range> ranges;
    dlib::find_url_candidates(scope, utf8, text, email_begins, out, ranges);
    url_result result;
    for (const auto& f : contact_test::as_found(utf8, text, out)) {
        if (f.kind == KIND_URL) {
            result.urls.push_back(f.value);
            EXPECT_EQ(f.score, 0.9);
            EXPECT_EQ(f.priority, 95);
        } else {
            result.inside.push_back(f);
        }
    }
    for (const auto& r : ranges)
        result.protected_texts.push_back(utf8_range(text, utf8, r.begin, r.end));
    return result;
}

TEST(find_url_candidates, extent_of_an_address)
{
    const struct
    {
        const char* text;
        const char* address;
    } rows[] = {
        {"voir (https://example.org/page) ici", "https://example.org/page"},
        {"https://en.example.org/wiki/Foo_(bar) fin", "https://en.example.org/wiki/Foo_(bar)"},
        {"Allez sur www.example.com.", "www.example.com"},
        {"Vraiment http://example.com/?!", "http://example.com/"},
        {"HTTPS://EXAMPLE.COM/A", "HTTPS://EXAMPLE.COM/A"},
        {"<http://example.com/x>", "http://example.com/x"},
        {"\"http://example.com/q?a=1&b=2\"", "http://example.com/q?a=1&b=2"},
        {"http://example.com/a\xC2\xA0suite", "http://example.com/a"},
        {"[http://example.com]", "http://example.com"},
    };
    for (const auto& row : rows) {
        const auto r = urls(row.text);
        EXPECT_TRUE(r.urls.empty()) << row.text;
        EXPECT_EQ(r.protected_texts, list{row.address}) << row.text;
    }
    EXPECT_TRUE(urls("xhttp://example.com").protected_texts.empty());
    // A bracket ends an address: a bracketed host is left to the address
    // recognizers.
    EXPECT_EQ(urls("http://[2001:db8::1]:8080/").protected_texts, list{"http://"});
    EXPECT_TRUE(urls("http:/").protected_texts.empty());
}

TEST(find_url_candidates, evidence_of_a_personal_address)
{
    dlib::contact_scope scope = contact_test::all_kinds();
    scope.learned_domains = {"acme-conseil.fr"};
    const std::unordered_set<std::string> names{"vodizu"};
    scope.is_name_word = [&](std::string_view w) { return names.count(std::string(w)) != 0; };
    const struct
    {
        const char* text;
        bool personal;
    } rows[] = {
        {"https://user:secret@example.com/", true},
        {"http://192.168.1.10/admin", true},
        {"https://www.linkedin.com/in/jeanne-vodizu-123", true},
        {"linkedin.com/in/someone", true},
        {"https://fr.linkedin.com/in/someone", true},
        {"https://www.linkedin.com/in/", false},
        {"https://www.linkedin.com/", false},
        {"https://github.com/someone", true},
        {"https://www.github.com/", false},
        {"https://www.youtube.com/@channel", true},
        {"https://www.youtube.com/watch?v=abc", false},
        {"https://intranet.acme-conseil.fr/equipe", true},
        {"https://acme-conseil.fr", true},
        {"https://notacme-conseil.fr", false},
        {"https://example.com/team/vodizu", true},
        {"https://example.com/team/vo", false},
        {"https://example.com/produits", false},
    };
    for (const auto& row : rows) {
        const auto r = urls(row.text, scope);
        EXPECT_EQ(!r.urls.empty(), row.personal) << row.text;
        EXPECT_EQ(r.protected_texts.empty(), row.personal) << row.text;
    }
    // An e-mail address found inside the address.
    EXPECT_EQ(urls("https://example.com/contact?to=jean@example.fr", contact_test::all_kinds(), {31}).urls,
              list{"https://example.com/contact?to=jean@example.fr"});
    // Every address is personal when the option is off.
    dlib::contact_scope all = contact_test::all_kinds();
    all.personal_urls_only = false;
    EXPECT_EQ(urls("https://example.com/produits", all).urls, list{"https://example.com/produits"});
}

TEST(find_url_candidates, disabled_url_kind)
{
    const auto scope = contact_test::without(KIND_URL);
    const auto personal = urls("http://192.168.1.10/admin", scope);
    EXPECT_TRUE(personal.urls.empty());
    EXPECT_TRUE(personal.protected_texts.empty());
    EXPECT_EQ(urls("https://example.com/produits", scope).protected_texts, list{"https://example.com/produits"});
}

// A public address stays protected, but the telephone numbers, cards, IBANs
// and e-mail addresses in its path and query are still found and left open.
TEST(find_url_candidates, values_inside_a_public_address_stay_found)
{
    const auto r = urls("Voir https://example.com/rappel?tel=0612345678&carte=4111111111111111 svp");
    EXPECT_TRUE(r.urls.empty());
    EXPECT_EQ(r.protected_texts, (list{"https://example.com/rappel?tel=", "&carte="}));
    list inside;  // both telephone recognizers find the number
    for (const auto& f : r.inside)
        if (std::find(inside.begin(), inside.end(), f.value) == inside.end())
            inside.push_back(f.value);
    EXPECT_EQ(inside, (list{"0612345678", "4111111111111111"}));

    const auto iban = urls("https://bank.example/pay?iban=FR1420041010050500013M02606&x=1");
    ASSERT_EQ(iban.inside.size(), 1u);
    EXPECT_EQ(iban.inside[0].value, "FR1420041010050500013M02606");
    EXPECT_EQ(iban.inside[0].kind, KIND_IBAN);
    EXPECT_EQ(iban.protected_texts, (list{"https://bank.example/pay?iban=", "&x=1"}));

    // The host itself is not searched, and a plain page has nothing open.
    const auto host = urls("https://0612345678.example.com/page");
    EXPECT_TRUE(host.inside.empty());
    EXPECT_EQ(host.protected_texts, list{"https://0612345678.example.com/page"});
}

TEST(find_listed_url_candidates, mentions_of_learned_domains)
{
    dlib::contact_scope scope = contact_test::all_kinds();
    scope.learned_domains = {"acme-conseil.fr"};
    auto listed = [&](std::string_view utf8, const dlib::contact_scope& s) {
        const decoded_text text(utf8, true);
        std::vector<dlib::contact_candidate> out;
        dlib::find_listed_url_candidates(s, utf8, text, out);
        return values_of(contact_test::as_found(utf8, text, out), KIND_URL);
    };
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"Voir acme-conseil.fr pour tout", {"acme-conseil.fr"}},
        {"Voir ACME-Conseil.FR.", {"ACME-Conseil.FR"}},
        {"Voir intranet.acme-conseil.fr/equipe/plan.pdf), merci", {"intranet.acme-conseil.fr/equipe/plan.pdf"}},
        {"Voir acme-conseil.fr/equipe.", {"acme-conseil.fr/equipe"}},
        {"écrire à jean@acme-conseil.fr", {}},
        {"https://acme-conseil.fr", {}},
        {"acme-conseil.fr@x", {}},
        {"acme-conseil.frx", {}},
        {"acme-conseil.fr.com", {}},
        {"xacme-conseil.fr", {}},
        {"Où: acme-conseil.fr", {"acme-conseil.fr"}},
        {"Une longue phrase AZ@[`z puis ACME-CONSEIL.FR/Plan-Z ici", {"ACME-CONSEIL.FR/Plan-Z"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(listed(row.text, scope), row.expected) << row.text;
    EXPECT_TRUE(listed("acme-conseil.fr", contact_test::without(KIND_URL)).empty());
}

TEST(find_path_user_name_candidates, user_folders_of_paths)
{
    auto names = [](std::string_view text) {
        return values_of(contact_test::run(dlib::find_path_user_name_candidates, text), KIND_ID);
    };
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"C:\\Users\\jvodizu\\Documents", {"jvodizu"}},
        {"C:\\Users\\Public\\Documents", {}},
        {"/home/shared/", {}},
        {"/home/x/", {}},
        {"see /home/anna.", {"anna"}},
        {"C:\\Users\\Anna Berg\\Desktop", {"Anna Berg"}},
        {"C:\\Users\\Anna Berg est partie", {"Anna"}},
        {"(C:\\Users\\marc)", {"marc"}},
        {"C:\\Users\\marc, puis", {"marc"}},
        {"\\USERS\\marc\\x and /Home/lea/y", {"marc", "lea"}},
        {"/Users/Default User/Library", {}},
        {"C:\\Documents and Settings\\paul\\Bureau", {"paul"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(names(row.text), row.expected) << row.text;
    const auto found = contact_test::run(dlib::find_path_user_name_candidates, "/home/anna/");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].score, 0.8);
    EXPECT_EQ(found[0].priority, 70);
}

}  // namespace

namespace
{

// The code points from i, each lowered, spell the ASCII word (and the text
// does not run past the end).
bool spells_lowered_at(const decoded_text& text, std::size_t i, std::string_view word)
{
    if (i > text.size() || word.size() > text.size() - i)
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower_code_point(text.code_points[i + k]) != static_cast<unsigned char>(word[k]))
            return false;
    return true;
}

// The walk of the user folders as it was written first, one walk per
// prefix: the single walk over the slashes must find what it finds, in its
// order.
void path_user_names_by_prefix(const decoded_text& text, std::vector<dlib::contact_candidate>& out)
{
    constexpr std::string_view prefixes[] = {"\\users\\", "/users/", "/home/", "\\documents and settings\\"};
    constexpr std::string_view generic[] = {"public", "default", "all users", "shared", "default user",
                                            "administrator"};
    const std::size_t n = text.size();
    const auto at = [&](std::size_t i) { return i < n ? text.code_points[i] : 0; };
    const auto spells_at = [&](std::size_t i, std::string_view word) { return spells_lowered_at(text, i, word); };
    auto ends_name = [](std::uint32_t c) {
        return c == '\\' || c == '/' || c == '"' || c == ':' || c == '<' || c == '>' || c == '|' ||
               (c >= '\t' && c <= '\r') || c == 0x2028 || c == 0x2029 || c == ')' || c == ',' || c == ';';
    };
    auto is_blank = [](std::uint32_t c) {
        return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
               c == 0x3000;
    };
    for (std::string_view prefix : prefixes) {
        std::size_t a = 0;
        while (a + prefix.size() < n) {
            if (!spells_at(a, prefix)) {
                ++a;
                continue;
            }
            const std::size_t b = a + prefix.size();
            std::size_t k = b;
            while (k < n) {
                const std::uint32_t c = text.code_points[k];
                if (ends_name(c))
                    break;
                if (is_blank(c)) {
                    std::size_t look = k;
                    int blanks = 0;
                    while (look < n && blanks < 4 && look < k + 48) {
                        const std::uint32_t d = text.code_points[look];
                        if (ends_name(d))
                            break;
                        if (is_blank(d))
                            ++blanks;
                        ++look;
                    }
                    if (look < n && (at(look) == '\\' || at(look) == '/'))
                        k = look;
                    break;
                }
                ++k;
            }
            std::size_t stop = k;
            while (stop > b) {
                const std::uint32_t c = text.code_points[stop - 1];
                if (!is_blank(c) && !(c >= '\t' && c <= '\r') && c != 0x2028 && c != 0x2029 && c != '.')
                    break;
                --stop;
            }
            if (stop - b >= 2) {
                std::string name;
                for (std::size_t j = b; j < stop; ++j)
                    append_utf8(name, text.code_points[j]);
                if (std::find(std::begin(generic), std::end(generic), fold_text(name)) == std::end(generic))
                    out.push_back({b, stop, KIND_ID, 0.8, 0, 70});
            }
            a = std::max(a, stop > 0 ? stop - 1 : 0) + 1;
        }
    }
}

TEST(find_path_user_name_candidates, one_walk_finds_what_a_walk_per_prefix_finds)
{
    std::mt19937 random(11);
    std::size_t found = 0;
    for (int round = 0; round < 3000; ++round) {
        // Prefixes that overlap ("/users/" inside "\\users\\" written with
        // both slashes), run into each other ("/home/home/anna", where the
        // walk resumes past the first name) or end the text.
        const std::string utf8 = contact_test::random_text(
            random,
            {"\\Users\\", "/users/", "/HOME/", "/home/", "\\Documents and Settings\\", "\\", "/", "anna", "Anna Berg",
             "public", "Default User", "x", "\\users/", "/users\\", "C:", "users", "home", "\xC4\xB0",
             "\xE1\xBA\x9E"},
            static_cast<std::size_t>(random() % 40));
        const decoded_text text(utf8, true);
        std::vector<dlib::contact_candidate> expected;
        path_user_names_by_prefix(text, expected);
        std::vector<dlib::contact_candidate> actual;
        dlib::find_path_user_name_candidates(contact_test::all_kinds(), text, actual);
        ASSERT_EQ(contact_test::describe(actual), contact_test::describe(expected)) << utf8;
        found += expected.size();
    }
    // The texts hold names of every prefix, often several.
    EXPECT_GT(found, 1000u);
}

}  // namespace

namespace
{

// The search of the learned domains as it was written first, over a copy
// of the text with its ASCII capitals lowered: the search over the text
// itself must find what it finds, in its order.
void listed_urls_in_lowered_copy(const dlib::contact_scope& scope, std::string_view utf8, const decoded_text& text,
                                 std::vector<dlib::contact_candidate>& out)
{
    if (scope.learned_domains.empty() || !scope.enabled(KIND_URL))
        return;
    std::string lowered(utf8);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    auto host_char = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    const std::size_t size = lowered.size();
    for (const std::string& domain : scope.learned_domains) {
        if (domain.empty())
            continue;
        for (std::size_t found = lowered.find(domain); found != std::string::npos;
             found = lowered.find(domain, found + domain.size())) {
            const std::size_t n = found;
            std::size_t end = n + domain.size();
            if (end < size) {
                const auto after = static_cast<unsigned char>(lowered[end]);
                if (host_char(after) &&
                    !(after == '.' && (end + 1 == size || !host_char(static_cast<unsigned char>(lowered[end + 1])))))
                    continue;
            }
            if (n > 0 && host_char(static_cast<unsigned char>(lowered[n - 1])) && lowered[n - 1] != '.')
                continue;
            std::size_t start = n;
            while (start > 0 && host_char(static_cast<unsigned char>(lowered[start - 1])))
                --start;
            while (start < n && (lowered[start] == '.' || lowered[start] == '-'))
                ++start;
            if (start > 0) {
                const char before = lowered[start - 1];
                if (before == '@' || before == '/' || before == ':')
                    continue;
            }
            if (end < size && lowered[end] == '@')
                continue;
            if (end < size && lowered[end] == '/') {
                const std::size_t occurrence_end = end;
                while (end < size && std::string_view(" \t\n\r\"<>)]").find(lowered[end]) == std::string_view::npos)
                    ++end;
                while (end > occurrence_end && std::string_view(".,;:").find(lowered[end - 1]) != std::string_view::npos)
                    --end;
            }
            const auto begin_cp = static_cast<std::uint64_t>(
                std::lower_bound(text.offsets.begin(), text.offsets.end(), start) - text.offsets.begin());
            const auto end_cp = static_cast<std::uint64_t>(
                std::lower_bound(text.offsets.begin(), text.offsets.end(), end) - text.offsets.begin());
            if (begin_cp < end_cp && end_cp <= text.size())
                out.push_back({begin_cp, end_cp, KIND_URL, 0.9, 0, 95});
        }
    }
}

TEST(find_listed_url_candidates, search_over_the_text_finds_what_a_lowered_copy_finds)
{
    std::mt19937 random(23);
    dlib::contact_scope scope = contact_test::all_kinds();
    // Domains that overlap ("aa.aa" in "aa.aa.aa"), share their first and
    // last byte with common text, hold bytes whose 0x20 bit is the only
    // difference from a capital ("-" and "\r", "." and "\x0E"), one of a
    // single byte, and one with a capital (never found in lowered text).
    scope.learned_domains = {"a", "aa.aa", "acme-conseil.fr", "e.e", "x-y.fr", "zo.zo", "Zo.fr"};
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string utf8 = contact_test::random_text(
            random,
            {"acme-conseil.fr", "ACME-Conseil.FR", "acme\rconseil.fr", "acme-conseil\x0E" "fr", "aa.aa", "AA.aa.AA",
             "e.e", "E.E.e", "x-y.fr", "X-Y.FR/", "x\ry.fr", "zo.zo", "ZO.ZO", "Zo.fr", "/plan.pdf", "@", "/", ":",
             "www.", "intranet.", "0", "-", "\xC3\x89.e"},
            static_cast<std::size_t>(random() % 60));
        const decoded_text text(utf8, true);
        std::vector<dlib::contact_candidate> expected;
        listed_urls_in_lowered_copy(scope, utf8, text, expected);
        std::vector<dlib::contact_candidate> actual;
        dlib::find_listed_url_candidates(scope, utf8, text, actual);
        ASSERT_EQ(contact_test::describe(actual), contact_test::describe(expected)) << utf8;
        found += expected.size();
    }
    // The texts hold mentions of every domain, often several.
    EXPECT_GT(found, 4000u);
}

}  // namespace

namespace
{

// The addresses as they were first found, by a test at every place of the
// text: their extents, each of which find_url_candidates proposes whole when
// every address is personal.
std::vector<std::pair<std::uint64_t, std::uint64_t>> addresses_place_by_place(const decoded_text& text)
{
    const std::size_t n = text.size();
    const auto at = [&](std::size_t i) -> std::uint32_t { return i < n ? text.code_points[i] : 0; };
    const auto spells_at = [&](std::size_t i, std::string_view word) { return spells_lowered_at(text, i, word); };
    constexpr std::pair<std::string_view, std::string_view> profiles[] = {
        {"linkedin.com", "/in/"},   {"linkedin.com", "/pub/"}, {"facebook.com", "/"}, {"fb.com", "/"},
        {"twitter.com", "/"},       {"x.com", "/"},            {"instagram.com", "/"}, {"github.com", "/"},
        {"gitlab.com", "/"},        {"xing.com", "/"},         {"tiktok.com", "/@"},   {"youtube.com", "/@"},
        {"medium.com", "/@"},       {"threads.net", "/@"},     {"bsky.app", "/profile/"},
    };
    const auto starts_at = [&](std::size_t i) {
        if (spells_at(i, "http://") || spells_at(i, "https://") || spells_at(i, "www."))
            return true;
        for (const auto& [host, path] : profiles) {
            if (!spells_at(i, host) || !spells_at(i + host.size(), path))
                continue;
            const std::uint32_t c = at(i + host.size() + path.size());
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
                return true;
        }
        return false;
    };
    const auto ends_address = [](std::uint32_t c) {
        return std::u32string_view(U" \t\n\v\f\r{|}\u00A0\u00AB\u00BB\u1680\u2028\u2029\u202F\u205F\u3000\"<>[]`")
                       .find(static_cast<char32_t>(c)) != std::u32string_view::npos ||
               (c >= 0x2000 && c <= 0x200A);
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::size_t i = 0; i < n;) {
        if ((i > 0 && is_letter_or_digit(text.code_points[i - 1])) || !starts_at(i)) {
            ++i;
            continue;
        }
        std::size_t e = i;
        int depth = 0;
        for (; e < n && !ends_address(text.code_points[e]); ++e) {
            if (text.code_points[e] == '(')
                ++depth;
            else if (text.code_points[e] == ')' && depth-- == 0)
                break;
        }
        while (e > i && std::u32string_view(U"!',.:;?").find(static_cast<char32_t>(text.code_points[e - 1])) !=
                            std::u32string_view::npos)
            --e;
        if (i < e)
            out.push_back({i, e});
        i = e + 1;
    }
    return out;
}

TEST(find_url_candidates, walk_over_the_separators_finds_what_a_test_at_every_place_finds)
{
    std::mt19937 random(31);
    dlib::contact_scope scope = contact_test::all_kinds();
    scope.personal_urls_only = false;
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        // Forms whole, cut and run together, with capitals, with the
        // dotted capital I (a code point beyond ASCII that lowers to an
        // ASCII letter), behind letters, and separators behind letters that
        // end no form, alone or as the last of two.
        const std::string utf8 = contact_test::random_text(
            random,
            {"http://", "HTTPS://", "https:", "http", "www.", "WWW", "ww.", "x.com/", "X.COM/a", "linkedin.com/in/",
             "LinkedIn.com/pub/", "tiktok.com/@", "\xC4\xB0nstagram.com/", "bsky.app/profile/",
             "github.com/", "fb.com/", "youtube.com/@", "threads.net/@", "medium.com/@", "xing.com/", "a1", "_",
             "example.org/", "p:", "s.", "d.", "ap:", "sps:", "ds.", "nds.", "x.", "ax.", "(", ")", "/", "@", "?"},
            static_cast<std::size_t>(random() % 50));
        const decoded_text text(utf8, true);
        std::vector<dlib::contact_candidate> out;
        std::vector<dlib::code_range> ranges;
        dlib::find_url_candidates(scope, utf8, text, {}, out, ranges);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> urls;
        for (const dlib::contact_candidate& c : out)
            urls.push_back({c.begin, c.end});
        const auto expected = addresses_place_by_place(text);
        ASSERT_EQ(urls, expected) << utf8;
        EXPECT_TRUE(ranges.empty()) << utf8;
        found += expected.size();
    }
    // The texts hold addresses of many forms, often several.
    EXPECT_GT(found, 4000u);
}

}  // namespace
