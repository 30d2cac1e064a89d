// The operation "extract": one member of an archive, '!' stepping into the
// archives nested inside it.
#include "engine/formats/archive/archive.h"
#include "engine/interface/archive_processing.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/file_classification.h"

#include <stdexcept>

namespace morvantel
{
    namespace
    {
        constexpr std::uint64_t member_max_bytes = 536870912;   // 512 MiB
        constexpr std::uint64_t archive_max_bytes = 2147483648;  // 2 GiB
        constexpr std::uint64_t archive_max_members = 20000;
    }

    // Each turn of the loop opens one archive level: it returns the member that path names, or
    // replaces bytes, path and current_name with those of a nested archive and goes round again.
    std::string engine::impl::extract_entry(std::string_view archive, const std::string& name,
                                            const std::string& entry, std::uint64_t& budget) const
    {
        const auto no_such_entry = [&]() {
            return std::runtime_error(std::string(file_name_of_path(name)) + ": the archive holds no such entry");
        };
        // Reading is bounded by the call's size budget as well, so that an
        // archive that unpacks far beyond its size is refused, not expanded.
        dlib::zip_limits limits;
        // Set once from the budget on entry and used for every level; with 100 MiB left, both size
        // limits are 100 MiB.
        limits.largest_member = std::min(budget, member_max_bytes);
        limits.total = std::min(budget, archive_max_bytes);
        limits.member_count = archive_max_members;

        std::string bytes(archive);
        std::string current_name = name;
        std::string path = entry;
        for (int nesting = 0;;) {
            // The bytes decide first; the name counts only when they show no archive kind.
            int kind = sniff_archive_kind(bytes);
            if (kind == archive_none)
                kind = archive_kind_of_name(current_name);
            if (kind == archive_none)
                throw no_such_entry();
            std::vector<archive_entry> members = read_archive(kind, bytes, limits, budget);
            const archive_entry* inner = nullptr;
            for (const archive_entry& member : members) {
                if (member.is_directory || !member.safe)
                    continue;
                if (member.name == path)
                    return member.data;
                // The first size test keeps the '!' index in range and demands text after it, so
                // "a.zip!" opens nothing. The longest matching name wins: for "a.zip!b.zip!c.txt",
                // a member itself called "a.zip!b.zip" is preferred to "a.zip".
                if (path.size() > member.name.size() + 1 && path.compare(0, member.name.size(), member.name) == 0 &&
                    path[member.name.size()] == '!' && (inner == nullptr || member.name.size() > inner->name.size()))
                    inner = &member;
            }
            if (inner == nullptr || ++nesting > archive_max_depth)
                throw no_such_entry();
            path = path.substr(inner->name.size() + 1);
            current_name = inner->name;
            // inner points into members as const, so its index gives the writable element to move
            // from. Name and path are taken first, because members ends with this turn.
            std::string next = std::move(members[static_cast<std::size_t>(inner - members.data())].data);
            bytes = std::move(next);
        }
    }
}
