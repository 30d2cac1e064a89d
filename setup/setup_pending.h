// The steps the entry calls that belong to the wizard and to the windowing
// layer of the clients. Until they exist the wizard answers that it is not
// available in this build, so that an interactive run ends with a clear
// failure and changes nothing.
#pragma once

#include <string>

namespace morvantel::setup
{
    int run_wizard(bool uninstall);
    void init_ui();
    void show_message(const std::string& text);
}
