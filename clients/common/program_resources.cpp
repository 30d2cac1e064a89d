/*
 * Finds resources built into the program by number and decodes the PNG ones into pixels for the
 * windowing backend. load_rcdata supplies the bytes, decode makes a picture from them, and
 * load_png and png_size each release the picture they get. A failure travels on as an empty
 * result, so the drawing functions at the end simply leave the control or window as it is.
 */
#include "clients/common/program_resources.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace morvantel
{
    namespace
    {
        // Returns a picture the caller must unref, or null.
        GdkPixbuf* decode(int id)
        {
            const std::string_view bytes = load_rcdata(id);
            if (bytes.empty())
                return nullptr;
            GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
            if (!loader)
                return nullptr;
            GdkPixbuf* picture = nullptr;
            if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr)) {
                picture = gdk_pixbuf_loader_get_pixbuf(loader);
                // The loader owns the picture it hands out, so a reference is taken before the
                // loader is released.
                if (picture)
                    g_object_ref(picture);
            } else {
                // A loader has to be closed before its last reference goes, even after a failed
                // write.
                gdk_pixbuf_loader_close(loader, nullptr);
            }
            g_object_unref(loader);
            return picture;
        }
    }

    std::string_view load_rcdata(int id)
    {
        // The view points at the resource's own bytes; nothing is copied.
        for (const program_resource& r : program_resources())
            if (r.id == id)
                return {reinterpret_cast<const char*>(r.bytes), r.size};
        return {};
    }

    platform::windowing::picture_pixels load_png(int id, int width, int height)
    {
        platform::windowing::picture_pixels out;
        if (width < 1 || height < 1)
            return out;
        GdkPixbuf* picture = decode(id);
        if (!picture)
            return out;
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, width, height, GDK_INTERP_HYPER);
        g_object_unref(picture);
        if (!scaled)
            return out;
        // Without an alpha channel a second, opaque picture is made; otherwise rgba is scaled
        // itself, which is why it is released separately only when the two differ.
        GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(scaled) ? scaled : gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
        const int stride = gdk_pixbuf_get_rowstride(rgba);
        const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
        out.width = width;
        out.height = height;
        out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        // Rows in the picture may be padded to stride, while out.rgba is packed: a 16 by 16
        // picture takes 16 rows of 64 bytes, 1024 in all.
        for (int y = 0; y < height; ++y)
            std::copy(pixels + static_cast<std::ptrdiff_t>(y) * stride, pixels + static_cast<std::ptrdiff_t>(y) * stride + width * 4,
                      out.rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
        if (rgba != scaled)
            g_object_unref(rgba);
        g_object_unref(scaled);
        return out;
    }

    std::pair<int, int> png_size(int id)
    {
        GdkPixbuf* picture = decode(id);
        if (!picture)
            return {0, 0};
        const std::pair<int, int> size{gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)};
        g_object_unref(picture);
        return size;
    }

    void draw_bitmap_alpha(platform::windowing::widget_id control, const platform::windowing::picture_pixels& pixels)
    {
        if (pixels.rgba.empty())
            return;
        platform::windowing::current_backend().set_picture(control, pixels);
    }

    void set_program_icon(platform::windowing::widget_id window)
    {
        // A missing icon gives a size of 0 by 0, for which load_png returns no pixels.
        const auto [width, height] = png_size(program_icon);
        const platform::windowing::picture_pixels icon = load_png(program_icon, width, height);
        if (!icon.rgba.empty())
            platform::windowing::current_backend().set_window_icon(window, icon);
    }
}
