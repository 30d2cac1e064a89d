// The writing of one protection as a whole.
#include "service/records/records_database.h"

#include <stdexcept>

namespace morvantel
{
    std::int64_t records_database::add_protection(const file_record& record, const std::vector<std::string>& pictures,
                                                  const std::vector<record_entry>& entries,
                                                  const std::vector<substitute_pair>& text_pairs,
                                                  const std::vector<std::int64_t>& inherited_from)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::int64_t id = 0;
        in_transaction([&] {
            int part = 0;
            const auto done = [&] {
                if (++part == failing_protection_part_)
                    throw std::runtime_error("database: the write failed after part " + std::to_string(part));
            };
            id = insert_file(record);
            done();
            for (const std::string& picture : pictures) insert_picture_link(id, picture);
            done();
            insert_entries(id, entries);
            done();
            insert_text_substitutes(id, text_pairs);
            done();
            for (std::int64_t from : inherited_from) copy_text_substitutes(from, id, true);
            done();
        });
        return id;
    }
}
