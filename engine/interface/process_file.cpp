// The dispatch of every file of "anonymize" and "restore": documents,
// pictures and archives each take their own road; what the engine cannot
// read is refused with a fixed message after the file's name.
#include "engine/formats/archive/archive.h"
#include "engine/formats/text/content_class.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/file_classification.h"

#include <stdexcept>

namespace morvantel
{
    // Fills result or throws std::runtime_error; the refusals at the end leave result as it was.
    // Only archives receive depth, while documents and archives both draw on the caller's budget
    // by reference.
    void engine::impl::process_file(std::string_view input, const std::string& name,
                                    const picture_function& picture, bool restore,
                                    const resolver_function& resolver, int depth, std::uint64_t& budget,
                                    const call_options& options, engine_result& result, const int* forced) const
    {
        const std::string_view base = file_name_of_path(name);
        int verdict = dlib::content_class_not_text;
        // A forced class skips classify_file, so verdict then keeps its starting value until the
        // refusals need it.
        const int file_class = forced != nullptr ? *forced : classify_file(input, base, verdict);

        switch (file_class) {
        case file_class_document:
            result = document(input, name, dlib::sniff_document_format(input, base), picture, restore, resolver,
                              budget, options);
            return;
        case file_class_picture:
            if (!restore) {
                // The parameter picture hides the member function of that name, hence this->.
                result = this->picture(input, name, picture, resolver, options);
            } else {
                // Restoring a picture copies its bytes unchanged and restores only the file name;
                // the directory part stays as given.
                document_report report;
                result = engine_result();
                result.output = std::string(input);
                result.name = std::string(directory_of_path(name)) + restore_name(base, resolver, report);
                result.kind = "image";
                result.report = report.to_json();
            }
            return;
        case file_class_archive:
            process_archive(input, name, picture, restore, resolver, depth, budget, options, result);
            return;
        default:
            break;
        }

        // Reached when the class is none of the three above. It comes before the refusals, so text
        // under a misleading name is still restored; when protecting, the same file is refused.
        if (restore && sniff_archive_kind(input) == archive_none) {
            // A restored file is read as text whenever its bytes are text.
            const dlib::document_format format = dlib::sniff_document_format(input, base);
            if (document_family(format) == document_family_text) {
                result = document(input, name, format, picture, restore, resolver, budget, options);
                return;
            }
        }

        // The name promises a known kind, yet no branch took the content, so the mismatch is
        // reported ahead of the more general reasons.
        if (kind_of_file_name(base) != file_class_none)
            throw std::runtime_error(std::string(base) + ": the content of this file does not match its name");
        // Works out the verdict that the forced class left unset, so that encoded content gets its
        // own message.
        if (forced != nullptr)
            verdict = dlib::classify_content(input, base);
        if (verdict == dlib::content_class_encoded)
            throw std::runtime_error(std::string(base) + ": this file holds encoded parts that the detector cannot read");
        throw std::runtime_error(std::string(base) + ": this kind of file is not supported");
    }
}
