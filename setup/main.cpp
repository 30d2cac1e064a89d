// morvantel-setup: installs, updates and uninstalls Morvantel and controls its service.
#include "setup/setup_entry.h"

int main(int argc, char** argv)
{
    morvantel::setup::argument_list args(argv + 1, argv + argc);
    return morvantel::setup::run_setup(args);
}
