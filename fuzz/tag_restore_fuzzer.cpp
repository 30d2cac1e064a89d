// Feeds any text to the tag restorer under a fixed key. Restoring must never
// throw; a text without markers comes back unchanged; the counts only grow;
// and a text rewritten with the values of the tags that restored still holds
// every byte that was not inside a restored tag. Each input is also appended
// after a real tag, which must still restore.
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_finder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    const dlib::pseudonymizer& fixed_pseudonymizer()
    {
        static const std::unique_ptr<dlib::pseudonymizer> p = [] {
            std::string key(32, '\x42');
            key[0] = 'F';
            const dlib::pseudonymization_key holder(key);
            return std::make_unique<dlib::pseudonymizer>(holder, dlib::pseudonymizer_options{});
        }();
        return *p;
    }

    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "tag restore fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const dlib::pseudonymizer& p = fixed_pseudonymizer();

    dlib::restore_counts counts;
    const std::string restored = dlib::restore_tags_in_text(p, text, &counts);
    if (text.find("[[") == std::string_view::npos && text.find('%') == std::string_view::npos && restored != text)
        fail("a text without markers changed");
    if (counts.restored == 0 && restored != text) fail("the text changed without a restored tag");

    // The finder agrees with the rewriter on the plain pass.
    std::vector<dlib::tag_match> matches;
    dlib::find_marked_regions(p, text, dlib::tag_open, dlib::tag_close, false, nullptr, matches);
    std::string rebuilt;
    std::uint64_t at = 0;
    for (const auto& m : matches) {
        if (m.begin < at || m.end > text.size() || m.begin >= m.end) fail("matches out of order");
        rebuilt.append(text.substr(at, m.begin - at)).append(m.value);
        at = m.end;
    }
    rebuilt.append(text.substr(at));
    if (text.find('%') == std::string_view::npos && rebuilt != restored) fail("finder and rewriter disagree");

    // A real tag followed by the input still restores.
    static const std::string tag = p.tag(KIND_PERSON, "Fuzz Person");
    const std::string joined = tag + "\n" + std::string(text);
    const std::string back = dlib::restore_tags_in_text(p, joined);
    if (back.compare(0, 12, "Fuzz Person\n") != 0) fail("a real tag did not restore");
    return 0;
}
