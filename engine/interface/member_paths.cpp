// The paths of archive members, protected or restored folder by folder.
#include "engine/interface/archive_processing.h"
#include "engine/interface/document_job.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/file_names.h"
#include "engine/interface/text_runs.h"
#include "engine/detect/frame/tag_shield.h"

namespace morvantel
{
    namespace
    {
        // The form, numbered " (2)", " (3)"... when another folder name
        // already owns it, so that two folders never merge into one.
        std::string owned_form(folder_names& folders, std::string_view component, std::string form)
        {
            // A form equal to its component skips the search and keeps its name unnumbered.
            if (form != component) {
                const std::string wanted = form;
                for (std::uint64_t n = 2;; ++n) {
                    const auto owner = folders.owners.find(to_lower_ascii(form));
                    // Owners are looked up in ASCII lower case, and an entry owned by this same
                    // component is no conflict. If "sub" belongs to another folder, the form "Sub"
                    // becomes "Sub (2)", then "Sub (3)" if that is taken too. The number is put
                    // after the wanted form each time, so suffixes do not pile up.
                    if (owner == folders.owners.end() || owner->second == component)
                        break;
                    form = wanted + " (" + std::to_string(n) + ")";
                }
            }
            // An entry that already exists is kept by emplace, so the first owner of a name stays
            // its owner.
            folders.owners.emplace(to_lower_ascii(form), std::string(component));
            return form;
        }
    }

    // Claims the original name of each folder on the path, so that a changed form made later by
    // protect_member_path cannot take it. Only parts followed by a slash count: "a/b/c.txt" claims
    // "a" and "b", and a path without a slash claims nothing.
    void claim_folder_names(folder_names& folders, std::string_view path)
    {
        std::size_t start = 0;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
            const std::string_view component = path.substr(start, slash - start);
            folders.owners.emplace(to_lower_ascii(component), std::string(component));
            start = slash + 1;
        }
    }

    std::string engine::impl::protect_member_path(std::string_view path, bool restore,
                                                  const resolver_function& resolver, folder_names& folders,
                                                  engine_result& result) const
    {
        std::string out;
        out.reserve(path.size());
        std::size_t start = 0;
        // Each turn handles one component and copies the slash after it, so the separators keep
        // their number and place. A path ending in a slash gives a last, empty component, which
        // adds nothing.
        for (;;) {
            const std::size_t slash = path.find('/', start);
            const std::string_view component =
                path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
            if (component.empty() || component == "." || component == "..") {
                out += component;
            } else if (const auto cached = folders.cache.find(component); cached != folders.cache.end()) {
                // A component seen before reuses its form, so members of one folder stay together
                // and its substitutions are recorded once. The cache does not note the direction,
                // so one folder_names must serve either protecting or restoring, not both.
                out += cached->second;
            } else {
                document_report report;
                dlib::pii_detector detector(make_detector_options(), dlib::tag_verifier_of(*pseudonymizer));
                // The job is given the address of the detector, so the detector must be declared
                // first and outlive it.
                document_job job(*pseudonymizer, &detector);
                job.resolver = resolver_of(resolver);
                std::string form;
                if (restore) {
                    restore_counts counts;
                    form = ::restore_text(*pseudonymizer, component, job.resolver, &counts);
                    report.substitutes_restored += counts.restored;
                } else {
                    attach_models(detector);
                    form = protect_name_text(job, report, component);
                    // The report is new for each component, so its substitutions are taken from
                    // index 0.
                    clean_name_substitutes(report, 0, form, result.substitutions);
                    // An unchanged folder name bypasses safe_file_name. A changed one gets an
                    // empty extension, because the component is treated as a whole, dots included.
                    if (form != component)
                        form = safe_file_name(form, {});
                }
                form = owned_form(folders, component, std::move(form));
                merge_member_report(result.report, report.to_json(), {});
                // The form is appended before the next line moves it into the cache; in the other
                // order the path could lose it.
                out += form;
                folders.cache.emplace(std::string(component), std::move(form));
            }
            if (slash == std::string_view::npos)
                break;
            out += '/';
            start = slash + 1;
        }
        return out;
    }
}
