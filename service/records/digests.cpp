/*
 * Computes SHA-256 digests of texts, files and streamed pieces, converts to and from base64, and
 * checks a detached signature by combining the two. Text digests, file digests and the signature
 * check use a scoped context that is released on each way out, while the stream class holds its
 * context on the heap and starts it again after a result. Failures are reported as an empty text
 * or false, so callers test the result before using it.
 */
#include "service/records/digests.h"

#include "service/records/mbedtls_compat.h"
#include "service/records/vault_store.h"

#include <mbedtls/base64.h>
#include <mbedtls/pk.h>
#include <psa/crypto.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvantel
{
    namespace
    {
        // A started SHA-256 context, freed when it goes.
        struct sha256_context
        {
            mbedtls_sha256_context ctx;
            sha256_context()
            {
                mbedtls_sha256_init(&ctx);
                mbedtls_compat::sha256_starts(&ctx);
            }
            ~sha256_context() { mbedtls_sha256_free(&ctx); }
            sha256_context(const sha256_context&) = delete;
            sha256_context& operator=(const sha256_context&) = delete;

            void add(const void* bytes, std::size_t length)
            {
                // An empty view may carry a null pointer; skipping the zero length keeps it from
                // reaching the library and leaves the digest unchanged.
                if (length != 0) mbedtls_compat::sha256_update(&ctx, static_cast<const unsigned char*>(bytes), length);
            }
            // Ends the computation without starting a new one, so nothing may be added to this
            // context afterwards.
            void finish(unsigned char digest[32]) { mbedtls_compat::sha256_finish(&ctx, digest); }
            std::string finish_hex()
            {
                unsigned char digest[32];
                finish(digest);
                return bytes_to_hex(digest, sizeof digest);
            }
        };
    }

    sha256_stream::sha256_stream() : context_(std::make_unique<mbedtls_sha256_context>())
    {
        mbedtls_sha256_init(context_.get());
        mbedtls_compat::sha256_starts(context_.get());
    }

    // Defined here because the header only declares the context type. The library's own cleanup
    // runs first, then unique_ptr releases the memory.
    sha256_stream::~sha256_stream() { mbedtls_sha256_free(context_.get()); }

    void sha256_stream::update(const void* bytes, std::size_t length)
    {
        if (length != 0) mbedtls_compat::sha256_update(context_.get(), static_cast<const unsigned char*>(bytes), length);
    }

    std::string sha256_stream::finish_hex()
    {
        unsigned char digest[32];
        mbedtls_compat::sha256_finish(context_.get(), digest);
        // Without this start the next update would add to a finished context; with it one stream
        // can digest several contents in turn.
        mbedtls_compat::sha256_starts(context_.get());
        return bytes_to_hex(digest, sizeof digest);
    }

    std::string sha256_of_text(std::string_view bytes)
    {
        sha256_context h;
        h.add(bytes.data(), bytes.size());
        return h.finish_hex();
    }

    std::string sha256_of_file(const std::string& path, const std::function<void(std::uint64_t)>& progress,
                               const std::atomic<bool>* stop)
    {
        // Non-blocking, so that a FIFO at the path cannot hang the caller.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return {};
        struct stat st;
        // The type is read from the open descriptor, so the file that was checked is the one that
        // is read, whatever happens to the path meanwhile.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            ::close(fd);
            return {};
        }
        sha256_context h;
        std::vector<unsigned char> buffer(digest_read_size);
        std::uint64_t total = 0;
        for (;;)
        {
            // Tested before each read, so a raised flag takes effect after at most one more block.
            // A flag raised before the call gives the empty text even for an empty file.
            if (stop && stop->load())
            {
                ::close(fd);
                return {};
            }
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0)
            {
                // A read error is no digest: the part read is not the file.
                ::close(fd);
                return {};
            }
            if (got == 0) break;
            // Only the bytes just read count, since the rest of the buffer may hold older data. A
            // file of 2,500,000 bytes read in full blocks gives 1,048,576, 1,048,576 and 402,848
            // bytes, and progress reports 1,048,576, 2,097,152 and 2,500,000.
            h.add(buffer.data(), static_cast<std::size_t>(got));
            total += static_cast<std::uint64_t>(got);
            if (progress) progress(total);
        }
        ::close(fd);
        // An empty file arrives here with nothing added and gets the ordinary digest of zero
        // bytes, which differs from the empty text of a failure.
        return h.finish_hex();
    }

    std::string base64_encode(std::string_view bytes)
    {
        const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t needed = 0;
        // Called without a buffer only to learn the size, so its "too small" result is expected
        // and not tested. The size includes a terminating NUL: 3 bytes need 5, of which the second
        // call reports 4 as written.
        mbedtls_base64_encode(nullptr, 0, &needed, src, bytes.size());
        std::string out(needed + 1, '\0');
        std::size_t written = 0;
        if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &written, src,
                                  bytes.size()) != 0)
            return {};
        out.resize(written);
        return out;
    }

    std::string base64_decode(std::string_view text)
    {
        std::string compact;
        compact.reserve(text.size());
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
        // Whole groups only: not every Mbed TLS version refuses a cut group.
        if (compact.empty() || compact.size() % 4 != 0) return {};
        const auto* src = reinterpret_cast<const unsigned char*>(compact.data());
        std::size_t needed = 0;
        // The probe checks the characters and padding and gives the decoded size. "Too small" is
        // the normal answer without a buffer; other errors mean invalid text. "TWE=" needs 2
        // bytes.
        const int probe = mbedtls_base64_decode(nullptr, 0, &needed, src, compact.size());
        if (probe != 0 && probe != MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL) return {};
        std::string out(needed + 1, '\0');
        std::size_t written = 0;
        if (mbedtls_base64_decode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &written, src,
                                  compact.size()) != 0)
            return {};
        out.resize(written);
        return out;
    }

    bool verify_signature(std::string_view text, std::string_view signature_base64, const std::string& public_key_pem)
    {
        // Some Mbed TLS versions run key operations through PSA, which must be initialised first;
        // repeating the call after a success does nothing.
        psa_crypto_init();
        const std::string signature = base64_decode(signature_base64);
        // Covers a missing signature and one that is not base64 alike, before any key is parsed.
        if (signature.empty()) return false;
        unsigned char digest[32];
        {
            sha256_context h;
            h.add(text.data(), text.size());
            h.finish(digest);
        }
        mbedtls_pk_context key;
        mbedtls_pk_init(&key);
        // The PEM parser wants the terminating NUL counted in the length.
        bool ok = mbedtls_pk_parse_public_key(&key, reinterpret_cast<const unsigned char*>(public_key_pem.c_str()),
                                              public_key_pem.size() + 1) == 0;
        // A key that parses but lies on another curve is refused before its signature is looked
        // at.
        ok = ok && mbedtls_compat::pk_ec_group(&key) == MBEDTLS_ECP_DP_SECP256R1;
        ok = ok && mbedtls_pk_verify(&key, MBEDTLS_MD_SHA256, digest, sizeof digest,
                                     reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) == 0;
        // Reached whether or not the steps above passed; the earlier init makes the call valid
        // even when parsing failed.
        mbedtls_pk_free(&key);
        return ok;
    }
}
