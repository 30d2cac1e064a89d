// Text runs of real files against poppler's pdftotext: reportlab files in
// the standard fonts (with a form, rotated text and TJ kerning) and in an
// embedded TrueType font, LibreOffice exports in five languages, and a
// Type3 and a Type0/Identity-H file written here. The words assembled from
// the runs of each page must equal pdftotext -raw's, and every horizontal
// word must stand where pdftotext -bbox puts it, within a point.
#include "engine/formats/pdf/pdf_content_interpreter.h"
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/formats/pdf/pdf_shown_string.h"

#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Builds a set of PDFs, reads each back through pdf_reader and content_interpreter, and
    // compares the words and their places with what pdftotext reports. fixtures() makes the files
    // once: two from strings here, the others with ReportLab and LibreOffice where they are
    // installed. read_pages() walks the page tree and interprets each page into a page_record and
    // rewrite_records, which words_of() joins into words; the two must come from the same
    // interpretation, since the records index the page's runs. pdftotext_words() and
    // pdftotext_boxes() parse the tool's two kinds of output for the test at the end.
    constexpr const char* reportlab_script = R"PY(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
d = sys.argv[1]
c = canvas.Canvas(d + '/standard.pdf', pagesize=A4)
fonts = ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique', 'Times-Roman', 'Times-Bold',
         'Times-Italic', 'Times-BoldItalic', 'Courier', 'Courier-Bold', 'Courier-Oblique', 'Courier-BoldOblique']
y = 800
for f in fonts:
    c.setFont(f, 11)
    c.drawString(60, y, '%s: Zoë Müller, Ærøskøbing, “quotes” — 12,50 € naïve' % f)
    y -= 22
c.beginForm('letterhead')
c.setFont('Times-Bold', 14)
c.drawString(60, 300, 'Cabinet Durand & Fils, 4 place Bellecour, Lyon')
c.endForm()
c.doForm('letterhead')
c.saveState()
c.translate(500, 200)
c.rotate(90)
c.setFont('Helvetica', 10)
c.drawString(0, 0, 'Rotated margin note for Jean Valjean')
c.restoreState()
c.setFont('Helvetica', 12)
c._code.append('BT /F1 12 Tf 60 400 Td 0.5 Tc 3 Tw [(Ke) 120 (rning) -250 (across) 30 ( W) 80 (ords) -3000 (apart)] TJ ET')
c.showPage()
c.setFont('Times-Roman', 12)
t = c.beginText(72, 700)
t.setLeading(15)
t.textLine('Second page, a text object: Jérôme Lefèvre')
t.setHorizScale(80)
t.textLine('Narrow line at eighty percent')
t.setHorizScale(100)
c.drawText(t)
c.doForm('letterhead')
c.showPage()
c.save()
ttf = sys.argv[2] if len(sys.argv) > 2 else ''
if ttf:
    pdfmetrics.registerFont(TTFont('DejaVu', ttf))
    c = canvas.Canvas(d + '/truetype.pdf', pagesize=A4)
    c.setFont('DejaVu', 12)
    c.drawString(60, 780, 'Zażółć gęślą jaźń, Łódź; Příliš žluťoučký kůň; Ελληνικά γράμματα; Привет, мир')
    c.drawString(60, 760, 'Straße, œuvre, Æsir — fine office')
    c.save()
)PY";

    // Five languages, several fonts, letters that ligate.
    const char* const languages[5][2] = {
        {"fr", "Le directeur financier offre à Zoë Müller un café officiel à Besançon, près de l’église."},
        {"de", "Frau Jürgen Weiß aus Köln schließt die Straße; fünf Äpfel für Österreich."},
        {"es", "La señora Begoña Núñez, de Cádiz, firmó el acuerdo el miércoles; ¿qué pasó?"},
        {"pl", "Zażółć gęślą jaźń: Łukasz Wójcik mieszka w Łodzi przy ulicy Żeromskiego."},
        {"el", "Ο κύριος Γιώργος Παπαδόπουλος μένει στην Αθήνα, οδός Ερμού 12."},
    };

    // The text goes into the markup unescaped, so a sentence in languages must not contain & or <.
    // It is repeated in three faces, which means the same word stands at several places on a page
    // and the test has to pick the nearest box. The fixed last paragraph is full of ff and fi
    // pairs that a font may draw as ligatures.
    std::string html_of(const char* text)
    {
        return std::string("<html><head><meta charset=\"utf-8\"></head><body>") +
               "<p style=\"font-family: DejaVu Sans\">" + text + "</p>" +
               "<p style=\"font-family: DejaVu Serif; font-size: 14pt\"><b>" + text + "</b></p>" +
               "<p style=\"font-family: DejaVu Sans Mono\"><i>" + text + "</i></p>" +
               "<p style=\"font-family: DejaVu Serif\">The office staff filed the final affidavit.</p></body></html>";
    }

    // Wraps the mapping sections in the frame a ToUnicode stream needs. The codespace range
    // declares two-byte codes, so body must write its source codes with four hex digits.
    std::string cmap(const std::string& body)
    {
        return stream_body("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                               "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + body +
                               "\nendcmap CMapName currentdict /CMap defineresource pop end end");
    }

    // A page of a Type3 font (its glyphs drawn as boxes) with text in
    // /Differences names, at a glyph scale of 0.01.
    std::string type3_file()
    {
        // References such as 4 0 R count on objects being numbered from 1 in the order of the add
        // calls: 4 is the content, 5 the font, 6 the glyph box and 7 the space. Inserting an
        // object in between means renumbering the references.
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        d.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R >> >> /Contents 4 0 R >>");
        // The -500 in the TJ array moves the pen forward by 500/1000 of the size, 6 units at size
        // 12. That is more than the 2.4 at which words_of starts a new word, so CAB and cab come
        // out apart.
        d.add(stream_body("", "BT /T3 12 Tf 72 700 Td (ABC abc) Tj 0 -20 Td [(CAB) -500 (cab)] TJ ET "
                              "BT /T3 20 Tf 1 0 0 1 72 600 Tm (BAC) Tj ET"));
        // In /Differences a number sets the code and the names after it take consecutive codes, so
        // 65 /A /B /C covers 65 to 67. /Widths is indexed by code minus FirstChar and is in glyph
        // units: the space, 25, advances 25 * 0.01 * 12 = 3 units at size 12. The inserted run of
        // blanks is only white space within the array.
        d.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
              "/CharProcs << /A 6 0 R /B 6 0 R /C 6 0 R /a 6 0 R /b 6 0 R /c 6 0 R /space 7 0 R >> "
              "/Encoding << /Type /Encoding /Differences [32 /space 65 /A /B /C 97 /a /b /c] >> "
              "/FirstChar 32 /LastChar 99 /Widths [25 " + std::string(32, ' ') + "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
              "70 65 72 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 50 55 45] /Resources << >> >>");
        // The six letters share this one procedure, so their shapes tell nothing apart and the
        // text can only come from the names in /Differences.
        d.add(stream_body("", "60 0 0 0 50 50 d1 0 0 50 50 re f"));
        d.add(stream_body("", "25 0 d0"));
        return d.bytes();
    }

    // A page of a Type0/Identity-H font with a ToUnicode map (single codes,
    // a range and a ligature) and kerned two-byte strings.
    std::string type0_file()
    {
        // Here too the order of the add calls gives the object numbers: 5 is the Type0 font, 6 its
        // descendant, 7 the descriptor and 8 the ToUnicode map.
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        d.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F0 5 0 R >> >> /Contents 4 0 R >>");
        // Codes are two bytes each, so the first string reads K, L, M, space, Ż, ó and the fi
        // ligature. In the array, 80 pulls back 0.88 units at size 11 and -40 adds 0.44, both
        // small enough to keep K, L and M in one word; -600 adds 6.6, past the limit of 2.2, and
        // begins another.
        d.add(stream_body("", "BT /F0 11 Tf 72 700 Td <0021002200230003002400250026> Tj "
                              "0 -18 Td [<0021> 80 <0022> -40 <0023> -600 <002700280029>] TJ ET"));
        d.add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 8 0 R >>");
        // /W mixes its two forms, with codes in decimal: 3 [318] lists widths from code 3 on, 33
        // 35 650 gives one width to a whole range, and 36 [720 560 610] covers 36 to 38. Codes 39
        // to 41, written 0027 to 0029 in the content, are not listed and take the default of 600.
        d.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
              "/FontDescriptor 7 0 R /DW 600 /W [3 [318] 33 35 650 36 [720 560 610]] /CIDToGIDMap /Identity >>");
        d.add("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
              "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
        // The three ways of mapping are all used: single codes, a range with one target per code
        // in an array, and a range that counts up from its first target, so 0027, 0028 and 0029
        // become U+0141, U+0142 and U+0143.
        d.add(cmap("2 beginbfchar <0003> <0020> <0026> <FB01> endbfchar\n"
                   "2 beginbfrange <0021> <0023> <004B> <0024> <0025> [<017B> <00F3>] endbfrange\n"
                   "1 beginbfrange <0027> <0029> <0141> endbfrange"));
        return d.bytes();
    }

    // names lists only files that were really made, relative to folder. missing collects the
    // absent tools, each with a leading blank, ready to be printed after a colon.
    struct files
    {
        temp_folder folder;
        std::vector<std::string> names;
        std::string missing;
    };

    // The static pointer is set on the first call, so the external programs run once and later
    // calls get the same folder. The object stays alive until the process ends, which keeps the
    // returned reference and the files valid.
    files& fixtures()
    {
        static files* made = [] {
            auto* f = new files;
            const auto& dir = f->folder.path();
            write_file(dir / "type3.pdf", type3_file());
            write_file(dir / "type0.pdf", type0_file());
            f->names = {"type3.pdf", "type0.pdf"};
            const std::string python = debian_python();
            const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
            const bool have_ttf = std::filesystem::exists(ttf);
            if (!python.empty()) {
                write_file(dir / "make.py", reportlab_script);
                // The font path is passed only if the font exists; without a second argument the
                // script skips truetype.pdf, and so does the list of names below. Names are added
                // only after exit code 0.
                if (run(python + " " + quoted(dir / "make.py") + " " + quoted(dir) + (have_ttf ? " " + pdf_test::quoted(std::filesystem::path(ttf)) : std::string())) == 0) {
                    f->names.push_back("standard.pdf");
                    if (have_ttf) f->names.push_back("truetype.pdf");
                }
            } else {
                f->missing += " python3-reportlab";
            }
            if (have_tool("soffice")) {
                std::string inputs;
                for (const auto& l : languages) {
                    write_file(dir / (std::string(l[0]) + ".html"), html_of(l[1]));
                    inputs += " " + quoted(dir / (std::string(l[0]) + ".html"));
                }
                // A profile of its own inside the temporary folder keeps the conversion apart from
                // the user's settings and from an office instance that is already running. The
                // option takes a file URL, hence the prefix.
                const std::string profile = "file://" + (dir / "lo-profile").string();
                run("soffice -env:UserInstallation=" + profile + " --headless --convert-to pdf:writer_pdf_Export --outdir " +
                    quoted(dir) + inputs);
                // One soffice call converts all five pages and its exit code is not used; the
                // presence of each PDF decides whether it is tested.
                for (const auto& l : languages)
                    if (std::filesystem::exists(dir / (std::string(l[0]) + ".pdf"))) f->names.push_back(std::string(l[0]) + ".pdf");
            } else {
                f->missing += " soffice";
            }
            return f;
        }();
        return *made;
    }

    // One glyph of a run placed on the page.
    struct placed_glyph
    {
        std::string text;
        double x0, x1, y;      // start and end along a horizontal run, baseline
        // The angle is in degrees and is turned into radians wherever a sine or cosine is taken.
        double angle, size;
        // Set on the first glyph of a shown string, the only place where words_of looks for a gap.
        // Within a string only a space glyph ends a word.
        bool run_start;
        double run_x, run_y;   // start of its run
    };

    // x0 comes from the first glyph and x1 from the last one added; y is the baseline in PDF
    // coordinates, growing upwards.
    struct placed_word
    {
        std::string text;
        double x0 = 0, x1 = 0, y = 0, angle = 0;
    };

    // height turns a baseline into a distance from the top. The default stays when the page object
    // itself has no MediaBox of four items.
    struct page_words
    {
        double height = 792;
        std::vector<placed_word> words;
    };

    // Compares the whole text of one glyph with a space, a no-break space in UTF-8 and a tab.
    bool is_space_text(const std::string& t) { return t == " " || t == "\xC2\xA0" || t == "\t"; }

    // Words of a page in content order, joined across runs that follow one
    // another on one line without a gap of a fifth of the size or more.
    std::vector<placed_word> words_of(const page_record& page, const rewrite_records& records)
    {
        std::vector<placed_glyph> glyphs;
        for (const text_operator_record& op : records.text_operators)
            for (const shown_string_record& s : op.shown) {
                const text_run& run = page.runs[s.run];
                const double total = s.glyph_advances.back();
                // Advances are in the string's own units, and this factor stretches them to the
                // run's width on the page. With advances 0, 5, 10 and a width of 20 it is 2, so
                // the second glyph spans 10 to 20 from the run's start. A total of zero puts all
                // glyphs at the start instead of dividing by zero.
                const double scale = total != 0 ? run.width / total : 0;
                const double c = std::cos(run.angle * M_PI / 180);
                // glyph_offsets holds one entry more than there are glyphs, the last being the end
                // of the text. Writing g + 1 < size also copes with an empty list, where size - 1
                // would wrap around.
                for (std::size_t g = 0; g + 1 < s.glyph_offsets.size(); ++g) {
                    placed_glyph p;
                    p.text = run.text.substr(s.glyph_offsets[g], s.glyph_offsets[g + 1] - s.glyph_offsets[g]);
                    p.x0 = run.x + c * s.glyph_advances[g] * scale;
                    p.x1 = run.x + c * s.glyph_advances[g + 1] * scale;
                    // All glyphs get the baseline of the run's start, which is exact only for
                    // horizontal runs; the position check uses no others.
                    p.y = run.y;
                    p.angle = run.angle;
                    p.size = run.size;
                    p.run_start = g == 0;
                    p.run_x = run.x;
                    p.run_y = run.y;
                    glyphs.push_back(p);
                }
            }
        std::vector<placed_word> words;
        placed_word current;
        bool open = false;
        const placed_glyph* previous = nullptr;
        double previous_end_x = 0, previous_end_y = 0;
        for (const placed_glyph& g : glyphs) {
            bool apart = false;
            if (previous && g.run_start) {
                const double rad = g.angle * M_PI / 180;
                const double dx = g.run_x - previous_end_x, dy = g.run_y - previous_end_y;
                // Turns the step from the previous glyph's end into the text's own direction. At
                // 90 degrees a run that starts 10 units higher gives along 10 and across 0, as a
                // step to the right does for horizontal text.
                const double along = dx * std::cos(rad) + dy * std::sin(rad);
                const double across = dy * std::cos(rad) - dx * std::sin(rad);
                // At size 12 a new word starts after a gap of more than 2.4 units, a jump back of
                // more than 6 or a shift off the line of more than 6. Smaller steps, such as
                // kerning, keep the word together.
                apart = std::fabs(g.angle - previous->angle) > 1 || std::fabs(across) > 0.5 * g.size ||
                        along > 0.2 * g.size || along < -0.5 * g.size;
            }
            // The open word is closed before the glyph is looked at, so a glyph standing apart
            // begins the next word, while a space closes one and opens none.
            if ((apart || is_space_text(g.text)) && open) {
                words.push_back(current);
                open = false;
            }
            if (!is_space_text(g.text)) {
                if (!open) {
                    current = placed_word{"", g.x0, g.x1, g.y, g.angle};
                    open = true;
                }
                current.text += g.text;
                current.x1 = g.x1;
            }
            // Points into glyphs, which is no longer changed at this stage; adding to it inside
            // the loop would leave the pointer dangling.
            previous = &g;
            // The end of the glyph along its direction.
            const double rad = g.angle * M_PI / 180;
            // Recovers the distance along the run from its horizontal part. At 60 degrees an x
            // step of 5 means an advance of 10, so the end lies 8.66 higher. For vertical text x
            // says nothing about the advance, the division is avoided, and the run's start serves
            // as the end.
            const double advance = (g.x1 - g.run_x) / (std::fabs(std::cos(rad)) > 1e-9 ? std::cos(rad) : 1);
            previous_end_x = std::fabs(std::cos(rad)) > 1e-9 ? g.x1 : g.run_x;
            previous_end_y = g.run_y + std::sin(rad) * (std::fabs(std::cos(rad)) > 1e-9 ? advance : 0);
        }
        if (open) words.push_back(current);
        return words;
    }

    // The pages of a file, walked with inherited resources, each
    // interpreted into words.
    std::vector<page_words> read_pages(const std::string& bytes)
    {
        pdf_reader reader(bytes);
        font_cache fonts;
        std::uint64_t missing = 0;
        std::vector<page_words> out;
        const object* root = reader.lookup(reader.trailer, "Root");
        std::vector<std::pair<const object*, const object*>> stack;  // node, inherited resources
        stack.emplace_back(reader.lookup(*root, "Pages"), nullptr);
        std::vector<std::pair<const object*, const object*>> leaves;
        while (!stack.empty()) {
            // Taken by value, because pop_back destroys the stack entry on the next line.
            auto [node, inherited] = stack.back();
            stack.pop_back();
            // A node's own Resources replace the inherited ones as a whole; the two are not
            // merged.
            if (const object* r = reader.lookup(*node, "Resources")) inherited = r;
            const object* kids = reader.lookup(*node, "Kids");
            if (kids && kids->is_array()) {
                // Pushed in reverse so that the stack gives the pages back in document order: for
                // kids A and B, B goes in first and A comes out first. The page index and the
                // comparison with pdftotext depend on this order.
                for (auto it = kids->items.rbegin(); it != kids->items.rend(); ++it)
                    stack.emplace_back(&reader.resolve(*it, 1), inherited);
            } else {
                leaves.emplace_back(node, inherited);
            }
        }
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            const auto [page_object, resources] = leaves[i];
            page_record page;
            rewrite_records records;
            records.page_index = i;
            content_interpreter context(reader, fonts, page, &missing);
            context.records = &records;
            // The complement makes page content negative, -1 for page 0 and -2 for page 1, so it
            // cannot clash with a stream known by its positive object number.
            context.stream_id = ~static_cast<std::int64_t>(i);
            std::string content;
            if (const object* c = reader.lookup(*page_object, "Contents")) {
                if (c->is_stream()) content = decode_stream(reader, *c);
                // The parts of a Contents array form one content stream. The newline keeps the
                // last token of one part from running into the first of the next.
                if (c->is_array())
                    for (const object& part : c->items) content += decode_stream(reader, reader.resolve(part, 1)) + "\n";
            }
            context.interpret(content, resources, matrix{}, 0);
            page_words words;
            // The upper edge is taken as the height, which holds for a box whose lower edge is 0.
            // The number may be an indirect reference, hence the resolve.
            if (const object* box = reader.lookup(*page_object, "MediaBox"); box && box->is_array() && box->items.size() == 4)
                words.height = reader.resolve(box->items[3], 1).number;
            words.words = words_of(page, records);
            out.push_back(std::move(words));
        }
        return out;
    }

    // Latin ligatures in pdftotext's output, as the runs expand them.
    std::string expanded(std::string word)
    {
        expand_ligatures(word);
        return word;
    }

    // The -raw option keeps the order of the content stream, the order in which words_of delivers
    // its words. Splitting byte by byte is sound in UTF-8, as no byte of a multi-byte character
    // equals one of these separators.
    std::vector<std::vector<std::string>> pdftotext_words(const std::filesystem::path& file)
    {
        std::string out;
        run(quiet("pdftotext -raw -enc UTF-8 " + quoted(file) + " -"), &out);
        std::vector<std::vector<std::string>> pages(1);
        std::string word;
        for (const char c : out) {
            if (c == '\f') {
                if (!word.empty()) pages.back().push_back(expanded(word));
                word.clear();
                pages.emplace_back();
            } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                if (!word.empty()) pages.back().push_back(expanded(word));
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) pages.back().push_back(expanded(word));
        // pdftotext ends each page with a form feed, so the last one opens a page that does not
        // exist; it is dropped here. Empty pages further up stay and keep the numbering.
        if (pages.back().empty()) pages.pop_back();
        return pages;
    }

    // Coordinates as pdftotext gives them, with y growing downwards from the top of the page, so
    // y0 is the upper edge.
    struct box
    {
        std::string text;
        double x0, y0, x1, y1;
    };

    // The -bbox output is markup, so the ampersand in the letterhead arrives as an entity and
    // would not equal the word read from the runs.
    std::string unescaped(std::string s)
    {
        const std::pair<const char*, const char*> entities[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
        for (const auto& [from, to] : entities)
            for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
        return s;
    }

    // Skips the name, the equals sign and the opening quote; stod then stops at the closing quote.
    // An absent attribute counts as 0.
    double attribute(const std::string& tag, const std::string& name)
    {
        const std::size_t at = tag.find(name + "=\"");
        return at == std::string::npos ? 0 : std::stod(tag.substr(at + name.size() + 2));
    }

    std::vector<std::vector<box>> pdftotext_boxes(const std::filesystem::path& file)
    {
        std::string out;
        run(quiet("pdftotext -bbox -enc UTF-8 " + quoted(file) + " -"), &out);
        std::vector<std::vector<box>> pages;
        std::size_t at = 0;
        for (;;) {
            const std::size_t page = out.find("<page ", at);
            const std::size_t word = out.find("<word ", at);
            if (word == std::string::npos && page == std::string::npos) break;
            // A tag that is not found gives npos, the largest value, so the plain comparison still
            // picks the other one. On the last page, for instance, page is npos and the remaining
            // words are read.
            if (page < word) {
                pages.emplace_back();
                // One step past the tag is enough to keep the next search from finding it again. A
                // page without words still gets its empty entry, so indexes match those of
                // read_pages.
                at = page + 1;
                continue;
            }
            const std::size_t close = out.find('>', word);
            const std::size_t end = out.find("</word>", close);
            const std::string tag = out.substr(word, close - word);
            pages.back().push_back({expanded(unescaped(out.substr(close + 1, end - close - 1))), attribute(tag, "xMin"),
                                    attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax")});
            at = end;
        }
        return pages;
    }

    std::string joined(const std::vector<std::string>& words)
    {
        std::string out;
        for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
        return out;
    }
}

TEST(TextRunsRealFiles, WordsAndPositionsMatchPdftotext)
{
    PDF_REQUIRE_TOOL("pdftotext");
    files& f = fixtures();
    // A missing tool narrows the set of files but does not fail the test; the two files written
    // here are checked regardless.
    if (!f.missing.empty()) std::printf("not made, tools missing:%s\n", f.missing.c_str());
    for (const std::string& name : f.names) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = f.folder / name;
        const std::vector<page_words> pages = read_pages(read_file(file));
        const auto expected = pdftotext_words(file);
        const auto boxes = pdftotext_boxes(file);
        std::vector<std::string> mine_all, theirs_all;
        for (const page_words& p : pages)
            for (const placed_word& w : p.words) mine_all.push_back(w.text);
        for (const auto& p : expected) theirs_all.insert(theirs_all.end(), p.begin(), p.end());
        // Compared as one string over all pages: a word split or joined differently shows up, a
        // different page break does not. The check below keeps two empty results from passing.
        EXPECT_EQ(joined(mine_all), joined(theirs_all));
        EXPECT_FALSE(mine_all.empty());

        // Each horizontal word against the nearest box of the same text.
        std::size_t compared = 0;
        for (std::size_t i = 0; i < pages.size() && i < boxes.size(); ++i)
            for (const placed_word& w : pages[i].words) {
                // Rotated words are left out of the position check only; their text was already
                // compared above.
                if (w.angle != 0) continue;
                // Flips the baseline to the tool's direction: y 700 on a page 792 high lies 92
                // below the top.
                const double baseline = pages[i].height - w.y;
                const box* best = nullptr;
                double best_distance = 1e300;
                for (const box& b : boxes[i]) {
                    if (b.text != w.text) continue;
                    // Distance of the left edges plus that of the baseline from the middle of the
                    // box. It need not be exact, only small enough to tell the repeats of a word
                    // apart.
                    const double d = std::fabs(b.x0 - w.x0) + std::fabs((b.y0 + b.y1) / 2 - baseline);
                    if (d < best_distance) best_distance = d, best = &b;
                }
                EXPECT_TRUE(best) << w.text;
                // The expectation above records the failure without stopping, so this guards the
                // dereferences below and lets the remaining words be checked.
                if (!best) continue;
                EXPECT_NEAR(best->x0, w.x0, 1.0) << w.text;
                EXPECT_NEAR(best->x1, w.x1, 1.0) << w.text;
                // A box gives no baseline, so the test only asks that ours lies between its upper
                // and lower edge, with one point to spare.
                EXPECT_GE(baseline, best->y0 - 1) << w.text;
                EXPECT_LE(baseline, best->y1 + 1) << w.text;
                ++compared;
            }
        // Without this, a file whose words were all rotated or unmatched to a page would pass with
        // no position compared.
        EXPECT_GT(compared, 0u);
        std::printf("%s: %zu words, %zu placed horizontally\n", name.c_str(), mine_all.size(), compared);
    }
}
