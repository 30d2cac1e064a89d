// The road of a document: its detector, the reading of its body through the
// format switch, the description of its pictures and the protected name.
#include "engine/interface/document_job.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/file_names.h"
#include "engine/interface/pictures.h"
#include "engine/detect/frame/tag_shield.h"

#include <algorithm>
#include <memory>

namespace morvantel
{
    namespace
    {
        // Cap on the limit for a single archive member, whatever the size of the input or its
        // budget.
        constexpr std::uint64_t part_max_bytes = 536870912;     // 512 MiB
        constexpr std::uint64_t part_floor_bytes = 33554432;    // 32 MiB
        constexpr std::uint64_t package_max_bytes = 2147483648;  // 2 GiB
        constexpr std::uint64_t package_growth = 32;

        // Order counts: the same spans listed in another order are different. Lists of unequal
        // length differ too, since std::equal is given both ends, and two empty lists are equal.
        bool same_spans(const std::vector<detected_span>& a, const std::vector<detected_span>& b)
        {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                              [](const detected_span& x, const detected_span& y) {
                                  return x.begin == y.begin && x.end == y.end && x.kind == y.kind;
                              });
        }
    }

    // The budget goes on to read_document by value, so a second reading starts with the same
    // allowance as the first, and the caller's figure is left as it was.
    engine_result engine::impl::document(std::string_view input, const std::string& name,
                                         dlib::document_format format, const picture_function& picture,
                                         bool restore, const resolver_function& resolver, std::uint64_t& budget,
                                         const call_options& options) const
    {
        // Declared here rather than in read_document, because what the first reading taught it is
        // needed afterwards, to check the descriptions again and to serve as context for a second
        // reading.
        dlib::pii_detector detector(make_detector_options(), dlib::tag_verifier_of(*pseudonymizer));
        if (!picture || restore)
            return read_document(input, name, format, picture, restore, resolver, budget, options, detector,
                                 nullptr, nullptr);

        // The host is asked once per distinct picture of the call.
        auto descriptions = std::make_shared<std::map<std::string, std::string>>();
        // The lambda shares ownership of the map, so copies of the function fill the same one, and
        // a second reading finds the descriptions of the first. An empty description is remembered
        // like any other. If the host's function throws, nothing is stored for that picture.
        const picture_function asked_once = [descriptions, picture](const picture_found& found) {
            const auto known = descriptions->find(found.sha256);
            if (known != descriptions->end())
                return known->second;
            std::string description = picture(found);
            descriptions->emplace(found.sha256, description);
            return description;
        };

        described_pictures described;
        engine_result first = read_document(input, name, format, asked_once, false, resolver, budget, options,
                                            detector, nullptr, &described);
        // A description protected before the whole document was read may
        // hold values that the document taught the detector later: then the
        // document is read again, the first reader helping the second.
        for (const auto& [sha256, spans] : described) {
            // A picture without a remembered description has nothing to compare.
            const auto description = descriptions->find(sha256);
            if (description == descriptions->end())
                continue;
            std::string text;
            // A description protected with no span, in which the detector now finds one at bytes 5
            // to 9, differs here and causes the second reading.
            if (same_spans(description_spans(description->second, &detector, text), spans))
                continue;
            // The second reading starts with a fresh detector and replaces the first result whole,
            // so one differing description is enough and the rest are not compared. It passes no
            // list of descriptions, so a third reading cannot follow.
            dlib::pii_detector second(make_detector_options(), dlib::tag_verifier_of(*pseudonymizer));
            return read_document(input, name, format, asked_once, false, resolver, budget, options, second,
                                 &detector, nullptr);
        }
        return first;
    }

    engine_result engine::impl::read_document(std::string_view input, const std::string& name,
                                              dlib::document_format format, const picture_function& picture,
                                              bool restore, const resolver_function& resolver,
                                              std::uint64_t budget, const call_options& options,
                                              dlib::pii_detector& detector, const dlib::pii_detector* first_pass,
                                              described_pictures* described) const
    {
        engine_result result;
        if (!restore)
            attach_models(detector);
        document_job job(*pseudonymizer, &detector);
        job.filter_removed_parts = true;
        job.resolver = resolver_of(resolver);
        // Restoring switches substitutes off whatever options.tags says.
        job.write_substitutes = !restore && !options.tags;
        job.substitution_resolver = options.resolver;
        job.set_imposed_columns(options.columns);
        job.ascii_windows_1252 = restore && options.ascii_windows_1252;
        if (restore)
            job.removal_finder = [](std::string_view text, document_report&) {
                return find_picture_placeholders(text);
            };

        // The division comes before the product, so a huge input cannot overflow it. The turning
        // point is 536870912 / 32 = 16 MiB: an input of 2 MiB gives 64 MiB, one of 20 MiB gives
        // the cap of 512 MiB.
        const std::uint64_t grown =
            input.size() > part_max_bytes / package_growth ? part_max_bytes : input.size() * package_growth;
        // The budget has the last word, even over the floor. For 1000 bytes, grown is 32000 and is
        // raised to 32 MiB, but a budget of 16 MiB brings the limit down to 16 MiB.
        job.zip_limits.largest_member = std::min({budget, part_max_bytes, std::max(grown, part_floor_bytes)});
        job.zip_limits.total = std::min(budget, package_max_bytes);

        const std::string_view base = file_name_of_path(name);
        document_report picture_report;
        std::vector<std::string> identifiers;
        if (!restore && picture) {
            // The detector of an earlier reading has seen the whole document, while the current
            // one knows just what it has met so far.
            const dlib::pii_detector* context = first_pass != nullptr ? first_pass : &detector;
            // Locals and parameters are captured by reference, so the callable must not be used
            // once this call has returned.
            job.picture = [this, &picture, &identifiers, context, &picture_report, &options, described,
                           base](const dlib::document_image& image) {
                return describe_picture(image.bytes, image.media_type, std::string(base) + ": " + image.name,
                                        picture, identifiers, context, picture_report, options, described);
            };
        }

        job.name = std::string(base);
        document_report report;
        result.output = job.process(input, format, report, restore);

        // Merged after process, since that is where the picture callable fills picture_report. Two
        // values of a kind in the body and three in descriptions give 5.
        for (const auto& [kind, count] : picture_report.values)
            report.values[kind] += count;
        report.dates_shifted += picture_report.dates_shifted;
        report.substitutions.insert(report.substitutions.end(), picture_report.substitutions.begin(),
                                    picture_report.substitutions.end());

        std::vector<substitution> name_substitutions;
        // The name comes after the body, with the same job and detector, and adds to the same
        // report, so it must be done before to_json. Only the last part of the path changes.
        const std::string new_base =
            restore ? restore_name_text(job, base, report) : protect_name(job, report, base, name_substitutions);
        result.name = std::string(directory_of_path(name)) + new_base;
        result.kind = document_format_name(format);
        result.report = report.to_json();
        result.pictures = std::move(identifiers);
        result.substitutions = report.substitutions;
        return result;
    }
}
