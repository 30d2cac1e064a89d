/*
 * Replaces the value of a table cell by its substitute and puts recorded originals back, leaving
 * the characters around the value in place. Both directions trim the blanks, then ask
 * find_substituted_value whether the cell already holds a substitute: substitution stops there,
 * while restoring takes the original it yields. For network kinds, parse_address_cell narrows the
 * work to the address, so that a port or prefix can survive. The cache and the report are shared
 * between cells: the first gives repeated values the same substitute, the second collects each new
 * substitute with its tag.
 */
#include "engine/formats/text/imposed_cells.h"

#include "engine/formats/text/delimited_records.h"
#include "engine/interface/document_job.h"
#include "engine/interface/document_report.h"
#include "engine/pseudonymize/network_address.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"

namespace
{
    bool is_network_kind(entity_kind kind) noexcept { return kind == KIND_IPV4 || kind == KIND_IPV6; }

    bool is_ipv4(std::string_view text) noexcept
    {
        std::uint32_t address = 0;
        return dlib::parse_ipv4(text, address);
    }

    bool is_ipv6(std::string_view text) noexcept
    {
        unsigned char address[16];
        return dlib::parse_ipv6(text, address);
    }

    // An empty zone is refused, so "fe80::1%" does not count as an address.
    bool is_zone(std::string_view zone) noexcept
    {
        if (zone.empty())
            return false;
        for (const char c : zone)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_'))
                return false;
        return true;
    }

    // The tags recorded for a substitute: the call's substitution list first,
    // else the host's records.
    std::vector<std::string> recorded_tags(const document_job& job, std::string_view value)
    {
        std::vector<std::string> tags;
        if (job.substitution_resolver)
            tags = job.substitution_resolver(value);
        // The second resolver is asked only when the first is unset or returned no tags.
        if (tags.empty() && job.resolver)
            tags = job.resolver(value);
        return tags;
    }

    // The parts of a value around its address, or the whole value.
    struct value_part
    {
        entity_kind kind;
        // Offsets into the trimmed value; end is one past the last replaced byte.
        std::size_t begin;
        std::size_t end;
    };
}

bool is_number_within(std::string_view text, std::size_t start, std::size_t max_digits, std::uint64_t max_value)
{
    if (start >= text.size() || text.size() - start > max_digits)
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return value <= max_value;
}

address_range parse_address_cell(std::string_view value)
{
    if (value.starts_with('[')) {
        // For "[::1]:8080" the bracket closes at 4, so the range is 1 to 4 and the brackets stay
        // outside it together with the port.
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos || !is_ipv6(value.substr(1, close - 1)))
            return {};
        if (close + 1 == value.size() ||
            (value[close + 1] == ':' && is_number_within(value, close + 2, 5, 65535)))
            return {KIND_IPV6, 1, close};
        return {};
    }
    const std::size_t slash = value.find('/');
    // Without a slash, head is the whole value, because substr clamps npos.
    const std::string_view head = value.substr(0, slash);
    if (is_ipv4(head)) {
        if (slash == std::string_view::npos || is_number_within(value, slash + 1, 2, 32))
            return {KIND_IPV4, 0, head.size()};
        return {};
    }
    const std::size_t colon = head.find(':');
    if (slash == std::string_view::npos && colon != std::string_view::npos &&
        head.find(':', colon + 1) == std::string_view::npos && is_ipv4(head.substr(0, colon))) {
        if (is_number_within(head, colon + 1, 5, 65535))
            return {KIND_IPV4, 0, colon};
        return {};
    }
    const std::size_t percent = head.find('%');
    const std::string_view address = head.substr(0, percent);
    if (!is_ipv6(address))
        return {};
    if (percent == std::string_view::npos) {
        if (slash == std::string_view::npos || is_number_within(value, slash + 1, 3, 128))
            return {KIND_IPV6, 0, address.size()};
        return {};
    }
    // A zone combined with a prefix is refused. The range ends before the percent sign, so the
    // zone stays in the cell.
    if (slash == std::string_view::npos && is_zone(head.substr(percent + 1)))
        return {KIND_IPV6, 0, address.size()};
    return {};
}

bool find_substituted_value(const document_job& job, std::string_view value, entity_kind kind,
                            std::string& original)
{
    if ((!job.resolver && !job.substitution_resolver) || value.empty())
        return false;
    // The first tag that restores to a matching kind wins; original is left untouched when none
    // does.
    for (const std::string& tag : recorded_tags(job, value)) {
        if (tag.size() <= 8 || !tag.starts_with("[[") || !tag.ends_with("]]"))
            continue;
        std::int32_t found_kind = KIND_NONE;
        std::string found;
        if (!job.pseudonymizer.restore_body(std::string_view(tag).substr(2, tag.size() - 4), found_kind, found))
            continue;
        if (found_kind == kind || (is_network_kind(found_kind) && is_network_kind(kind))) {
            original = std::move(found);
            return true;
        }
    }
    return false;
}

std::string substitute_imposed_cell(const document_job& job, std::string_view text, entity_kind kind,
                                    document_report& report, imposed_substitute_cache& cache)
{
    const dlib::blank_range blank = dlib::trim_blank_range(text);
    if (blank.first >= blank.last ||
        (kind == KIND_DATE && job.pseudonymizer.date_mode() == dlib::pseudonymizer::date_leave))
        return std::string(text);
    std::string value(text.substr(blank.first, blank.last - blank.first));
    std::string original;
    // A cell already holding a substitute is kept, so a second pass does not substitute the
    // substitute.
    if (find_substituted_value(job, value, kind, original))
        return std::string(text);
    std::int32_t tag_kind = KIND_NONE;
    std::string inside;
    // A cell holding a complete tag is first turned back into its original, so the substitute is
    // made from the value and not from the tag's text.
    if (value.size() > 8 && value.starts_with("[[") && value.ends_with("]]") &&
        job.pseudonymizer.restore_tag(value, tag_kind, inside))
        value = std::move(inside);

    value_part part{kind, 0, value.size()};
    std::string fresh;  // a substitute already made for the address test
    std::string fresh_tag;
    if (is_network_kind(kind)) {
        const address_range address = parse_address_cell(value);
        if (address.kind != KIND_NONE) {
            const std::string_view bare = std::string_view(value).substr(address.begin, address.end - address.begin);
            if (find_substituted_value(job, bare, address.kind, original))
                return std::string(text);
            part.kind = address.kind;
            fresh = dlib::substitute_of(job.pseudonymizer, address.kind, bare, &fresh_tag);
            if (parse_address_cell(fresh).kind == address.kind) {
                part.begin = address.begin;
                part.end = address.end;
            } else {
                fresh.clear();
                fresh_tag.clear();
            }
        }
    }
    // This view points into value, which must stay unchanged until the result is assembled.
    const std::string_view replaced = std::string_view(value).substr(part.begin, part.end - part.begin);
    report.count(part.kind);

    // The kind is part of the key, so equal texts of different kinds get separate entries.
    std::string key = entity_kind_name(part.kind);
    key.push_back('\x1f');
    key.append(replaced);
    // These three kinds bypass the cache: each occurrence asks for a substitute again and adds its
    // own report entry.
    const bool cached_kind = part.kind != KIND_TITLE && part.kind != KIND_GENDER && part.kind != KIND_NATIONALITY;
    std::string substitute;
    const auto found = cached_kind ? cache.entries.find(key) : cache.entries.end();
    // On a hit, a substitute made above for the address test is dropped in favour of the cached
    // one, and no substitution is reported.
    if (found != cache.entries.end()) {
        substitute = found->second;
    } else {
        std::string tag;
        if (!fresh.empty()) {
            substitute = std::move(fresh);
            tag = std::move(fresh_tag);
        } else {
            substitute = dlib::substitute_of(job.pseudonymizer, part.kind, replaced, &tag);
        }
        report.substitutions.push_back({substitute, std::move(tag), true});
        // Once the cache is full, new values are still substituted, but each repetition is
        // computed and reported again.
        if (cached_kind && cache.entries.size() < imposed_substitute_cache::max_entries)
            cache.entries.emplace(std::move(key), substitute);
    }

    std::string out(text.substr(0, blank.first));
    out.append(value, 0, part.begin);
    out.append(substitute);
    out.append(value, part.end);
    out.append(text.substr(blank.last));
    return out;
}

bool restore_imposed_cell(const document_job& job, std::string_view text, entity_kind kind,
                          document_report& report, std::string& restored)
{
    const dlib::blank_range blank = dlib::trim_blank_range(text);
    if (blank.first >= blank.last || (!job.resolver && !job.substitution_resolver))
        return false;
    const std::string_view value = text.substr(blank.first, blank.last - blank.first);
    std::string original;
    std::size_t begin = 0;
    std::size_t end = value.size();
    bool found = find_substituted_value(job, value, kind, original);
    // The whole value was tried first; the bare address covers a cell whose port, prefix or zone
    // was kept on substitution.
    if (!found && is_network_kind(kind)) {
        const address_range address = parse_address_cell(value);
        if (address.kind != KIND_NONE &&
            find_substituted_value(job, value.substr(address.begin, address.end - address.begin), address.kind,
                                   original)) {
            found = true;
            begin = address.begin;
            end = address.end;
        }
    }
    if (!found)
        return false;
    // restored is first written here, so a false return leaves it as it was. It must not be the
    // string that text views.
    restored.assign(text.substr(0, blank.first));
    restored.append(value.substr(0, begin));
    restored.append(original);
    restored.append(value.substr(end));
    restored.append(text.substr(blank.last));
    ++report.substitutes_restored;
    return true;
}
