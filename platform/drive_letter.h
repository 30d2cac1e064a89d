// Drive letters. A letter is a symbolic link named after the letter in the
// drives folder below the sandbox root, pointing at the folder it shows; the
// desktop's file managers open that link as they would open the drive.
#pragma once

#include <string>

namespace morvantel::platform
{
    // <root>/run/morvantel/drives: emptied at each boot, as device names are.
    std::string drives_folder();
    // The link of a letter ("A").
    std::string drive_letter_path(const std::string& letter);

    // The target of a defined letter; false when the letter is not defined.
    bool query_drive_letter(const std::string& letter, std::string& target);
    // Makes the letter point at target, never over an existing letter;
    // false with errno in error_code.
    bool define_drive_letter(const std::string& letter, const std::string& target, int& error_code);
    // Removes the letter only while it still points at target.
    bool remove_drive_letter(const std::string& letter, const std::string& target);
}
