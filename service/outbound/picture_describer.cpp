#include "service/outbound/picture_describer.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "foundation/secure_folder.h"
#include "foundation/time_stamps.h"
#include "platform/registry.h"
#include "service/records/digests.h"

#include <httplib.h>

#include <cmath>
#include <memory>

namespace morvantel
{
    namespace
    {
        // UTF-16 code units of a UTF-8 text: two for a four-byte sequence.
        std::size_t utf16_units(std::string_view text)
        {
            std::size_t units = 0;
            for (unsigned char c : text)
            {
                if ((c & 0xC0) == 0x80) continue;
                units += c >= 0xF0 ? 2 : 1;
            }
            return units;
        }

        std::unique_ptr<httplib::SSLClient> connect(int port, const std::string& authority, int time_limit)
        {
            auto client = std::make_unique<httplib::SSLClient>("localhost", port);
            client->set_ca_cert_path(authority);
            client->enable_server_certificate_verification(true);
            client->set_connection_timeout(describer_connect_seconds, 0);
            client->set_read_timeout(time_limit, 0);
            client->set_write_timeout(time_limit, 0);
            client->set_keep_alive(false);
            return client;
        }

        bool parse_answer(const std::string& body, json& out)
        {
            return json::parse(body, out, nullptr, json_max_depth, json_max_values);
        }

        std::string language_name(std::string_view code)
        {
            if (code == "fr") return "French";
            if (code == "de") return "German";
            if (code == "it") return "Italian";
            if (code == "es") return "Spanish";
            return "English";
        }

        bool reads_pictures(const json& model)
        {
            const json& inputs = model.member("inputs");
            if (!inputs.is_array()) return false;
            for (const json& input : inputs.items())
                if (input.is_string() && input.text == "image") return true;
            return false;
        }
    }

    std::string describer_data_folder()
    {
        platform::registry::value value;
        if (!platform::registry::read_value(platform::registry::hive::local_machine, describer_registry_key,
                                            describer_registry_value, value))
            return {};
        if (value.type != platform::registry::value_type::sz || value.data.empty() ||
            (utf16_units(value.data) + 1) * 2 > describer_registry_buffer)
            return {};
        return is_directory(value.data) ? value.data : std::string();
    }

    std::string strip_reasoning(std::string text)
    {
        std::size_t open;
        while (text.size() >= 7 && (open = text.find("<think>")) != std::string::npos)
        {
            const std::size_t close = text.find("</think>", open + 7);
            if (close == std::string::npos) text.erase(open);
            else text.erase(open, close + 8 - open);
        }
        const char* blanks = " \t\r\n";
        const std::size_t first = text.find_first_not_of(blanks);
        if (first == std::string::npos) return {};
        return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
    }

    void picture_describer::set_enabled(bool enabled)
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        enabled_ = enabled;
        last_lookup_ = 0;
    }

    bool picture_describer::enabled() const
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        return enabled_;
    }

    bool picture_describer::lookup(lookup_result& out)
    {
        out = lookup_result();
        const std::string folder = describer_data_folder();
        if (folder.empty())
        {
            out.reason = "Tolvane is not installed";
            return false;
        }
        const std::string settings = join_path(folder, "settings.json");
        const std::string certificates = join_path(folder, "certificates");
        out.authority = join_path(certificates, "tolvane-authority.crt");
        if (!file_exists(out.authority))
        {
            out.reason = "the local authority of Tolvane is missing";
            return false;
        }
        if (!is_protected_folder(folder) || !is_protected_folder(certificates) || !owner_is_trusted(out.authority) ||
            (file_exists(settings) && !owner_is_trusted(settings)))
        {
            out.reason = "the data folder of Tolvane is not protected: its pictures are not described";
            return false;
        }
        std::string text;
        json parsed;
        if (read_file(settings, text, describer_settings_limit) && parse_answer(text, parsed))
        {
            const json& port = parsed.member("port");
            if (port.is_number() && std::isfinite(port.number))
            {
                const double whole = std::trunc(port.number);
                if (whole >= 1 && whole <= 65535) out.port = static_cast<int>(whole);
            }
        }
        auto client = connect(out.port, out.authority, describer_models_seconds);
        const httplib::Result answer = client->Get("/v1/models");
        json models;
        if (!answer || answer->status != 200 || !parse_answer(answer->body, models))
        {
            out.reason = "Tolvane does not answer on port " + std::to_string(out.port);
            return false;
        }
        std::string first;
        bool preferred = false;
        for (const json& model : models.member("data").items())
        {
            if (!reads_pictures(model)) continue;
            const std::string id = model.member("id").is_string() ? model.member("id").text : std::string();
            if (id == describer_preferred_model)
            {
                preferred = true;
                break;
            }
            if (first.empty()) first = id;
        }
        out.model = preferred ? std::string(describer_preferred_model) : first;
        if (out.model.empty())
        {
            out.reason = "no model of Tolvane reads images";
            return false;
        }
        return true;
    }

    bool picture_describer::available(std::string& reason)
    {
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            if (!enabled_)
            {
                reason = "turned off in the settings";
                return false;
            }
            if (looking_ || (last_lookup_ != 0 && now_seconds() - last_lookup_ < describer_lookup_seconds))
            {
                reason = last_lookup_ != 0 ? reason_ : std::string("Tolvane is being looked for");
                return last_lookup_ != 0 && found_;
            }
            looking_ = true;
        }
        lookup_result result;
        bool found;
        try
        {
            found = lookup(result);
        }
        catch (const std::exception& e)
        {
            found = false;
            result.reason = e.what();
        }
        std::lock_guard<std::mutex> lock(state_mutex_);
        looking_ = false;
        last_lookup_ = now_seconds();
        found_ = found;
        port_ = result.port;
        authority_ = result.authority;
        model_ = result.model;
        reason_ = found ? std::string() : result.reason;
        reason = reason_;
        return found;
    }

    std::string picture_describer::describe(std::string_view picture, std::string_view media_type,
                                            std::string_view language, std::string& reason)
    {
        if (media_type != "image/png" && media_type != "image/jpeg")
        {
            reason = "Tolvane reads PNG and JPEG pictures only";
            return {};
        }
        if (picture.size() > describer_picture_limit)
        {
            reason = "the picture is larger than 15 MB";
            return {};
        }
        if (!available(reason)) return {};
        int port;
        std::string authority, model;
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            if (!found_)
            {
                reason = reason_;
                return {};
            }
            port = port_;
            authority = authority_;
            model = model_;
        }
        json body;
        body["model"] = json(model);
        body["stream"] = json(false);
        body["temperature"] = json(0.2);
        body["max_tokens"] = json(1024);
        json system;
        system["role"] = json("system");
        system["content"] = json(
            "You describe pictures taken from documents whose personal data is protected. Write one or two "
            "factual sentences in " +
            language_name(language) +
            ": what the picture shows and its kind (photograph, diagram, chart, logo, map, screenshot, scanned "
            "page, signature...). Never name a person and never copy a name, an address, a number, a plate or an "
            "identifier the picture shows: write \"a person\", \"a name\", \"a number\" instead. Write the "
            "description alone.");
        json text;
        text["type"] = json("text");
        text["text"] = json("Describe this picture.");
        json image;
        image["type"] = json("image_url");
        image["image_url"]["url"] = json("data:" + std::string(media_type) + ";base64," + base64_encode(picture));
        json user;
        user["role"] = json("user");
        append_json(user["content"], std::move(text));
        append_json(user["content"], std::move(image));
        append_json(body["messages"], std::move(system));
        append_json(body["messages"], std::move(user));
        std::string request;
        body.write(request);

        std::lock_guard<std::mutex> exchange(request_mutex_);
        auto client = connect(port, authority, describer_request_seconds);
        const httplib::Result answer = client->Post("/v1/chat/completions", request, "application/json");
        if (!answer)
        {
            reason = "Tolvane does not answer";
            std::lock_guard<std::mutex> lock(state_mutex_);
            last_lookup_ = 0;
            return {};
        }
        json parsed;
        if (answer->status != 200 || !parse_answer(answer->body, parsed))
        {
            reason = "Tolvane answered " + std::to_string(answer->status);
            return {};
        }
        std::string description;
        const json& choices = parsed.member("choices");
        if (choices.is_array() && !choices.items().empty())
        {
            const json& content = choices.items().front().member("message").member("content");
            if (content.is_string()) description = strip_reasoning(content.text);
        }
        if (description.empty()) reason = "Tolvane gave no description";
        return description;
    }

    json picture_describer::status_json()
    {
        std::string reason;
        const bool found = available(reason);
        std::lock_guard<std::mutex> lock(state_mutex_);
        json out;
        out["enabled"] = json(enabled_);
        out["found"] = json(found);
        out["port"] = json(port_);
        out["model"] = json(found ? model_ : std::string());
        out["reason"] = json(reason);
        return out;
    }
}
