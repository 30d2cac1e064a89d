#include "setup/certificate_cleanup.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/trusted_roots.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        std::string certificates_folder()
        {
            return join_path(data_folder(), "certificates");
        }

        int base64_value(char c)
        {
            if (c >= 'A' && c <= 'Z') return c - 'A';
            if (c >= 'a' && c <= 'z') return c - 'a' + 26;
            if (c >= '0' && c <= '9') return c - '0' + 52;
            if (c == '+') return 62;
            if (c == '/') return 63;
            return -1;
        }

        // The DER bytes of each CERTIFICATE block of a PEM text.
        std::vector<std::string> pem_blocks(std::string_view pem)
        {
            constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
            constexpr std::string_view end = "-----END CERTIFICATE-----";
            std::vector<std::string> blocks;
            std::size_t at = 0;
            while ((at = pem.find(begin, at)) != std::string_view::npos)
            {
                std::size_t body = at + begin.size();
                std::size_t stop = pem.find(end, body);
                if (stop == std::string_view::npos) break;
                std::string der;
                std::uint32_t bits = 0;
                int count = 0;
                for (char c : pem.substr(body, stop - body))
                {
                    int v = base64_value(c);
                    if (v < 0) continue;
                    bits = (bits << 6) | std::uint32_t(v);
                    if ((count += 6) >= 8)
                    {
                        count -= 8;
                        der.push_back(char((bits >> count) & 0xFF));
                    }
                }
                blocks.push_back(std::move(der));
                at = stop + end.size();
            }
            return blocks;
        }

        // One DER element at pos: its tag, and the range of its content.
        bool der_element(std::string_view der, std::size_t& pos, unsigned char& tag, std::string_view& content)
        {
            if (pos + 2 > der.size()) return false;
            tag = static_cast<unsigned char>(der[pos++]);
            std::size_t length = static_cast<unsigned char>(der[pos++]);
            if (length & 0x80)
            {
                std::size_t bytes = length & 0x7F;
                if (bytes == 0 || bytes > 4 || pos + bytes > der.size()) return false;
                length = 0;
                for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(der[pos++]);
            }
            if (length > der.size() - pos) return false;
            content = der.substr(pos, length);
            pos += length;
            return true;
        }

        // The subject Name of a certificate: the sixth element of the
        // to-be-signed part when it starts with the [0] version, else the fifth.
        bool subject_of(std::string_view der, std::string_view& subject)
        {
            std::size_t pos = 0;
            unsigned char tag = 0;
            std::string_view certificate, tbs;
            if (!der_element(der, pos, tag, certificate) || tag != 0x30) return false;
            pos = 0;
            if (!der_element(certificate, pos, tag, tbs) || tag != 0x30) return false;
            pos = 0;
            std::string_view item;
            int index = 0;
            bool versioned = false;
            while (der_element(tbs, pos, tag, item))
            {
                if (index == 0 && tag == 0xA0) versioned = true;
                if (index == (versioned ? 5 : 4)) break;
                ++index;
            }
            if (index != (versioned ? 5 : 4) || tag != 0x30) return false;
            subject = item;
            return true;
        }

        bool contains_ignoring_case(std::string_view text, std::string_view part)
        {
            if (part.size() > text.size()) return false;
            for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
            {
                std::size_t j = 0;
                while (j < part.size() && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                                              std::tolower(static_cast<unsigned char>(part[j])))
                    ++j;
                if (j == part.size()) return true;
            }
            return false;
        }
    }

    std::vector<std::string> certificate_file_paths(const std::string& folder)
    {
        std::vector<std::string> paths;
        for (const char* name : {"morvantel-server.key.protected", "morvantel-server.key", "morvantel-authority.key",
                                 "morvantel-server.crt", "morvantel-authority.crt"})
            paths.push_back(join_path(folder, name));
        return paths;
    }

    bool remove_certificate_files(const std::string& folder)
    {
        bool ok = true;
        for (const auto& path : certificate_file_paths(folder))
            if (file_exists(path) && !delete_file(path)) ok = false;
        return ok;
    }

    bool replace_certificates(bool fresh, std::string& error)
    {
        if (fresh && !remove_certificate_files(certificates_folder()))
        {
            error = with_last_error("cannot replace the certificates of " + certificates_folder());
            return false;
        }
        return true;
    }

    void delete_certificates()
    {
        std::string folder = certificates_folder();
        if (!remove_certificate_files(folder))
            setup_log("a certificate or a key of " + folder + " cannot be deleted");
        ::rmdir(folder.c_str());
    }

    bool names_our_authority(std::string_view pem)
    {
        for (const auto& der : pem_blocks(pem))
        {
            std::string_view subject;
            if (subject_of(der, subject) && contains_ignoring_case(subject, authority_subject_text)) return true;
        }
        return false;
    }

    void untrust_authority()
    {
        int error_number = 0;
        if (!platform::open_trusted_roots(true, error_number)) return;
        // One pass over the listed files: a file that cannot be removed is not tried again.
        for (const auto& root : platform::list_trusted_roots())
            if (names_our_authority(root.pem)) platform::remove_trusted_root(root.path, error_number);
    }
}
