// Key material never reaches the allocator unwiped: this program replaces
// the global allocation functions and looks into every block freed while a
// key operation runs for the keys that operation handled.
#include "service/records/key_export.h"
#include "service/records/master_key.h"
#include "service/records/vault_store.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

namespace
{
    // The keys looked for, and the blocks found holding one of them.
    const std::vector<std::string>* watched = nullptr;
    // Counts findings, not blocks alone: a freed block that holds two of the watched keys adds
    // two.
    int unwiped_blocks = 0;

    // Runs inside operator delete, so it must not allocate or free anything itself: a std::string
    // made here would be freed through the same operator and come back in. The string_view below
    // only points into the key.
    void inspect(void* block) noexcept
    {
        if (!block || !watched) return;
        // The size asked for is not known at this point, as the sized forms of delete drop it, so
        // the allocator is asked how large the block is and the whole of it is searched.
        const std::size_t size = malloc_usable_size(block);
        for (const std::string& key : *watched)
        {
            // The first byte of a cleared text is its terminating NUL, so
            // the rest of the key is what betrays it.
            const std::string_view tail = std::string_view(key).substr(1);
            if (size >= tail.size() && memmem(block, size, tail.data(), tail.size()) != nullptr) ++unwiped_blocks;
        }
    }

    // Watches the allocator while it lives.
    class watch
    {
    public:
        // Keeps only the address of the list, so the keys must outlive the watch. The count starts
        // again at zero for a second watch in the same test.
        explicit watch(const std::vector<std::string>& keys)
        {
            unwiped_blocks = 0;
            watched = &keys;
        }
        // Ends the search before the lists of expected keys, which hold the same bytes in the
        // open, are freed at the end of the test.
        ~watch() { watched = nullptr; }
        int unwiped() const { return unwiped_blocks; }
    };
}

void* operator new(std::size_t n)
{
    // malloc may answer null for zero bytes, which would look like a failure here, so one byte is
    // asked for instead.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept
{
    // The look comes before the release, while the bytes still belong to the program.
    inspect(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace morvantel::testing
{
    namespace
    {
        // Gives 32 consecutive byte values: 'A' yields the codes 65 to 96. A text of that length
        // does not fit the in-object buffer of the usual std::string, so it lies in a heap block
        // that operator delete gets to see.
        std::string pattern(char first)
        {
            std::string key(32, '\0');
            for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(first + i);
            return key;
        }

        std::vector<std::string> keys_of(const derived_keys& k)
        {
            return {k.pseudonymization_key, k.vault_encryption_key, k.vault_authentication_key};
        }

        TEST(key_wiping, working_keys_are_wiped_when_they_go_or_are_replaced)
        {
            const std::string master = pattern('A'), other = pattern('a');
            const std::vector<std::string> keys = keys_of(derive_keys(master));
            {
                // The inner braces make the keys go while the watch still lives; the count is read
                // after them.
                watch w(keys);
                {
                    const derived_keys k = derive_keys(master);
                }
                EXPECT_EQ(w.unwiped(), 0) << "destroyed";
            }
            {
                watch w(keys);
                {
                    derived_keys k = derive_keys(master);
                    derived_keys replacement = derive_keys(other);
                    // The keys looked for are those k held before the assignment, so this asks
                    // whether the move wipes what it overwrites.
                    k = std::move(replacement);
                }
                EXPECT_EQ(w.unwiped(), 0) << "replaced by a move";
            }
        }

        TEST(key_wiping, the_master_key_file_and_the_vault_leave_no_key_behind)
        {
            sandbox box;
            const std::string keys_folder = (box / "data/keys").string();
            const std::string master = pattern('A');
            const std::vector<std::string> keys = [&] {
                std::vector<std::string> all = keys_of(derive_keys(master));
                all.push_back(master);
                return all;
            }();
            std::string key, error;
            bool created = false;
            {
                watch w(keys);
                ASSERT_TRUE(save_master_key(keys_folder, master, error)) << error;
                ASSERT_TRUE(load_or_create_master_key(keys_folder, key, created, error)) << error;
                EXPECT_EQ(w.unwiped(), 0);
            }
            EXPECT_EQ(key, master);
            {
                watch w(keys);
                // The loaded key outlived the first watch on purpose of its scope; its buffer is
                // given back here, under the second one, and would be counted if the key were
                // still in it.
                dlib::secure_release(key);
                {
                    const derived_keys k = derive_keys(master);
                    const vault_store vault((box / "data/vault").string(), k.vault_encryption_key,
                                            k.vault_authentication_key);
                    std::string plain;
                    EXPECT_TRUE(vault.open(vault.seal("an original"), plain));
                }
                EXPECT_EQ(w.unwiped(), 0);
            }
        }

        TEST(key_wiping, export_and_import_leave_no_key_behind)
        {
            const std::string master = pattern('A');
            const std::vector<std::string> keys = {master};
            std::string document, key, error;
            {
                watch w(keys);
                document = key_export_detail::export_master_key(master, "a passphrase of some length", 100000);
                EXPECT_FALSE(import_master_key(document, "another passphrase", key, error));
                EXPECT_EQ(w.unwiped(), 0);
            }
            // The same document opens with the right passphrase, so the refusal above came from
            // the passphrase and not from a broken document.
            ASSERT_TRUE(import_master_key(document, "a passphrase of some length", key, error)) << error;
            EXPECT_EQ(key, master);
        }
    }
}
