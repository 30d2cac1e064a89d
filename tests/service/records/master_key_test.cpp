// The master key file, its protection and messages, the key folders and
// the working keys.
#include "service/records/master_key.h"

#include "platform/accounts.h"
#include "platform/data_protection.h"
#include "service/records/sealing_primitives.h"
#include "tests/platform/acl_fixture.h"
#include "tests/platform/openssl_sealing.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        // Expected when a file has the right magic and an allowed size but its sealed part does
        // not open: garbage, another account's seal and a lost machine secret all end in this one
        // message.
        constexpr const char* foreign_message =
            "DPAPI cannot open the master key (another account or another computer made it)";

        // A file that cannot be opened reads as an empty text, the same as an empty file.
        std::string read_all(const fs::path& p)
        {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }

        void write_all(const fs::path& p, std::string_view bytes)
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }

        // Looks at the link itself rather than its target, and keeps the set-id and sticky bits,
        // so 01700 does not pass for 0700. A path that is missing gives 0, which matches none of
        // the modes expected here.
        mode_t mode_of(const fs::path& p)
        {
            struct stat st;
            return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
        }

        class master_key_test : public ::testing::Test
        {
        protected:
            sandbox box;
            // Members are initialised in the order they are declared, so box has to stay above the
            // two paths built from it. The folder itself is not made here: some tests leave that
            // to the code under test.
            std::string keys = (box / "data/keys").string();
            fs::path file = box / "data/keys/master.key";

            bool load(std::string& key, bool& created, std::string& error)
            {
                return load_or_create_master_key(keys, key, created, error);
            }
        };

        TEST_F(master_key_test, made_at_the_first_start_and_read_back_at_the_next)
        {
            std::string key, error;
            bool created = false;
            ASSERT_TRUE(load(key, created, error)) << error;
            EXPECT_TRUE(created);
            ASSERT_EQ(key.size(), 32u);
            EXPECT_EQ(mode_of(keys), 0700u);
            EXPECT_EQ(mode_of(file), 0600u);
            const std::string stored = read_all(file);
            // The file is the five bytes of magic followed by the sealed key; the next check makes
            // sure the raw key does not appear anywhere in it.
            EXPECT_EQ(stored.substr(0, 5), "MVTK1");
            EXPECT_EQ(stored.find(key), std::string::npos);

            std::string again;
            ASSERT_TRUE(load(again, created, error)) << error;
            EXPECT_FALSE(created);
            EXPECT_EQ(again, key);
            // The second start only reads: the stored bytes are the same as after the first.
            EXPECT_EQ(read_all(file), stored);
            const derived_keys a = derive_keys(key), b = derive_keys(again);
            EXPECT_EQ(a.pseudonymization_key, b.pseudonymization_key);
            EXPECT_EQ(a.vault_encryption_key, b.vault_encryption_key);
            EXPECT_EQ(a.vault_authentication_key, b.vault_authentication_key);
        }

        TEST_F(master_key_test, a_saved_key_is_the_one_loaded)
        {
            const std::string imported(32, '\x42');
            std::string error, key;
            // Starts as true so that the false expected below can only come from the load.
            bool created = true;
            ASSERT_TRUE(save_master_key(keys, imported, error)) << error;
            ASSERT_TRUE(load(key, created, error)) << error;
            EXPECT_FALSE(created);
            EXPECT_EQ(key, imported);
        }

        // A link named master.key is never read through nor replaced, whether
        // it leads to a key file or nowhere.
        TEST_F(master_key_test, a_link_in_place_of_the_key_file_is_refused)
        {
            std::string key, error;
            bool created = false;
            const std::string elsewhere = (box / "elsewhere").string();
            // Makes a key file that would load, so that the refusal of the first link is due to
            // the link and not to what it leads to.
            ASSERT_TRUE(load_or_create_master_key(elsewhere, key, created, error)) << error;
            const fs::path target = fs::path(elsewhere) / "master.key";
            fs::create_directories(keys);
            for (const fs::path& to : {target, box / "nowhere.key"})
            {
                // Removes the link and not its target; in the first round there is nothing to
                // remove, which is no error.
                fs::remove(file);
                fs::create_symlink(to, file);
                // A value left from before shows that a refused load empties the key instead of
                // leaving the caller with an old one.
                std::string loaded = "stale";
                EXPECT_FALSE(load(loaded, created, error)) << to;
                EXPECT_EQ(error, file.string() + " cannot be read (it is a link)");
                EXPECT_TRUE(loaded.empty());
                EXPECT_TRUE(fs::is_symlink(file));
            }
            EXPECT_FALSE(fs::exists(box / "nowhere.key"));
        }

        TEST_F(master_key_test, damaged_files_are_refused_and_kept)
        {
            fs::create_directories(keys);
            const std::string unreadable = file.string() + " cannot be read";
            struct row { const char* what; std::string bytes; std::string message; };
            // The rows stand on both sides of the limits. With the five bytes of magic, 65,532
            // more make 65,537 and are too many, while 65,531 make 65,536 and still reach the
            // unsealing. Files turned down before that step get the plain message, the later ones
            // the message about another account.
            const row rows[] = {
                {"empty", "", unreadable},
                {"four bytes", "MVTK", unreadable},
                {"other magic", "MVTK2" + std::string(100, 'x'), unreadable},
                {"65,537 bytes", "MVTK1" + std::string(65532, 'x'), unreadable},
                {"65,536 bytes of garbage", "MVTK1" + std::string(65531, 'x'), foreign_message},
                {"magic alone", "MVTK1", foreign_message},
            };
            for (const row& r : rows)
            {
                write_all(file, r.bytes);
                std::string key = "stale", error;
                bool created = true;
                EXPECT_FALSE(load(key, created, error)) << r.what;
                EXPECT_EQ(error, r.message) << r.what;
                EXPECT_FALSE(created);
                EXPECT_TRUE(key.empty());
                // The damaged file stays byte for byte. Replacing it with a new master key would
                // change the derived vault keys too, and what was sealed under the old ones could
                // no longer be opened.
                EXPECT_EQ(read_all(file), r.bytes) << r.what;
            }
        }

        TEST_F(master_key_test, a_key_of_another_account_or_machine_does_not_open)
        {
            std::string key, error;
            bool created = false;
            ASSERT_TRUE(load(key, created, error)) << error;  // makes the machine secret
            // Same key, same description and same machine secret; the account number is the one
            // thing that differs from a file this process would accept.
            const std::string theirs = seal_for_account(platform::process_uid() + 1, master_key_description, key);
            ASSERT_FALSE(theirs.empty());
            write_all(file, "MVTK1" + theirs);
            EXPECT_FALSE(load(key, created, error));
            EXPECT_EQ(error, foreign_message);

            // Without its file the key is made anew, sealed with the machine secret that exists
            // now. Taking that secret away next leaves a sound file that this machine can no
            // longer open.
            fs::remove(file);
            ASSERT_TRUE(load(key, created, error)) << error;
            fs::remove(box / "etc/morvantel/machine.secret");  // as if the folder moved to another machine
            EXPECT_FALSE(load(key, created, error));
            EXPECT_EQ(error, foreign_message);
        }

        TEST_F(master_key_test, a_sealed_key_of_another_length_is_refused)
        {
            fs::create_directories(keys);
            std::string blob;
            // Sealed by the service's own primitives under the right description, so the blob does
            // open and the load gets as far as the length check: 16 bytes instead of 32.
            ASSERT_TRUE(platform::seal_secret(own_sealing_primitives(), master_key_description, std::string(16, 'k'),
                                              blob));
            write_all(file, "MVTK1" + blob);
            std::string key, error;
            bool created = false;
            EXPECT_FALSE(load(key, created, error));
            EXPECT_EQ(error, file.string() + " holds no key of 32 bytes");
            EXPECT_TRUE(key.empty());
        }

        TEST_F(master_key_test, a_keys_path_that_is_a_file_stops_the_start)
        {
            fs::create_directories(box / "data");
            write_all(keys, "not a folder");
            std::string key, error;
            bool created = false;
            EXPECT_FALSE(load(key, created, error));
            EXPECT_EQ(error, "cannot make " + keys + " a folder of SYSTEM and the administrators");
            // Saving prepares the folder in the same way as loading, and so fails with the same
            // text before any key file is written.
            EXPECT_FALSE(save_master_key(keys, std::string(32, 'k'), error));
            EXPECT_EQ(error, "cannot make " + keys + " a folder of SYSTEM and the administrators");
        }

        TEST_F(master_key_test, an_unwritable_key_file_is_reported)
        {
            // The keys folder comes into being as the parent of this one and can be put right, so
            // the failure arises at the file and gives the other message.
            fs::create_directories(file);  // a folder where the file goes
            std::string error;
            EXPECT_FALSE(save_master_key(keys, std::string(32, 'k'), error));
            EXPECT_EQ(error, "cannot write " + file.string());
        }

        // The service's own primitives seal exactly as OpenSSL's would.
        TEST(sealing_primitives, interoperate_with_openssl)
        {
            sandbox box;
            const std::string secret(32, '\x07');
            std::string ours, theirs, out;
            ASSERT_TRUE(platform::seal_secret(own_sealing_primitives(), "label", secret, ours));
            ASSERT_TRUE(platform::seal_secret(openssl_sealing, "label", secret, theirs));
            // Checked in both directions, ours opened by OpenSSL and OpenSSL's by ours. A mistake
            // shared by our sealing and our opening would go unseen if they were only tried on
            // each other.
            EXPECT_EQ(platform::open_secret(openssl_sealing, "label", ours, out), platform::unseal_outcome::opened);
            EXPECT_EQ(out, secret);
            EXPECT_EQ(platform::open_secret(own_sealing_primitives(), "label", theirs, out),
                      platform::unseal_outcome::opened);
            EXPECT_EQ(out, secret);
        }

        TEST(derive_keys, hkdf_of_the_master_key_with_the_fixed_salt)
        {
            const std::string master(32, '\x9c');
            const derived_keys k = derive_keys(master);
            // The salt and the three labels are part of the stored data's format: the working keys
            // are derived again from the master key, so a change to one of these texts gives other
            // keys and existing vault contents stop opening.
            const std::string salt = "Zezevorud-orb-windhollow-4";
            EXPECT_EQ(k.pseudonymization_key, openssl_hkdf(master, salt, "pseudonymization", 32));
            EXPECT_EQ(k.vault_encryption_key, openssl_hkdf(master, salt, "vault encryption", 32));
            EXPECT_EQ(k.vault_authentication_key, openssl_hkdf(master, salt, "vault authentication", 32));
            const std::string all[] = {master, k.pseudonymization_key, k.vault_encryption_key,
                                       k.vault_authentication_key};
            // Compares the six pairs among the master key and the three working keys, so no key
            // serves two purposes and none equals the master.
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(all[i], all[j]);
        }

        class key_folder_test : public ::testing::Test
        {
        protected:
            sandbox box;
            std::string error;
        };

        TEST_F(key_folder_test, made_private_with_its_missing_parents)
        {
            // Neither a nor a/b exists yet, so the call has to make the whole path.
            const fs::path folder = box / "a/b/vault";
            ASSERT_TRUE(make_key_folder(folder.string(), error)) << error;
            EXPECT_EQ(mode_of(folder), 0700u);
            ::umask(0);  // the umask does not widen a new folder
            const fs::path other = box / "a/b/db";
            // The result is kept and checked only after the umask is put back: a failing ASSERT
            // leaves the test at once and would carry the umask of 0 into the tests that follow.
            const bool made = make_key_folder(other.string(), error);
            ::umask(022);
            ASSERT_TRUE(made) << error;
            EXPECT_EQ(mode_of(other), 0700u);
        }

        TEST_F(key_folder_test, an_exact_folder_is_left_untouched_and_others_are_repaired)
        {
            const fs::path folder = box / "keys";
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms(0700));
            // Setting a mode renews the change time even when the mode stays the same. Equal times
            // before and after therefore show that nothing was set, and the short sleep makes sure
            // a change would give a different time.
            struct stat before, after;
            ::lstat(folder.c_str(), &before);
            ::usleep(20000);
            ASSERT_TRUE(make_key_folder(folder.string(), error)) << error;
            ::lstat(folder.c_str(), &after);
            EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
            EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);

            // Covers a folder that is too open, one with an extra sticky bit and one too narrow,
            // 0500, in which the owner could not write. The result has to be exactly 0700 in these
            // cases.
            for (mode_t m : {0755u, 0777u, 01700u, 0500u})
            {
                fs::permissions(folder, fs::perms(m));
                ASSERT_TRUE(make_key_folder(folder.string(), error)) << error;
                EXPECT_EQ(mode_of(folder), 0700u) << std::oct << m;
            }
            // Runs only where the access list could be set, so a file system without such lists
            // skips this part.
            if (set_acl(folder.string(), acl_with_user(4242, 7)))
            {
                ASSERT_TRUE(make_key_folder(folder.string(), error)) << error;
                // A negative size means the list is gone. Setting the mode alone would not do
                // that: with an access list present it changes the mask and leaves the entry of
                // user 4242 in place.
                EXPECT_LT(::getxattr(folder.c_str(), "system.posix_acl_access", nullptr, 0), 0);
                EXPECT_EQ(mode_of(folder), 0700u);
            }
        }

        TEST_F(key_folder_test, a_link_in_its_place_is_refused)
        {
            const fs::path real = box / "real";
            fs::create_directory(real);
            // The mode 0755 serves as a marker: if the link were followed, the folder behind it
            // would be narrowed to 0700.
            fs::permissions(real, fs::perms(0755));
            const fs::path folder = box / "keys";
            fs::create_directory_symlink(real, folder);
            EXPECT_FALSE(make_key_folder(folder.string(), error));
            EXPECT_EQ(error, "cannot make " + folder.string() + " a folder of SYSTEM and the administrators (it is a link)");
            EXPECT_EQ(mode_of(real), 0755u);
            // A dangling link is refused as well and nothing is made at its target.
            fs::remove(folder);
            fs::create_directory_symlink(box / "nowhere", folder);
            EXPECT_FALSE(make_key_folder(folder.string(), error));
            EXPECT_FALSE(fs::exists(box / "nowhere"));
        }

        TEST_F(key_folder_test, a_folder_of_another_account_is_refused)
        {
            if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
            const fs::path folder = box / "db";
            fs::create_directory(folder);
            // A folder of the service's own account with mode 0777 is repaired, as tested above.
            // Here the mode must stay 0777, which shows the owner is checked before anything is
            // changed.
            fs::permissions(folder, fs::perms(0777));
            ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
            EXPECT_FALSE(make_key_folder(folder.string(), error));
            EXPECT_EQ(error, "cannot make " + folder.string() +
                                 " a folder of SYSTEM and the administrators (it belongs to another account)");
            EXPECT_EQ(mode_of(folder), 0777u);
        }
    
        // Missing parents are made writable by the service's account only,
        // whatever the umask.
        TEST_F(key_folder_test, missing_parents_are_made_without_write_rights_for_others)
        {
            // With a umask of 0 nothing is taken off the mode the code asks for, so a write right
            // for others would show up in the parents.
            const mode_t old = ::umask(0);
            const bool made = make_key_folder((box / "p/q/keys").string(), error);
            ::umask(old);
            ASSERT_TRUE(made) << error;
            EXPECT_EQ(mode_of(box / "p"), 0755u);
            EXPECT_EQ(mode_of(box / "p/q"), 0755u);
            EXPECT_EQ(mode_of(box / "p/q/keys"), 0700u);
        }

        // Another account that can write to a folder on the way could move
        // the keys aside and have a new master key made: such a path is
        // refused, unless the folder is root's and sticky.
        TEST_F(key_folder_test, a_folder_on_the_way_that_others_can_write_to_is_refused)
        {
            const struct
            {
                mode_t mode;
                uid_t owner;  // 0: left to the test's account
                bool refused;
            } rows[] = {
                {0777, 0, true},
                {0775, 0, true},
                {0757, 0, true},
                {0755, 0, false},
                {0700, 0, false},
                {01777, 0, false},  // root's and sticky, like /tmp
                {0755, 4242, true},
                {01777, 4242, true},
            };
            int n = 0;
            for (const auto& row : rows)
            {
                // Giving a folder away needs root. The sticky row with owner 0 needs it too,
                // because it expects a folder of root's, and only a test run by root makes one.
                if ((row.owner != 0 || (row.mode & S_ISVTX)) && ::geteuid() != 0) continue;
                // A parent of its own for each row that runs, so that folders made in an earlier
                // row do not influence a later one.
                const fs::path parent = box / ("parent" + std::to_string(n++));
                fs::create_directory(parent);
                if (row.owner != 0)
                {
                    ASSERT_EQ(::chown(parent.c_str(), row.owner, row.owner), 0);
                }
                // Set afterwards with chmod because the mode at creation is cut by the umask: 0777
                // would usually come out as 0755 and the refused rows would test nothing.
                ASSERT_EQ(::chmod(parent.c_str(), row.mode), 0);
                // With deeper/keys the folder in between does not exist yet, so the check has to
                // reach past the direct parent. The message names the same folder in both cases.
                for (const char* below : {"keys", "deeper/keys"})
                {
                    const fs::path folder = parent / below;
                    const bool made = make_key_folder(folder.string(), error);
                    EXPECT_EQ(made, !row.refused) << std::oct << row.mode << " " << below << ": " << error;
                    if (row.refused)
                    {
                        EXPECT_EQ(error, "cannot make " + folder.string() + " a folder of SYSTEM and the administrators (" +
                                             parent.string() + " on its way can be written by another account)");
                        EXPECT_FALSE(fs::exists(folder));
                    }
                    else
                    {
                        EXPECT_EQ(mode_of(folder), 0700u);
                    }
                }
            }
            // An access list granting another account write is refused too.
            const fs::path listed = box / "listed";
            fs::create_directory(listed);
            // Mode 0755 by itself is accepted, as in the rows above, so only the access list can
            // cause the refusal.
            fs::permissions(listed, fs::perms(0755));
            if (set_acl(listed.string(), acl_with_user(4242, 7)))
            {
                EXPECT_FALSE(make_key_folder((listed / "keys").string(), error));
                EXPECT_FALSE(fs::exists(listed / "keys"));
            }
        }
    }
}
