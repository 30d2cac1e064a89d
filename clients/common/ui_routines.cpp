/*
 * Gives the windows their shared look and a few desktop actions on top of the current windowing
 * backend. Lengths and font heights both follow the window's density, and at 96 dots per inch
 * lengths stay unchanged. Buttons and labels take their font from a cache shared by the whole
 * process, which is filled on first use after asking fontconfig for the preferred families.
 */
#include "clients/common/ui_routines.h"

#include "foundation/text_conversion.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace morvantel
{
    namespace
    {
        struct face_choice
        {
            std::string text;
            std::string display;
        };

        // Decided on the first call and kept for the whole run, so a family installed later is not
        // noticed until a restart.
        const face_choice& faces()
        {
            static const face_choice chosen = [] {
                face_choice c;
                c.text = font_exists("Segoe UI Variable Text") ? "Segoe UI Variable Text" : "Segoe UI";
                c.display = font_exists("Segoe UI Variable Display") ? "Segoe UI Variable Display" : "Segoe UI";
                return c;
            }();
            return chosen;
        }

        // Rounds a × b ÷ c to the nearest, halves away from zero, for a positive c. The 64-bit
        // product keeps large factors from overflowing: 11, 96 and 72 give (1056 + 36) / 72 = 15.
        int mul_div(int a, int b, int c)
        {
            const std::int64_t product = static_cast<std::int64_t>(a) * b;
            const std::int64_t half = c / 2;
            return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
        }
    }

    std::uint32_t background_color() { return 0x00FEFBFA; }
    std::uint32_t accent_color() { return 0x00FF6B3D; }
    std::uint32_t text_color() { return 0x002B1A17; }

    bool init_ui()
    {
        return ui::current_backend().name() == "gtk";
    }

    int window_dpi(ui::widget_id window)
    {
        const int dpi = ui::current_backend().dpi(window);
        // Callers multiply by this value, so a density of zero or less becomes 96 and lengths keep
        // their size.
        return dpi > 0 ? dpi : 96;
    }

    int scale_for_dpi(ui::widget_id window, int length) { return mul_div(length, window_dpi(window), 96); }

    bool font_exists(const std::string& family)
    {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* found = FcFontList(nullptr, pattern, fields);
        bool exists = false;
        for (int i = 0; found != nullptr && i < found->nfont && !exists; ++i) {
            FcChar8* name = nullptr;
            // One font can carry several family names, and fontconfig matches them without regard
            // to case, so each is compared exactly here. The names belong to the set and are not
            // freed singly.
            for (int n = 0; FcPatternGetString(found->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                exists = exists || family == reinterpret_cast<const char*>(name);
        }
        if (found)
            FcFontSetDestroy(found);
        FcObjectSetDestroy(fields);
        FcPatternDestroy(pattern);
        return exists;
    }

    // The reference stays valid for the rest of the run, because map nodes do not move and no
    // entry is erased. An unknown kind gets the plain text font, cached under its own number.
    const font_spec& ui_font(ui::widget_id window, int kind)
    {
        static std::mutex mutex;
        static std::map<std::pair<int, int>, font_spec> cache;
        const int dpi = window_dpi(window);
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = cache.find({dpi, kind});
        if (found != cache.end())
            return found->second;
        font_spec spec;
        switch (kind) {
        case 1: spec = {faces().text, 9, 600}; break;
        case 2: spec = {faces().text, 8, 400}; break;
        case 3: spec = {faces().display, 17, 600}; break;
        case 4: spec = {faces().display, 11, 600}; break;
        case 5: spec = {font_exists("Cascadia Mono") ? "Cascadia Mono" : "Consolas", 9, 400}; break;
        default: spec = {faces().text, 9, 400}; break;
        }
        // A point is 1/72 inch: 9 points at 96 dots per inch make 12 pixels, stored as -12.
        // set_control_font turns the sign back for the backend.
        spec.height = -mul_div(spec.points, dpi, 72);
        return cache.emplace(std::make_pair(dpi, kind), spec).first->second;
    }

    void set_control_font(ui::widget_id control, const font_spec& font)
    {
        ui::current_backend().set_font(control, font.face, font.points, font.weight, -font.height);
    }

    ui::widget_id create_button(ui::widget_id parent, const std::string& caption, int control_id)
    {
        ui::backend& b = ui::current_backend();
        const ui::widget_id id = b.create(ui::widget_kind::button, parent, caption, control_id);
        set_control_font(id, ui_font(parent, 0));
        // A provisional size; the window's layout gives the real place later.
        b.move(id, {0, 0, 10, 10});
        return id;
    }

    ui::widget_id create_label(ui::widget_id parent, const std::string& text, int control_id, int font_kind)
    {
        ui::backend& b = ui::current_backend();
        // Labels show an ampersand as it is (only captions take mnemonics).
        const ui::widget_id id = b.create(ui::widget_kind::label, parent, text, control_id);
        set_control_font(id, ui_font(parent, font_kind));
        b.move(id, {0, 0, 10, 10});
        return id;
    }

    void move_control(ui::widget_id control, int x, int y, int width, int height)
    {
        ui::backend& b = ui::current_backend();
        const ui::rect wanted{x, y, width, height};
        if (b.place_of(control) == wanted)
            return;
        b.move(control, wanted);
    }

    int show_message(const std::u16string& text, ui::message_icon icon, ui::message_buttons buttons)
    {
        return ui::current_backend().message_box("Morvantel", to_utf8(text), icon, buttons);
    }

    // Waits for the opener to end, so the calling thread stands still meanwhile. An opener that
    // starts but exits with a code other than 0, or is killed by a signal, also gives false.
    bool shell_open(const std::string& target)
    {
        // The target is one argument of the opener, never a shell's text.
        const char* argv[] = {"xdg-open", target.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return false;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
}
