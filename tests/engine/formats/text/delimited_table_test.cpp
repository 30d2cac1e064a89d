// The delimited table anonymizer through the document job: tables of every
// delimiter, quoting, line end and encoding protected and restored to their
// exact bytes, the header and the imposed columns, the writing of changed
// cells, the plain-text fallback, the vote of name columns, and the outputs
// read by python3's csv module.
#include "engine/formats/text/delimited_table.h"

#include "engine/interface/text_encoding.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "tests/engine/formats/driver_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using driver_testing::driver_fixture;
using dlib::document_format;

namespace
{
    // The e-mail address planted in the first table is not among these terms, yet it must
    // disappear from the output as well.
    const std::vector<validated_term> terms = {{"Dupont", "PERSON", false},
                                               {"Martin", "PERSON", false},
                                               {"Orion", "ORG", false},
                                               {"Lyon", "LOCATION", false}};

    // The planted values must be absent from the protected output. Other cells, such as "Paris",
    // are not checked for that. The encoding is used by the Python reader alone; the job receives
    // just the bytes and the name.
    struct table_case
    {
        const char* label;
        std::string name;
        std::string bytes;
        char delimiter;
        const char* encoding;  // of python3's reader
        std::vector<std::string> planted;
    };

    const std::vector<table_case>& tables()
    {
        // The list is built on the first call and lives until the program ends, so the returned
        // reference stays valid for both tests that walk it.
        static const std::vector<table_case> cases = {
            {"comma", "clients.csv",
             "id,client,ville,contact\n1,Dupont,Lyon,jean.dupont@example.com\n2,Martin,Paris,\n3,Orion,,x\n", ',',
             "utf-8", {"Dupont", "Martin", "Orion", "Lyon", "jean.dupont@example.com"}},
            {"semicolon with CR LF and no final line end", "clients.csv",
             "client;note\r\nDupont;vu \xc3\xa0 Lyon\r\n\r\nMartin;\"dit \"\"oui\"\"\"\r\nOrion;fin", ';', "utf-8",
             {"Dupont", "Martin", "Orion", "Lyon"}},
            {"tab", "clients.tsv", "nom\tville\nDupont\tLyon\nMartin\tLyon\n", '\t', "utf-8",
             {"Dupont", "Martin", "Lyon"}},
            {"quoted fields with line breaks", "notes.csv",
             "a,b,c\n\"Dupont\nMartin\",\"x, y\",\"Orion \"\"SA\"\"\"\n\"\",plain,\"Lyon\"\n", ',', "utf-8",
             {"Dupont", "Martin", "Orion", "Lyon"}},
            {"byte-order mark", "bom.csv", "\xef\xbb\xbfnom,ville\nDupont,Lyon\nMartin,Lyon\n", ',', "utf-8-sig",
             {"Dupont", "Martin", "Lyon"}},
            {"Windows-1252", "latin.csv", "nom;remarque\nDupont;caf\xe9 \xe0 Lyon\nMartin;d\xe9j\xe0 vu\n", ';',
             "cp1252", {"Dupont", "Martin", "Lyon"}},
        };
        return cases;
    }

    struct csv_file
    {
        std::filesystem::path path;
        char delimiter;
        const char* encoding;
    };

    // "rows:cols,cols,..." per file, one line each, as python3's csv module
    // reads them (one interpreter for all files).
    std::vector<std::string> python_shapes(const std::filesystem::path& folder, const std::vector<csv_file>& files)
    {
        // The script holds one tuple of path, delimiter and encoding per file. A tab is written as
        // the escape \t inside Python quotes, and the paths are raw strings so that backslashes
        // keep their meaning.
        std::string script = "import csv\nfor p,d,e in [\n";
        for (const csv_file& file : files)
            script += "  (" + std::string("r'") + file.path.string() + "', " +
                      (file.delimiter == '\t' ? std::string("'\\t'") : std::string("'") + file.delimiter + "'") +
                      ", '" + file.encoding + "'),\n";
        // Opening with newline='' hands line ends to the csv module unchanged, which matters for
        // CR LF and for breaks inside quoted fields. The tab table, three records of two fields,
        // prints as "3:2,2,2".
        script += "]:\n  rows=list(csv.reader(open(p,newline='',encoding=e),delimiter=d))\n"
                  "  print(str(len(rows))+':'+','.join(str(len(r)) for r in rows))\n";
        const auto script_path = folder / "shapes.py";
        driver_testing::write_file(script_path, script);
        std::string out;
        // Error output is merged into the captured text, so a Python traceback shows in the
        // failure message. EXPECT is needed because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(driver_testing::run("python3 " + script_path.string() + " 2>&1", &out), 0) << out;
        std::vector<std::string> lines;
        std::size_t start = 0;
        // A line counts once its line feed is found, and print ends every line with one. Anything
        // after the last line feed is dropped.
        for (std::size_t nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n', start)) {
            lines.push_back(out.substr(start, nl - start));
            start = nl + 1;
        }
        return lines;
    }
}

TEST(delimited_table, tables_come_back_byte_for_byte)
{
    const driver_fixture f(terms);
    // Every table runs twice, first with tags and then with substitutes, because both forms must
    // be reversible.
    for (const bool substitutes : {false, true}) {
        for (const auto& table : tables()) {
            SCOPED_TRACE(std::string(table.label) + (substitutes ? " (substitutes)" : " (tags)"));
            document_report report;
            const std::string out = f.protect(table.bytes, document_format::csv, table.name, report, substitutes);
            EXPECT_EQ(report.format, "csv");
            // The planted values are plain ASCII, so this byte search works for the Windows-1252
            // table too.
            for (const std::string& value : table.planted)
                EXPECT_EQ(out.find(value), std::string::npos) << value << "\n" << out;
            // Restoring takes the substitutions recorded in the first report, which is why that
            // report is kept. Comparing whole strings covers the byte-order mark, quoting, line
            // ends and encoding at once.
            document_report back;
            EXPECT_EQ(f.restore(out, document_format::csv, table.name, back, report.substitutions), table.bytes)
                << out;
        }
    }
}

TEST(delimited_table, python_csv_reads_the_same_shape)
{
    // GTEST_SKIP returns from the test, so nothing below runs without an interpreter.
    if (!driver_testing::have_tool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const driver_fixture f(terms);
    const auto folder = driver_testing::scratch_folder("table-python");
    std::vector<csv_file> originals;
    std::vector<csv_file> outputs;
    int n = 0;
    for (const bool substitutes : {false, true}) {
        for (const auto& table : tables()) {
            // The running number keeps files apart: several tables share the name "clients.csv",
            // and every table is written once per mode.
            const std::string stem = std::to_string(n++) + "-";
            const auto original = folder / (stem + "original-" + table.name);
            driver_testing::write_file(original, table.bytes);
            originals.push_back({original, table.delimiter, table.encoding});
            document_report report;
            const auto protected_path = folder / (stem + table.name);
            driver_testing::write_file(protected_path,
                                       f.protect(table.bytes, document_format::csv, table.name, report, substitutes));
            outputs.push_back({protected_path, table.delimiter, table.encoding});
        }
    }
    const std::vector<std::string> expected = python_shapes(folder, originals);
    // Both lists come from the same helper, so two empty ones would compare equal if Python
    // printed nothing. Checking the count first rules that out.
    EXPECT_EQ(expected.size(), originals.size());
    EXPECT_EQ(python_shapes(folder, outputs), expected);
    std::filesystem::remove_all(folder);
}

TEST(delimited_table, changed_cells_are_quoted_as_they_need)
{
    const driver_fixture f(terms);
    const dlib::pseudonymizer& p = f.pseudonymizer();
    // Expected tags are computed with the fixture's own pseudonymizer, so the rows below don't
    // depend on how a tag is spelled.
    const std::string org = p.tag(KIND_ORG, "Orion");
    const std::string comma = p.tag(KIND_ORG, "Orion, Lyon");
    // Restoring goes from the substitute to its tag and from there to "Orion, Lyon". That value
    // contains the delimiter, so writing it back without quotes would add a column.
    const std::vector<morvantel::substitution> known = {{"Zqxv Wopl", comma, true}};
    const struct
    {
        const char* label;
        std::string input;
        std::string output;
        bool restore;
    } rows[] = {
        // A quoted cell keeps its quotes and doubles those of its new text;
        // an unchanged quoted cell keeps its bytes.
        {"quoted", "a,b\n\"Orion \"\"SA\"\"\",\"x \"\"y\"\"\"\n", "a,b\n\"" + org + " \"\"SA\"\"\",\"x \"\"y\"\"\"\n",
         false},
        // A restored value holding the delimiter is written quoted.
        {"restored delimiter", "a,b\nZqxv Wopl,x\n", "a,b\n\"Orion, Lyon\",x\n", true},
        {"quoted tag", "a,b\n\"" + comma + "\",x\n", "a,b\n\"Orion, Lyon\",x\n", true},
        // A text without delimiter is one record of a .csv file.
        {"single record", "Orion", org, false},
    };
    // The restore flag picks the direction: such rows start from protected text and receive the
    // known substitution, the others are protected with tags.
    for (const auto& row : rows) {
        document_report report;
        const std::string out = row.restore ? f.restore(row.input, document_format::csv, "t.csv", report, known)
                                            : f.protect(row.input, document_format::csv, "t.csv", report);
        EXPECT_EQ(out, row.output) << row.label;
    }

    // A file without a name is read as ".csv".
    const auto detector = f.detector();
    // The job gets a raw pointer, so the detector is declared before it and destroyed after it.
    // The job's name is left unset on purpose.
    document_job job(p, detector.get());
    document_report report;
    EXPECT_EQ(anonymize_delimited_table(job, "Orion;x", report, false), org + ";x");
    // No note means that the table path was taken and not the plain-text fallback.
    EXPECT_TRUE(report.notes.empty());
}

TEST(delimited_table, unreadable_tables_go_through_plain_text)
{
    const driver_fixture f(terms);
    // The quote before "Orion" is never closed, so the text cannot be split into cells.
    const std::string text = "a,b\n\"Orion,open\n";
    document_report report;
    const std::string out = f.protect(text, document_format::csv, "t.csv", report);
    EXPECT_EQ(report.notes, std::vector<std::string>{std::string(plain_text_table_note)});
    // The report names the format really used, although csv was asked for. The term must still be
    // protected on this path.
    EXPECT_EQ(report.format, "txt");
    EXPECT_EQ(out.find("Orion"), std::string::npos) << out;
    document_report back;
    // The protected text still has its open quote, so restoring takes the same fallback and
    // returns the exact bytes.
    EXPECT_EQ(f.restore(out, document_format::csv, "t.csv", back), text);
    EXPECT_EQ(back.format, "txt");
}

TEST(delimited_table, header_cells_stay_and_imposed_columns_take_substitutes)
{
    const driver_fixture f(terms);
    // Two field labels make a header; its cells are never replaced.
    document_report labelled;
    const std::string header = "Nom,Email\nDupont,jean.dupont@example.com\n";
    const std::string out = f.protect(header, document_format::csv, "t.csv", labelled);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(out.rfind("Nom,Email\n", 0), 0u) << out;
    EXPECT_EQ(out.find("Dupont"), std::string::npos) << out;

    // An imposed column named on line 3: lines 1 and 2 are ordinary cells,
    // every value below takes its substitute (no tag), one per value.
    const std::vector<imposed_column> columns = {{"Code client", KIND_ID}};
    // The header cell has blanks around "Code client" and is still recognised. The value "AB12345"
    // appears once with blanks around it and once without, which must count as one value.
    const std::string table = "titre,Orion\n\n ref ; Code client ;Orion\nx; AB12345 ;y\nz;AB12345;\nw;  ;\n";
    document_report report;
    const std::string protected_table = f.protect(table, document_format::csv, "t.csv", report, false, columns);
    EXPECT_EQ(protected_table.find("AB12345"), std::string::npos) << protected_table;
    // Tags were requested for this run, yet the imposed column must not contain any tag of kind
    // ID.
    EXPECT_EQ(protected_table.find("[[ID:"), std::string::npos) << protected_table;
    EXPECT_NE(protected_table.find("\n ref ; Code client ;"), std::string::npos) << protected_table;
    EXPECT_NE(protected_table.find("\nw;  ;\n"), std::string::npos) << "blank cells stay";
    // The value count goes by cells, so the two cells give 2, while the substitution list holds
    // one entry per distinct value.
    EXPECT_EQ(report.values.at("ID"), 2u);
    ASSERT_EQ(report.substitutions.size(), 1u);  // one substitute for both cells
    const std::string substitute = report.substitutions[0].substitute;
    // Blanks around a value stay where they were: " AB12345 " becomes the substitute between the
    // same two spaces, and the bare cell gets no spaces.
    EXPECT_NE(protected_table.find("x; " + substitute + " ;y\nz;" + substitute + ";\n"), std::string::npos)
        << protected_table;

    // Protecting again leaves the recorded substitutes alone.
    const auto detector = f.detector();
    // This job is set up by hand because the name, the imposed columns and the resolver must be in
    // place before process runs. The resolver is built from the first run's substitutions, so the
    // job can tell that the cells are already protected.
    document_job again(f.pseudonymizer(), detector.get());
    again.name = "t.csv";
    again.set_imposed_columns(columns);
    again.substitution_resolver = driver_testing::resolver_of(report.substitutions);
    document_report second;
    const std::string twice = again.process(protected_table, document_format::csv, second, false);
    EXPECT_NE(twice.find("x; " + substitute + " ;y"), std::string::npos) << twice;
    // Nothing new was recorded, so the first report is still enough to restore the table.
    EXPECT_TRUE(second.substitutions.empty());

    // Restoring with the recorded substitutes gives the table back; without
    // them the imposed cells are left to the ordinary restore.
    document_report back;
    EXPECT_EQ(f.restore(protected_table, document_format::csv, "t.csv", back, report.substitutions, columns), table);
    // This counts restored cells, not distinct substitutes, hence 2 for a single recorded entry.
    EXPECT_EQ(back.substitutes_restored, 2u);
    document_report blind;
    // An empty list leaves the substitute in place, because nothing links it to its value. Tags
    // need no such list.
    const std::string unrestored = f.restore(protected_table, document_format::csv, "t.csv", blind, {}, columns);
    EXPECT_NE(unrestored.find(substitute), std::string::npos);
    EXPECT_NE(unrestored.find("titre,Orion"), std::string::npos);  // the tag of line 1 came back

    // A .txt document whose header names an imposed column is a table.
    document_report as_text;
    // The output is ignored; the report shows that the requested txt became csv and that two
    // distinct values got two substitutes.
    f.protect("Code client;x\nAB12345;1\nCD6789;2\n", document_format::txt, "t.txt", as_text, false, columns);
    EXPECT_EQ(as_text.format, "csv");
    EXPECT_EQ(as_text.substitutions.size(), 2u);

    // A column named on line 17 is not found.
    std::string deep;
    for (int i = 0; i < 16; ++i)
        deep += "a;b\n";
    deep += "Code client;b\nAB12345;b\n";
    document_report late;
    const std::string deep_out = f.protect(deep, document_format::csv, "t.csv", late, false, columns);
    EXPECT_TRUE(late.substitutions.empty());
}

TEST(delimited_table, name_columns_extend_to_proper_names)
{
    std::vector<dlib::csv_cell> cells;
    const std::vector<std::string> values = {"Alice Roux", "Bruno Lenoir", "Chloé Girard", "Denis Moreau",
                                             "Emma Blanc", "Fabien Petit", " Gaspard Noel ", "Hugo",
                                             "12 rue Victor", "maison"};
    std::vector<std::vector<detected_span>> spans(values.size());
    // The first six cells get a span over the whole cell, as if a detector had found a person. The
    // size is in bytes, so the accented letter in "Chloé" counts as two in UTF-8.
    for (std::size_t i = 0; i < values.size(); ++i) {
        dlib::csv_cell cell;
        cell.row = i;
        cell.text = values[i];
        cells.push_back(cell);
        if (i < 6)
            spans[i].push_back({0, values[i].size(), KIND_PERSON, 0.9});
    }
    std::vector<bool> detected(values.size(), true);
    // "Hugo" looks like a proper name, but its cell is marked as not detected and must therefore
    // get no span.
    detected[7] = false;
    // The vote adds to the spans in place. Six of the ten cells are names, which is at least half
    // whichever cells are counted.
    vote_column_kinds(cells, detected, spans);
    ASSERT_EQ(spans[6].size(), 1u);
    // The added span leaves out the surrounding blanks: "Gaspard Noel" is twelve bytes starting at
    // offset 1, so it ends at 13.
    EXPECT_EQ(spans[6][0].begin, 1u);
    EXPECT_EQ(spans[6][0].end, 13u);
    EXPECT_EQ(spans[6][0].kind, KIND_PERSON);
    // A span gained by the vote scores 0.8, below the 0.9 of the spans given above.
    EXPECT_DOUBLE_EQ(spans[6][0].score, 0.8);
    EXPECT_TRUE(spans[7].empty());  // not detected
    EXPECT_TRUE(spans[8].empty());  // no proper name
    EXPECT_TRUE(spans[9].empty());

    // Fewer than half of the counted cells are names: no vote.
    std::vector<std::vector<detected_span>> few(values.size());
    // The cells and flags are unchanged; just three names remain, so "Gaspard Noel" gets nothing
    // this time.
    for (std::size_t i = 0; i < 3; ++i)
        few[i].push_back({0, values[i].size(), KIND_PERSON, 0.9});
    vote_column_kinds(cells, detected, few);
    EXPECT_TRUE(few[6].empty());
}

TEST(delimited_table, gender_columns)
{
    // Builds a two-column table with the given values in column 1 and returns the kind found for
    // that column. Column 0 holds x0, x1 and so on, and must come out as no kind in every case.
    const auto column = [](const std::vector<std::string>& values) {
        std::vector<dlib::csv_cell> cells;
        for (std::size_t i = 0; i < values.size(); ++i) {
            dlib::csv_cell other;  // a second column of other values
            other.row = i;
            other.text = "x" + std::to_string(i);
            dlib::csv_cell cell;
            cell.row = i;
            cell.column = 1;
            cell.text = values[i];
            cells.push_back(other);
            cells.push_back(cell);
        }
        // The result is indexed by column. Access through at() throws if a column is missing
        // instead of reading past the end.
        const std::vector<entity_kind> kinds = gender_column_kinds(cells);
        EXPECT_EQ(kinds.at(0), KIND_NONE);
        return kinds.at(1);
    };
    // X counts as a gender key beside M and F: with Q in the same place, the column is rejected
    // below.
    EXPECT_EQ(column({"M", "F", "M", "F", "X"}), KIND_GENDER);
    EXPECT_EQ(column({"W", "F", "M", "W", "F"}), KIND_NONE);  // no single set holds w, f and m
    EXPECT_EQ(column({"M", "F"}), KIND_NONE);                 // fewer than 3
    EXPECT_EQ(column({"M", "F", "M", "F", "Q"}), KIND_NONE);  // one other needs 10 genders
    EXPECT_EQ(column({"M", "M", "M"}), KIND_NONE);            // one distinct key
    // Case, surrounding blanks and a final dot don't matter, and the empty cell does not count
    // against the column.
    EXPECT_EQ(column({" Homme ", "Femme", "F.", "non-binaire", "", "femme"}), KIND_GENDER);
    EXPECT_EQ(column({"m", "w", "d", "w", "m", "d", "m", "w", "d", "m", "Q"}), KIND_GENDER);  // 10 to 1
}
