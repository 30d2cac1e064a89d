// The protection and restoring of file names: "anonymize_name" and
// "restore_name", and the names of the documents, pictures and archives the
// engine protects.
#include "engine/interface/document_job.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/file_names.h"
#include "engine/detect/frame/tag_shield.h"

namespace morvantel
{
    std::string engine::impl::anonymize_name(std::string_view base_name, const resolver_function& resolver,
                                             std::vector<substitution>& substitutions,
                                             document_report& report) const
    {
        // The job receives the detector by address, so the detector is declared first and gets its
        // models before protect_name runs.
        dlib::pii_detector detector(make_detector_options(), dlib::tag_verifier_of(*pseudonymizer));
        attach_models(detector);
        document_job job(*pseudonymizer, &detector);
        job.resolver = resolver_of(resolver);
        return protect_name(job, report, base_name, substitutions);
    }

    std::string engine::impl::restore_name(std::string_view base_name, const resolver_function& resolver,
                                           document_report& report) const
    {
        // Restoring gives the job no detector: the name is handed to restore_name_text, and
        // nothing new is looked for in it.
        document_job job(*pseudonymizer, nullptr);
        job.resolver = resolver_of(resolver);
        return restore_name_text(job, base_name, report);
    }

    std::string engine::impl::protect_name(document_job& job, document_report& report, std::string_view name,
                                           std::vector<substitution>& substitutions)
    {
        const auto [stem, extension] = split_name(name);
        // Marks where this name's own substitutions begin. The report may already hold others, as
        // when picture() has protected a description before the name.
        const std::size_t start = report.substitutions.size();
        std::string protected_stem = protect_name_text(job, report, stem);
        clean_name_substitutes(report, start, protected_stem, substitutions);
        // An unchanged stem returns the name exactly as it came, without passing through
        // safe_file_name.
        if (protected_stem == stem)
            return std::string(name);
        if (extension.empty()) {
            // An extension of no known class stays whole at the end.
            const std::size_t length = file_extension(stem).size();
            // The ending is split off only if protection left it intact and something stands
            // before it. With a length of 4, "report.xyz" protected as "T.xyz" is cut into "T" and
            // ".xyz".
            if (length != 0 && length < protected_stem.size() && length <= stem.size() &&
                std::string_view(protected_stem).substr(protected_stem.size() - length) ==
                    stem.substr(stem.size() - length))
                return safe_file_name(std::string_view(protected_stem).substr(0, protected_stem.size() - length),
                                      stem.substr(stem.size() - length));
        }
        // Also reached when the ending was changed by protection; the whole protected stem then
        // goes in with an empty extension.
        return safe_file_name(protected_stem, extension);
    }
}
