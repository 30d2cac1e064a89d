// The 100-page text PDF of the protection benchmark: fifty lines of
// Helvetica a page, every tenth naming a person and a phone number.
#pragma once

#include "tests/engine/formats/pdf/pdf_document_writer.h"

#include <string>

namespace pdf_bench
{
    inline const std::string& report_document()
    {
        static const std::string bytes = [] {
            pdf_test::document d;
            d.add("<< /Type /Catalog /Pages 2 0 R >>");
            std::string kids;
            const int pages = 100;
            for (int p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
            d.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                  " /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 595 842] >>");
            d.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
            for (int p = 0; p < pages; ++p) {
                std::string content = "BT /F1 10 Tf 14 TL 1 0 0 1 60 800 Tm ";
                for (int line = 0; line < 50; ++line)
                    content += line % 10 == 3 ? "(Dossier suivi par Jean Dupont, joignable au 06 12 34 56 78.) '\n"
                                              : "(Le rapport annuel presente les resultats de l'exercice et les projets.) '\n";
                content += "ET";
                d.add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
                d.add(pdf_test::stream_body("", content));
            }
            return d.bytes();
        }();
        return bytes;
    }
}
