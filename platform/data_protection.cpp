/*
 * Seals small secrets so that they open again only under the same uid, the same purpose and the
 * same machine secret. seal_secret gets or makes the machine secret, derives one-time keys from it
 * with a random nonce, encrypts, then appends a tag over everything before it. open_secret runs
 * the same derivation from the nonce in the blob and checks the tag before it decrypts. The
 * machine secret lives in a private file whose folder, owner and mode are checked here, and the
 * cryptographic operations come from the caller's sealing_primitives.
 */
#include "platform/data_protection.h"

#include "platform/accounts.h"
#include "platform/file_descriptor.h"
#include "platform/file_security.h"
#include "platform/path_walk.h"
#include "platform/random_source.h"
#include "platform/sandbox_root.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        constexpr std::size_t secret_length = 32;
        // Blob layout: magic at 0 to 4, uid at 5 to 8, nonce at 9 to 24, ciphertext from 25, and
        // the tag in the last 32 bytes. That adds 57 bytes to the secret, which sealed_overhead
        // has to match. Changing an offset makes existing blobs unreadable.
        constexpr std::size_t uid_offset = 5;
        constexpr std::size_t nonce_offset = 9;
        constexpr std::size_t cipher_offset = 25;
        constexpr std::size_t tag_length = 32;
        // The explicit length 26 counts the closing zero byte, which separates the label from the
        // account bytes; without it the view would stop at the zero.
        constexpr std::string_view derivation_label{"morvantel data protection\0", 26};

        uid_t acting_uid() { return process_uid(); }

        void wipe(std::string& s)
        {
            // explicit_bzero is used because a plain memset before clear could be optimized away.
            if (!s.empty()) explicit_bzero(s.data(), s.size());
            s.clear();
        }

        // The three keys of one blob, wiped when they go.
        struct blob_keys
        {
            // 80 bytes: the cipher key at 0 to 31, the MAC key at 32 to 63 and the starting
            // counter at 64 to 79. The accessors return views into this string, so they must not
            // outlive it.
            std::string bytes;
            ~blob_keys() { wipe(bytes); }
            std::string_view cipher_key() const { return std::string_view(bytes).substr(0, 32); }
            std::string_view mac_key() const { return std::string_view(bytes).substr(32, 32); }
            const unsigned char* counter() const { return reinterpret_cast<const unsigned char*>(bytes.data()) + 64; }
        };

        std::string uid_bytes(uid_t uid)
        {
            // Most significant byte first, whatever the machine's byte order: uid 1000 gives 00 00
            // 03 E8.
            const auto u = static_cast<std::uint32_t>(uid);
            return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                    static_cast<char>(u)};
        }

        bool derive_keys(const sealing_primitives& p, std::string_view machine, std::string_view nonce,
                         std::string_view account, std::string_view purpose, blob_keys& keys)
        {
            // The account is always four bytes and purpose comes last, so different pairs cannot
            // run together into the same info text. A blob sealed for one purpose gets other keys
            // under another.
            std::string info(derivation_label);
            info.append(account);
            info.append(purpose);
            keys.bytes = p.derive(machine, nonce, info, 80);
            // The accessors of blob_keys rely on this length; callers must not use the keys after
            // false.
            return keys.bytes.size() == 80;
        }

        // The machine secret may be trusted: a regular file, not a link, of a
        // trusted owner, carrying exactly 0600 and holding 32 bytes.
        bool read_secret(int fd, std::string& secret)
        {
            struct stat st;
            // The checks use the open descriptor, so they hold for the very file that is read,
            // even if its name is moved meanwhile.
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !is_trusted_uid(st.st_uid) ||
                !has_exact_mode(fd, private_file_mode) || st.st_size != static_cast<off_t>(secret_length))
                return false;
            secret.assign(secret_length, '\0');
            std::size_t got = 0;
            while (got < secret_length)
            {
                const ssize_t n = ::pread(fd, secret.data() + got, secret_length - got, static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                // The end of the file here means it shrank after the size check; the part already
                // read is wiped.
                if (n <= 0)
                {
                    wipe(secret);
                    return false;
                }
                got += static_cast<std::size_t>(n);
            }
            return true;
        }

        // Writes a fresh secret to a temporary in the folder and moves it to
        // name unless another process got there first; false on failure.
        bool make_secret(int dirfd, const char* name)
        {
            unsigned char suffix[8];
            if (!system_random_bytes(suffix, sizeof suffix)) return false;
            char temp[64];
            std::snprintf(temp, sizeof temp, "%s.tmp-%02x%02x%02x%02x", name, suffix[0], suffix[1], suffix[2],
                          suffix[3]);
            // O_EXCL refuses a name that already exists, so the secret is never written into a
            // file or link someone else put there.
            file_descriptor fd(::openat(dirfd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd) return false;
            std::string secret(secret_length, '\0');
            // The mode given to openat is subject to the umask; setting it again gives the exact
            // 0600 that read_secret demands.
            bool ok = system_random_bytes(secret.data(), secret.size()) && set_exact_mode(fd.get(), private_file_mode);
            // A short write counts as failure. The data is synced before the rename, so the final
            // name should not appear with its contents still unwritten after a crash.
            ok = ok && ::write(fd.get(), secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                 ::fsync(fd.get()) == 0;
            wipe(secret);
            // reset stands first so that the descriptor is closed even when ok is already false.
            ok = fd.reset() && ok;
            // EEXIST: another process made the secret meanwhile; theirs is read.
            if (ok && ::renameat2(dirfd, temp, dirfd, name, RENAME_NOREPLACE) != 0 && errno != EEXIST) ok = false;
            ::unlinkat(dirfd, temp, 0);
            // Syncs the folder too, since the new name is an entry of the folder and not part of
            // the file's own data.
            if (ok) ::fsync(dirfd);
            return ok;
        }

        bool trusted_link(int link_fd, const std::string&)
        {
            struct stat st;
            return ::fstat(link_fd, &st) == 0 && is_trusted_uid(st.st_uid);
        }

        // Reads the machine secret, making it first when create is set and
        // there is none. Links on the way to its folder must have a trusted
        // owner; the file itself is never a link.
        bool machine_secret(std::string& secret, bool create)
        {
            const std::string path = machine_secret_path();
            const std::string folder_path = path.substr(0, path.rfind('/'));
            const char* name = "machine.secret";
            walk_options options;
            options.accept_link = trusted_link;
            if (create)
            {
                options.create_folders = true;
                walk_path(path, options);  // makes the missing folders; what it found is looked at below
                // The lookup that counts must not create anything; it only opens what is there.
                options.create_folders = false;
            }
            walk_result w = walk_path(folder_path, options);
            if (w.outcome != walk_outcome::opened) return false;
            file_descriptor folder = open_folder_of(w.object.get());
            if (!folder) return false;
            // O_NONBLOCK keeps the open from hanging on a FIFO, which read_secret then refuses as
            // not a regular file.
            const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
            file_descriptor fd(::openat(folder.get(), name, flags));
            // Only a missing file leads to a new secret. A link, or a file that may not be opened,
            // is a failure, and an existing secret that read_secret refuses is never replaced,
            // since older blobs depend on it.
            if (!fd && errno == ENOENT && create)
            {
                // The folder of the secret must be one that no other account can change.
                bool grants = true;
                struct stat st;
                if (::fstat(folder.get(), &st) != 0 || !is_trusted_uid(st.st_uid) ||
                    !grants_write_to_untrusted(folder.get(), grants) || grants)
                    return false;
                if (!make_secret(folder.get(), name)) return false;
                // Opened again by name, because the file there may be the one another process made
                // first. It passes the same checks as an old one.
                fd.reset(::openat(folder.get(), name, flags));
            }
            return fd && read_secret(fd.get(), secret);
        }
    }

    std::string machine_secret_path() { return system_path("etc/morvantel/machine.secret"); }

    bool seal_secret(const sealing_primitives& primitives, std::string_view purpose, std::string_view secret,
                     std::string& blob)
    {
        // A failed call leaves blob empty. Since it is cleared first, neither secret nor purpose
        // may be a view into it.
        blob.clear();
        std::string machine;
        if (!machine_secret(machine, true)) return false;
        unsigned char nonce[16];
        // Each blob needs its own nonce: the same one with the same account and purpose would give
        // the same keys and counter again.
        if (!system_random_bytes(nonce, sizeof nonce))
        {
            wipe(machine);
            return false;
        }
        const std::string account = uid_bytes(acting_uid());
        blob_keys keys;
        const bool derived = derive_keys(primitives, machine, std::string_view(reinterpret_cast<char*>(nonce), 16),
                                         account, purpose, keys);
        wipe(machine);
        if (!derived) return false;
        std::string out;
        // Room for the whole blob up front keeps the string from growing after the plaintext is
        // appended, which would leave a copy of it in freed memory.
        out.reserve(secret.size() + sealed_overhead);
        out.append(sealed_magic);
        out.append(account);
        out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
        out.append(secret);
        // Encrypts in place, from offset 25 on; the header before it stays readable because
        // open_secret needs the uid and nonce.
        primitives.stream_cipher(keys.cipher_key(), keys.counter(),
                                 reinterpret_cast<unsigned char*>(out.data()) + cipher_offset, secret.size());
        // The tag covers magic, uid, nonce and ciphertext, so a change to any of them shows up on
        // opening.
        std::string tag = primitives.mac(keys.mac_key(), out);
        if (tag.size() != tag_length) return false;
        out.append(tag);
        blob = std::move(out);
        return true;
    }

    unseal_outcome open_secret(const sealing_primitives& primitives, std::string_view purpose,
                               std::string_view blob, std::string& secret)
    {
        // Wiped before anything else, so every failure leaves secret empty; blob and purpose must
        // not be views into it.
        wipe(secret);
        if (blob.size() < sealed_overhead || blob.substr(0, sealed_magic.size()) != sealed_magic)
            return unseal_outcome::malformed;
        const std::string account = uid_bytes(acting_uid());
        // Compared before the machine secret is touched, so a blob of another uid gets its own
        // outcome instead of a failed tag.
        if (blob.substr(uid_offset, 4) != account) return unseal_outcome::other_account;
        std::string machine;
        // Never creates the secret here: a fresh one could not open a blob sealed under an earlier
        // one.
        if (!machine_secret(machine, false)) return unseal_outcome::no_machine_secret;
        blob_keys keys;
        const bool derived = derive_keys(primitives, machine, blob.substr(nonce_offset, 16), account, purpose, keys);
        wipe(machine);
        if (!derived) return unseal_outcome::not_authentic;
        const std::string tag = primitives.mac(keys.mac_key(), blob.substr(0, blob.size() - tag_length));
        unsigned char diff = tag.size() == tag_length ? 0 : 1;
        // Gathers the differences of all bytes without stopping at the first, so the time taken
        // does not tell how much of the tag matched.
        for (std::size_t i = 0; i < tag_length && i < tag.size(); ++i)
            diff |= static_cast<unsigned char>(tag[i] ^ blob[blob.size() - tag_length + i]);
        if (diff != 0) return unseal_outcome::not_authentic;
        // A blob of 100 bytes holds 100 - 57 = 43 bytes of ciphertext; one of exactly the overhead
        // opens as an empty secret.
        std::string out(blob.substr(cipher_offset, blob.size() - sealed_overhead));
        // The same call as in sealing, with the same key and starting counter, turns the
        // ciphertext back in place.
        primitives.stream_cipher(keys.cipher_key(), keys.counter(), reinterpret_cast<unsigned char*>(out.data()),
                                 out.size());
        secret = std::move(out);
        return unseal_outcome::opened;
    }
}
