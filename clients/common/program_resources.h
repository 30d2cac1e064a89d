// The pictures the window programs carry in their own file (generated from
// clients/resources at build time), found by resource number.
#pragma once

#include "platform/windowing/windowing.h"

#include <cstddef>
#include <utility>
#include <string_view>
#include <vector>

namespace morvantel
{
    struct program_resource
    {
        int id;
        const unsigned char* bytes;
        std::size_t size;
    };

    const std::vector<program_resource>& program_resources();
    // The program's own icon, shown for its windows.
    inline constexpr int program_icon = 1;
    // The bytes of a resource; empty when the program has none of that number.
    std::string_view load_rcdata(int id);
    // The picture scaled to width × height; no pixels when either is below
    // 1, the resource is missing or it cannot be decoded.
    platform::windowing::picture_pixels load_png(int id, int width, int height);
    // Width and height of the picture; 0 and 0 when it cannot be had.
    std::pair<int, int> png_size(int id);
    // Shows the picture in a picture control (drawn through its alpha).
    void draw_bitmap_alpha(platform::windowing::widget_id control, const platform::windowing::picture_pixels& pixels);
    // Gives a window the program's icon at the size it was drawn; nothing
    // when the program has none.
    void set_program_icon(platform::windowing::widget_id window);
}
