// Substitutes met anywhere, and the substitutes used in the text of one record.
#include "service/records/records_database.h"

#include "foundation/time_stamps.h"
#include "service/records/records_statement.h"

namespace morvantel
{
    void records_database::touch_substitutes(const std::vector<substitute_pair>& pairs)
    {
        if (pairs.empty()) return;
        std::lock_guard<std::mutex> hold(mutex_);
        const std::int64_t now = now_seconds();
        // A failing roll-back is reported in place of the first failure.
        in_transaction(
            [&] {
                for (const substitute_pair& pair : pairs)
                {
                    if (pair.substitute.empty() || pair.tag.empty()) continue;
                    records_statement upsert(db_,
                        "INSERT INTO substitutes(substitute, tag, created) VALUES(?1, ?2, ?3) "
                        "ON CONFLICT(substitute, tag) DO UPDATE SET created = excluded.created");
                    upsert.bind_text(1, pair.substitute);
                    upsert.bind_text(2, pair.tag);
                    upsert.bind_int64(3, now);
                    upsert.step();
                }
            },
            true);
    }

    std::vector<std::string> records_database::recent_tags(const std::string& substitute)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT tag FROM substitutes WHERE substitute = ?1 ORDER BY created DESC LIMIT 8");
        select.bind_text(1, substitute);
        std::vector<std::string> tags;
        while (select.step()) tags.push_back(select.text(0));
        return tags;
    }

    void records_database::add_text_substitutes(std::int64_t record, const std::vector<substitute_pair>& pairs)
    {
        if (pairs.empty()) return;
        std::lock_guard<std::mutex> hold(mutex_);
        in_transaction([&] { insert_text_substitutes(record, pairs); });
    }

    void records_database::insert_text_substitutes(std::int64_t record, const std::vector<substitute_pair>& pairs)
    {
        records_statement upsert(db_,
            "INSERT INTO text_substitutes(record, substitute, tag, places) VALUES(?1, ?2, ?3, 1) "
            "ON CONFLICT(record, substitute, tag) DO UPDATE SET places = places + 1, inherited = 0");
        for (const substitute_pair& pair : pairs)
        {
            upsert.reset();
            upsert.bind_int64(1, record);
            upsert.bind_text(2, pair.substitute);
            upsert.bind_text(3, pair.tag);
            upsert.step();
        }
    }

    void records_database::inherit_text_substitutes(std::int64_t from, std::int64_t to, bool inherited)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        copy_text_substitutes(from, to, inherited);
    }

    void records_database::copy_text_substitutes(std::int64_t from, std::int64_t to, bool inherited)
    {
        records_statement copy(db_,
            "INSERT OR IGNORE INTO text_substitutes(record, substitute, tag, places, inherited) "
            "SELECT ?2, substitute, tag, places, ?3 FROM text_substitutes WHERE record = ?1");
        copy.bind_int64(1, from);
        copy.bind_int64(2, to);
        copy.bind_int64(3, inherited ? 1 : 0);
        copy.step();
    }

    std::vector<substitute_pair> records_database::text_substitutes(std::int64_t record, bool inherited_only)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT substitute, tag FROM text_substitutes WHERE record = ?1 AND (?2 = 0 OR inherited = 1)");
        select.bind_int64(1, record);
        select.bind_int64(2, inherited_only ? 1 : 0);
        std::vector<substitute_pair> pairs;
        while (select.step()) pairs.push_back({select.text(0), select.text(1)});
        return pairs;
    }
}
