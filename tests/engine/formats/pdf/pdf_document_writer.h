// Small PDF documents written object by object with a correct
// cross-reference table, for the PDF tests, fuzz targets and benchmarks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pdf_test
{
    // "<<dict /Length n>> stream ... endstream" for the bytes.
    inline std::string stream_body(const std::string& dict, const std::string& data)
    {
        return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
    }

    // Objects numbered from 1 in the order given; object 1 is the catalog
    // unless the caller supplies one.
    struct document
    {
        std::vector<std::string> bodies;
        std::string trailer_extra;

        int add(const std::string& body)
        {
            bodies.push_back(body);
            return static_cast<int>(bodies.size());
        }

        std::string bytes() const
        {
            std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
            std::vector<std::size_t> offsets;
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                offsets.push_back(out.size());
                out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
            }
            const std::size_t xref = out.size();
            out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
            char line[32];
            for (const std::size_t o : offsets) {
                std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
                out += line;
            }
            out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + trailer_extra +
                   " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
            return out;
        }
    };

}
