// The document job: its imposed columns, the text path of the format switch
// with its encodings and notes, the text-run driver's counts, and the
// protection of picture descriptions.
#include "engine/interface/document_job.h"

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/tag_shield.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/text_encoding.h"
#include "engine/interface/text_operations.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/tag_finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
    const std::string key32(32, '\x42');

    struct engine_with_terms
    {
        morvantel::engine engine{key32, {}};

        explicit engine_with_terms(const std::vector<validated_term>& terms) { engine.set_terms(terms); }

        morvantel::engine::impl& inner() const { return engine.implementation(); }
    };

    std::vector<std::string> notes_of(const document_report& report) { return report.notes; }
}

TEST(document_job, constructed_values_and_imposed_columns)
{
    const engine_with_terms e({});
    document_job job(*e.inner().pseudonymizer, nullptr);
    EXPECT_TRUE(job.name.empty());
    EXPECT_TRUE(job.first_job);
    EXPECT_FALSE(job.filter_removed_parts || job.write_substitutes || job.ascii_windows_1252);
    EXPECT_FALSE(job.picture || job.resolver || job.substitution_resolver || job.removal_finder);
    EXPECT_EQ(job.zip_limits.largest_member, 536870912u);
    EXPECT_EQ(job.zip_limits.total, 2147483648u);
    EXPECT_EQ(job.zip_limits.member_count, 20000u);
    EXPECT_EQ(job.zip_limits.ratio, 1100u);

    job.set_imposed_columns({{"Nom", KIND_PERSON},
                             {"NOM", KIND_ORG},  // folds like the first: dropped
                             {"Rue", KIND_NONE},
                             {" \xc2\xad ", KIND_EMAIL},  // folds to nothing
                             {"Émail", KIND_EMAIL}});
    ASSERT_EQ(job.imposed_columns.size(), 2u);
    EXPECT_EQ(job.imposed_columns[0].kind, KIND_PERSON);
    EXPECT_EQ(job.imposed_column_names, (std::vector<std::string>{"nom", "email"}));
    job.set_imposed_columns({});
    EXPECT_TRUE(job.imposed_columns.empty() && job.imposed_column_names.empty());
}

TEST(document_job, text_run_counts_blocks_and_keeps_blank_lines)
{
    const engine_with_terms e({{"Orion", "ORG", false}});
    dlib::pii_detector detector(e.inner().make_detector_options(),
                                dlib::tag_verifier_of(*e.inner().pseudonymizer));
    document_job job(*e.inner().pseudonymizer, &detector);
    document_report report;
    const std::string text = "Orion un\n  \t\nOrion deux\n\n\nfin";
    const std::string out = job.anonymize_text_run(text, report, false);
    EXPECT_EQ(report.text_runs, 3u);
    EXPECT_EQ(report.values.at("ORG"), 2u);
    EXPECT_NE(out.find(" un\n  \t\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" deux\n\n\nfin"), std::string::npos) << out;

    document_report back;
    EXPECT_EQ(job.anonymize_text_run(out, back, true), text);
    EXPECT_EQ(back.text_runs, 1u);
    EXPECT_EQ(back.tags_restored, 2u);

    // Without a detector a run can only be restored.
    document_job restorer(*e.inner().pseudonymizer, nullptr);
    EXPECT_THROW(restorer.anonymize_text_run("x", report, false), dlib::error);
    document_report again;
    EXPECT_EQ(restorer.anonymize_text_run(out, again, true), text);
}

// Each block of a run is replaced with the spans of its own detection, as
// the learning pass kept them for it: a value of every block, at another
// place in each, is gone from the output, which restores to the text.
TEST(document_job, text_run_replaces_each_block_with_its_own_spans)
{
    const engine_with_terms e({});
    dlib::pii_detector detector(e.inner().make_detector_options(),
                                dlib::tag_verifier_of(*e.inner().pseudonymizer));
    document_job job(*e.inner().pseudonymizer, &detector);
    const std::vector<std::string> values = {"jeanne.martin@example.org", "FR76 3000 6000 0112 3456 7890 189",
                                             "+33 6 12 34 56 78", "paul.girard@example.com"};
    std::string text;
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string& value = values[i % values.size()];
        text += std::string(i * 7, 'a') + (i == 0 ? "" : " ") + "Le dossier " + std::to_string(i) + " : " + value +
                (i % 3 == 0 ? " et la suite du paragraphe." : ".") + "\n\n";
    }
    for (const bool substitutes : {false, true}) {
        job.write_substitutes = substitutes;
        document_report report;
        const std::string out = job.anonymize_text_run(text, report, false);
        for (const std::string& value : values)
            EXPECT_EQ(out.find(value), std::string::npos) << value << " in " << out;
        if (!substitutes) {
            document_report back;
            EXPECT_EQ(job.anonymize_text_run(out, back, true), text);
        }
    }
}

// A text run counts the values of all its blocks by kind in one tally added
// to the report when it ends: the counts add to those the report held, the
// report keeps no tally after, and a tally the caller set gets the counts
// instead, for the caller to add.
TEST(document_job, text_run_adds_the_counts_of_every_block_to_the_report)
{
    const engine_with_terms e({{"Orion", "ORG", false}, {"Vega", "LOCATION", false}});
    dlib::pii_detector detector(e.inner().make_detector_options(),
                                dlib::tag_verifier_of(*e.inner().pseudonymizer));
    document_job job(*e.inner().pseudonymizer, &detector);
    const std::string text = "Orion un\n\nVega et Orion\n\nfin Vega\n\nOrion\n\nrien";
    for (const bool substitutes : {false, true}) {
        job.write_substitutes = substitutes;
        document_report report;
        report.values["ORG"] = 10;
        report.values["EMAIL"] = 1;
        job.anonymize_text_run(text, report, false);
        EXPECT_EQ(report.values, (std::map<std::string, std::uint64_t>{{"EMAIL", 1}, {"LOCATION", 2}, {"ORG", 13}}));
        EXPECT_EQ(report.value_tally, nullptr);

        document_report outer;
        kind_tally tally;
        outer.value_tally = &tally;
        job.anonymize_text_run(text, outer, false);
        EXPECT_TRUE(outer.values.empty());
        EXPECT_EQ(outer.value_tally, &tally);
        tally.add_to(outer.values);
        EXPECT_EQ(outer.values, (std::map<std::string, std::uint64_t>{{"LOCATION", 2}, {"ORG", 3}}));
    }
}

// The call after the learning pass of a text run comes once, when every
// distinct paragraph is learned, its scans settled, and before any is
// written out; the output is the same with it as without.
TEST(document_job, after_learning_comes_between_the_passes)
{
    const engine_with_terms e({{"Orion", "ORG", false}});
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "Paragraphe " + std::to_string(i % 4) + " pour Orion, tel. +33 6 12 34 56 " +
                std::to_string(10 + i % 4) + ".\n\n";
    std::string without;
    for (const bool called : {false, true}) {
        dlib::pii_detector detector(e.inner().make_detector_options(),
                                    dlib::tag_verifier_of(*e.inner().pseudonymizer));
        detector.learned_texts_outlive = true;
        document_job job(*e.inner().pseudonymizer, &detector);
        std::vector<std::size_t> learned;
        std::string out;
        if (called)
            job.after_learning = [&] {
                learned.push_back(detector.learned_scans.size());
                for (const auto& [paragraph, scans] : detector.learned_scans)
                    EXPECT_TRUE(scans->settled) << paragraph;
                EXPECT_EQ(out.size(), 0u);
            };
        document_report report;
        job.protect_text_run(text, report, out);
        if (!called) {
            without = out;
            continue;
        }
        EXPECT_EQ(learned, std::vector<std::size_t>{4});
        EXPECT_EQ(out, without);
    }
}

// Paragraphs that occur again keep their learned scans to their last
// occurrence, moved apart from the others: the output is the same whether
// the scans view the caller's text or copies of their own, every occurrence
// of a paragraph is protected alike, and no scan is left at the end.
TEST(document_job, repeated_paragraphs_keep_their_scans_apart)
{
    const engine_with_terms e({{"Orion", "ORG", false}});
    const std::string repeated[] = {
        "Merci de confirmer le virement sur le compte FR76 3000 6000 0112 3456 7890 189 avant la fin du mois.",
        "Please write to jeanne.martin@example.org before the end of the month, Orion said.",
    };
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += repeated[i % 2] + "\n\n";
        text += "Paragraphe " + std::to_string(i) + " pour Orion, tel. +33 6 12 34 56 " + std::to_string(10 + i) +
                ".\n\n";
    }
    std::string with_own_copies;  // the tags written when the scans keep copies of their texts
    for (const bool outlive : {false, true}) {
        dlib::pii_detector detector(e.inner().make_detector_options(),
                                    dlib::tag_verifier_of(*e.inner().pseudonymizer));
        detector.learned_texts_outlive = outlive;
        document_job job(*e.inner().pseudonymizer, &detector);
        job.write_substitutes = outlive;  // both ways of writing
        document_report report;
        const std::string out = job.anonymize_text_run(text, report, false);
        EXPECT_TRUE(detector.learned_scans.empty());
        EXPECT_EQ(report.text_runs, 80u);
        // Paragraphs 0 and 2 are the first repeated one, 1 and 3 the others.
        std::vector<std::string> paragraphs;
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t end = std::min(out.find("\n\n", at), out.size());
            paragraphs.push_back(out.substr(at, end - at));
            at = end + 2;
        }
        ASSERT_EQ(paragraphs.size(), 80u);
        for (std::size_t i = 4; i < paragraphs.size(); i += 4) {
            EXPECT_EQ(paragraphs[i], paragraphs[0]);
            EXPECT_EQ(paragraphs[i + 2], paragraphs[2]);
        }
        EXPECT_EQ(paragraphs[0].find("FR76"), std::string::npos) << paragraphs[0];
        EXPECT_EQ(paragraphs[2].find("jeanne"), std::string::npos) << paragraphs[2];
        if (!outlive)
            with_own_copies = out;
    }
    // The same run with the scans viewing the caller's text.
    dlib::pii_detector detector(e.inner().make_detector_options(), dlib::tag_verifier_of(*e.inner().pseudonymizer));
    detector.learned_texts_outlive = true;
    document_job job(*e.inner().pseudonymizer, &detector);
    document_report report;
    EXPECT_EQ(job.anonymize_text_run(text, report, false), with_own_copies);
}

TEST(document_job, restoring_text_keeps_or_chooses_the_encoding)
{
    const engine_with_terms e({{"Eloise", "PERSON", false}});  // matches "Éloïse" folded
    const dlib::pseudonymizer& p = *e.inner().pseudonymizer;
    const std::string tag = p.tag(KIND_PERSON, "Éloïse");
    const struct
    {
        std::string input;
        bool windows_1252;
        std::string output;
        std::string encoding;
        std::vector<std::string> notes;
    } rows[] = {
        // ASCII UTF-8 input restored to a non-ASCII text: UTF-8 unless asked.
        {"Nom: " + tag, false, "Nom: Éloïse", "utf-8",
         {"the restored text is written in UTF-8, the encoding of ASCII input is unknown"}},
        {"Nom: " + tag, true, "Nom: \xc9lo\xefse", "windows-1252",
         {"the restored text is written in Windows-1252, the encoding of its original"}},
        // UTF-16LE with its mark comes back in UTF-16LE.
        {encode_from_utf8("Nom: " + tag, ENCODING_UTF16LE), false,
         encode_from_utf8("Nom: Éloïse", ENCODING_UTF16LE), "utf-16le", {}},
        // Windows-1252 input stays Windows-1252.
        {"caf\xe9 " + tag, false, "caf\xe9 \xc9lo\xefse", "windows-1252",
         {"text decoded as Windows-1252 and written back in that encoding"}},
        // Unless what it now holds has no Windows-1252 byte: then UTF-8, never '?'.
        {"caf\xe9 " + p.tag(KIND_PERSON, "Łukasz"), false, "café Łukasz", "utf-8",
         {"text decoded as Windows-1252; it now holds characters that Windows-1252 cannot hold and is written in "
          "UTF-8"}},
    };
    for (const auto& row : rows) {
        dlib::pii_detector detector(e.inner().make_detector_options());
        document_job job(p, &detector);
        job.ascii_windows_1252 = row.windows_1252;
        document_report report;
        EXPECT_EQ(job.process(row.input, dlib::document_format::txt, report, true), row.output);
        EXPECT_EQ(report.encoding, row.encoding);
        EXPECT_EQ(notes_of(report), row.notes);
        EXPECT_EQ(report.operation, "restore");
        EXPECT_EQ(report.format, "txt");
        EXPECT_EQ(report.key_fingerprint, p.fingerprint());
    }

    // A Windows-1252 text whose protected form is plain ASCII gets both notes.
    dlib::pii_detector detector(e.inner().make_detector_options(), dlib::tag_verifier_of(p));
    document_job job(p, &detector);
    document_report report;
    const std::string out = job.process("\xc9lo\xefse ok", dlib::document_format::txt, report, false);
    EXPECT_EQ(out.rfind("[[PERSON:", 0), 0u) << out;
    EXPECT_EQ(notes_of(report),
              (std::vector<std::string>{"text decoded as Windows-1252 and written back in that encoding",
                                        "the protected text is plain ASCII: its restoration will be written in "
                                        "UTF-8, unless the caller knows its original was written in Windows-1252"}));
    EXPECT_EQ(report.encoding, "windows-1252");
    document_report euro;
    job.process("\xc9lo\xefse \x80", dlib::document_format::txt, euro, false);
    EXPECT_EQ(euro.notes.size(), 1u);  // the euro sign is not ASCII

    const struct
    {
        dlib::document_format format;
        std::string message;
    } refused[] = {
        {dlib::document_format::legacy_office,
         "binary or password protected Office file: save it as DOCX, XLSX or PPTX without password first"},
        {dlib::document_format::unknown, "unsupported document format"},
    };
    for (const auto& row : refused) {
        document_report r;
        try {
            job.process("x", row.format, r, false);
            ADD_FAILURE() << row.message;
        } catch (const dlib::error& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
    document_job restorer(p, nullptr);
    document_report r;
    EXPECT_THROW(restorer.process("x", dlib::document_format::docx, r, false), dlib::error);
}

TEST(protect_text, normalises_detects_and_cuts)
{
    const engine_with_terms e({{"Orion", "ORG", false}});
    const morvantel::engine::impl& inner = e.inner();
    morvantel::call_options tags;
    morvantel::call_options substitutes;
    substitutes.tags = false;

    document_report report;
    EXPECT_EQ(inner.protect_text(" \t\r\n  ", nullptr, report, tags), "");
    EXPECT_TRUE(report.values.empty());
    EXPECT_EQ(inner.protect_text("  une [A]\n\n photo ", nullptr, report, tags), "une (A) photo");

    const std::string tagged = inner.protect_text("Logo Orion.", nullptr, report, tags);
    EXPECT_EQ(dlib::restore_tags_in_text(*inner.pseudonymizer, tagged), "Logo Orion.");
    EXPECT_EQ(report.values.at("ORG"), 1u);

    // A tag that would straddle byte 1,000 is cut off before its "[[".
    const std::string tag = inner.pseudonymizer->tag(KIND_ORG, "Orion");
    const std::size_t before = 1000 - tag.size() / 2;
    const std::string long_text = std::string(before, 'a') + " Orion " + std::string(300, 'b');
    const std::string cut = inner.protect_text(long_text, nullptr, report, tags);
    EXPECT_EQ(cut, std::string(before, 'a') + " ...");

    // A substitute straddling byte 1,000 is cut off and not recorded (a
    // filler the models take for no value).
    document_report subs;
    const std::string straddling = std::string(997, 'x') + " Orion " + std::string(300, 'b');
    EXPECT_EQ(inner.protect_text(straddling, nullptr, subs, substitutes), std::string(997, 'x') + " ...");
    EXPECT_TRUE(subs.substitutions.empty());
    EXPECT_EQ(subs.values.at("ORG"), 1u);
    document_report kept;
    inner.protect_text("Orion " + std::string(1200, 'c'), nullptr, kept, substitutes);
    ASSERT_EQ(kept.substitutions.size(), 1u);
    EXPECT_TRUE(kept.substitutions[0].text);

    // Descriptions are read up to 16,384 bytes, never ending inside a character.
    std::string wide;
    while (wide.size() < 20000)
        wide += "\xc3\xa9";
    document_report r;
    EXPECT_EQ(inner.protect_text(wide, nullptr, r, tags).size(), 1003u);
}
