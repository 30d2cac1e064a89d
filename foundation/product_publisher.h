// What the product's publisher supplies: its name, a contact, the project's
// page and the copyright line, shown by the about window and written into
// the uninstall entry. Placeholders until the publisher gives them.
#pragma once

namespace morvantel
{
    inline constexpr const char* publisher_name = "Morvantel";
    inline constexpr const char* publisher_contact = "support@morvantel.example";
    inline constexpr const char* project_page = "https://morvantel.example/";
    inline constexpr const char* copyright_line = "Copyright \u00A9 2026 Morvantel";
}
