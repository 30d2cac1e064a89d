/*
 * Carries the host's calls to the engine's shared impl, which does the work. The constructor
 * derives the pseudonymizer and a separate picture key from the one engine key and stores the
 * finished impl last. Calls on files go through process_file with a budget taken from the input's
 * size, while texts and names go to their own methods and have their report turned into JSON here.
 * The imposed terms and columns can be replaced at run time: they are swapped and copied under a
 * mutex, so a call works on its own copy.
 */
#include "engine/interface/engine.h"

#include "engine/detect/lists/common_words.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/crypto/hkdf_sha256.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "engine/pseudonymize/pseudonymization_key.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace morvantel
{
    namespace
    {
        constexpr std::size_t engine_key_size = 32;

        // The report of one text protected by anonymize_text.
        document_report text_anonymize_report(std::string fingerprint, std::vector<dlib::written_tag>* written)
        {
            document_report report;
            report.format = "txt";
            report.operation = "anonymize";
            report.key_fingerprint = std::move(fingerprint);
            // May be null, in which case no written tags are listed.
            report.written_tags = written;
            return report;
        }
    }

    // Allows 64 bytes for each byte of input, between the two bounds: 100 KiB would give 6.25 MiB
    // and is raised to 16 MiB, 1 MiB gives 64 MiB, and anything from 32 MiB up gets 2 GiB.
    std::uint64_t size_budget(std::uint64_t input_size) noexcept
    {
        constexpr std::uint64_t floor = 16777216;     // 16 MiB
        constexpr std::uint64_t ceiling = 2147483648; // 2 GiB
        // Tested by division before the product below is formed, so 64 * input_size cannot
        // overflow.
        if (input_size >= ceiling / 64)
            return ceiling;
        return std::clamp<std::uint64_t>(64 * input_size, floor, ceiling);
    }

    // An empty list gives an empty function, not one that finds nothing, so that users can test
    // whether there is a list at all.
    resolver_function resolver_of_list(const std::vector<substitution>& substitutions)
    {
        substitute_list list(substitutions);
        if (list.empty())
            return {};
        return list;
    }

    engine::impl::~impl()
    {
        // Runs when the last holder of the impl lets go. A plain fill just before the memory is
        // freed could be dropped by the optimizer.
        dlib::secure_wipe(picture_key.data(), picture_key.size());
    }

    detector_options engine::impl::make_detector_options() const
    {
        detector_options options = detector_defaults;
        std::vector<imposed_term> terms;
        {
            // The lock covers just the copy, so set_terms cannot swap the list halfway through it.
            // Detection then runs on the copy without holding up other calls.
            std::lock_guard<std::mutex> lock(mutex);
            terms = imposed_terms;
        }
        options.terms = std::move(terms);
        return options;
    }

    std::vector<imposed_column> engine::impl::copy_imposed_columns() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The returned copy is built before the guard is destroyed, so it is still made under the
        // lock.
        return imposed_columns;
    }

    void engine::impl::set_terms(const std::vector<validated_term>& terms)
    {
        // Converted before the lock is taken: other calls do not wait for it, and if the
        // conversion throws, the terms in force stay as they were.
        std::vector<imposed_term> list = imposed_terms_of(terms);
        {
            std::lock_guard<std::mutex> lock(mutex);
            imposed_terms.swap(list);
        }
        // The old list goes here, outside the lock.
    }

    void engine::impl::set_columns(const std::vector<validated_column>& columns)
    {
        std::vector<imposed_column> list = imposed_columns_of(columns);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The swap leaves the former columns in list, which outlives the guard, so they are
            // freed after the mutex is released.
            imposed_columns.swap(list);
        }
    }

    resolver_function engine::impl::resolver_of(const resolver_function& resolver)
    {
        // Without this test an empty resolver would be wrapped in a lambda that looks usable, and
        // calling it would throw std::bad_function_call.
        if (!resolver)
            return {};
        return [resolver](std::string_view substitute) { return resolver(substitute); };
    }

    engine::engine(std::string_view key, const engine_options& options)
    {
        auto inner = std::make_shared<impl>();
        inner->detector_defaults.enabled_kinds = all_entity_kinds();
        // Checked before the key is used for anything. An exception here or later in the
        // constructor leaves no half-built engine, as impl_ is set at the very end.
        if (key.size() != engine_key_size)
            throw std::runtime_error("the key of the engine must have 32 bytes");

        // Only the exact text "mdy" turns this on; any other value, the empty one included, gives
        // 0. The pseudonymizer and the detector's defaults both take this flag and must agree, or
        // a date could be found in one order and shifted in the other.
        const bool month_first = options.date_order == "mdy";
        dlib::pseudonymizer_options pseudonymizer_options;
        // An empty context and the context "default" are therefore the same one.
        pseudonymizer_options.context = options.context.empty() ? "default" : options.context;
        pseudonymizer_options.date_mode = dlib::pseudonymizer::date_shift;
        pseudonymizer_options.shift_weeks = 260;
        pseudonymizer_options.month_first = month_first ? 1 : 0;
        {
            // The holder ends with this block while the pseudonymizer lives on, so the
            // pseudonymizer must not refer back to it.
            const dlib::pseudonymization_key holder(key);
            inner->pseudonymizer = std::make_unique<dlib::pseudonymizer>(holder, pseudonymizer_options);
        }
        inner->detector_defaults.date_order = month_first ? 1 : 0;

        // The same engine key and labels give the same 32 bytes again, so changing a label would
        // change the picture key of every engine. The context of the options plays no part in it.
        std::string picture_key = dlib::hkdf_sha256(key, "tandem.overlay.img", "identifier", 32);
        std::copy(picture_key.begin(), picture_key.end(), inner->picture_key.begin());
        // Released after the copy, since the string still holds the same key bytes.
        dlib::secure_release(picture_key);

        const engine_models models = shared_engine_models();
        inner->tagger = models.tagger;
        inner->span_model = models.span_model;

        // The detector's word sets are built here, once per process, so that
        // no request pays for them and concurrent first requests never wait
        // on their construction.
        static const bool word_sets_warm = (dlib::warm_detector_word_sets(), true);
        (void)word_sets_warm;
        impl_ = std::move(inner);
    }

    engine::~engine() = default;

    engine_result engine::anonymize(std::string_view input, const std::string& name,
                                    const picture_function& picture,
                                    const resolver_function& resolver, bool tags,
                                    const std::vector<substitution>& substitutions) const
    {
        // One budget for the whole call, handed on by reference.
        std::uint64_t budget = size_budget(input.size());
        call_options options;
        options.tags = tags;
        options.resolver = resolver_of_list(substitutions);
        options.ascii_windows_1252 = false;
        // Copied once at the start, so a set_columns during the call does not change the columns
        // halfway through a file.
        options.columns = impl_->copy_imposed_columns();
        engine_result result;
        impl_->process_file(input, name, picture, false, resolver, 0, budget, options, result);
        return result;
    }

    engine_result engine::restore(std::string_view input, const std::string& name,
                                  const resolver_function& resolver,
                                  const std::vector<substitution>& substitutions,
                                  bool ascii_windows_1252) const
    {
        std::uint64_t budget = size_budget(input.size());
        call_options options;
        // Has no bearing on read_document, which writes no substitutes when it restores.
        options.tags = true;
        options.resolver = resolver_of_list(substitutions);
        options.ascii_windows_1252 = ascii_windows_1252;
        options.columns = impl_->copy_imposed_columns();
        engine_result result;
        impl_->process_file(input, name, picture_function(), true, resolver, 0, budget, options, result);
        return result;
    }

    std::string engine::anonymize_name(std::string_view name, const resolver_function& resolver,
                                       std::vector<substitution>& substitutions,
                                       json& report) const
    {
        document_report name_report;
        // The folders are copied unchanged and the new file name is put straight after them, so
        // directory_of_path has to include the last separator.
        std::string out(directory_of_path(name));
        out += impl_->anonymize_name(file_name_of_path(name), resolver, substitutions, name_report);
        report = name_report.to_json();
        return out;
    }

    std::string engine::restore_name(std::string_view name, const resolver_function& resolver,
                                     json& report) const
    {
        document_report name_report;
        std::string out(directory_of_path(name));
        out += impl_->restore_name(file_name_of_path(name), resolver, name_report);
        report = name_report.to_json();
        return out;
    }

    engine_bytes engine::anonymize_text(std::string_view text, bool tags, json& report,
                                        std::vector<substitution>& substitutions,
                                        std::vector<dlib::written_tag>* written) const
    {
        document_report text_report = text_anonymize_report(key_fingerprint(), written);
        engine_bytes out;
        impl_->anonymize_text_run(impl_->make_detector_options(), text, tags, text_report, out);
        // Must come before the substitutions are taken out below, because the JSON counts them by
        // the size of the list: with three of them, a later call would report 0 after the swap.
        report = text_report.to_json();
        // Taken whole when there are none before them, rather than moved
        // into a second list as long.
        if (substitutions.empty())
            substitutions.swap(text_report.substitutions);
        else
            substitutions.insert(substitutions.end(), std::make_move_iterator(text_report.substitutions.begin()),
                                 std::make_move_iterator(text_report.substitutions.end()));
        return out;
    }

    engine_bytes engine::anonymize_text(std::string_view text, bool tags, json& report,
                                        substitution_records& substitutions,
                                        std::vector<dlib::written_tag>* written) const
    {
        document_report text_report = text_anonymize_report(key_fingerprint(), written);
        // Substitutes now go to the caller's records instead of the report's own list, and the
        // JSON still counts them through substitutes_listed.
        text_report.substitution_records = &substitutions;
        engine_bytes out;
        impl_->anonymize_text_run(impl_->make_detector_options(), text, tags, text_report, out);
        // The detector's memory went with it; its pages go back before the
        // lists of the result are written.
        give_back_free_pages();
        report = text_report.to_json();
        return out;
    }

    std::string engine::restore_text(std::string_view text,
                                     const std::vector<substitution>& substitutions,
                                     json& report, dlib::tag_reading* reading) const
    {
        const detector_options options = impl_->make_detector_options();
        document_report text_report;
        if (reading != nullptr) {
            reading->text = text;
            // Reset first, so that tags left from an earlier use of the same object are not taken
            // for those of this text.
            reading->read = false;
            text_report.tag_reading = reading;
        }
        std::string out =
            impl_->restore_text_document(options, text, resolver_of_list(substitutions), text_report);
        report = text_report.to_json();
        return out;
    }

    json engine::detect(std::string_view text) const
    {
        return impl_->detect(impl_->make_detector_options(), text);
    }

    void engine::write_detect(std::string& out, std::string_view text) const
    {
        impl_->write_detect(out, impl_->make_detector_options(), text);
    }

    std::string engine::extract(std::string_view archive, const std::string& name,
                                const std::string& entry) const
    {
        // The budget follows from the size of the packed archive: 10 MiB gives 640 MiB.
        std::uint64_t budget = size_budget(archive.size());
        return impl_->extract_entry(archive, name, entry, budget);
    }

    json engine::text_tags_to_json(std::string_view output,
                                   const std::vector<substitution>& substitutions,
                                   const std::vector<dlib::written_tag>* written) const
    {
        return impl_->text_tags_to_json(output, resolver_of_list(substitutions), written);
    }

    void engine::write_text_tags(std::string& out, std::string_view output,
                                 const std::vector<substitution>& substitutions,
                                 const std::vector<dlib::written_tag>* written) const
    {
        resolver_function own;
        // The list is tested before it is moved, and own stays empty when there are no
        // substitutions, as with resolver_of_list.
        if (substitute_list list(substitutions, true); !list.empty())
            own = std::move(list);
        impl_->write_text_tags(out, output, own, written);
    }

    void engine::write_text_tags(std::string& out, std::string_view output,
                                 const substitution_records& substitutions,
                                 const std::vector<dlib::written_tag>* written) const
    {
        resolver_function own;
        if (substitute_list list(substitutions); !list.empty())
            own = std::move(list);
        impl_->write_text_tags(out, output, own, written);
    }

    json engine::restorations_to_json(std::string_view input, std::string_view restored,
                                      const std::vector<substitution>& substitutions,
                                      const dlib::tag_reading* reading) const
    {
        // The tags of an earlier restore_text are reused only if that reading was completed and
        // its text equals this input; otherwise a null pointer is passed. The null test has to
        // come first, as the other two look into the reading.
        const bool read = reading != nullptr && reading->read && reading->text == input;
        return impl_->restorations_to_json(input, restored, resolver_of_list(substitutions),
                                           read ? &reading->tags : nullptr);
    }

    std::string engine::key_fingerprint() const { return impl_->pseudonymizer->fingerprint(); }

    // Calls that have already copied their terms finish with the old ones; the new ones count from
    // the next make_detector_options.
    void engine::set_terms(const std::vector<validated_term>& terms) { impl_->set_terms(terms); }

    void engine::set_columns(const std::vector<validated_column>& columns)
    {
        impl_->set_columns(columns);
    }
}
