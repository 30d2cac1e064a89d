// What the desktop tests share: an X server of the test, a system tray of
// the test that embeds notification icons, screenshots kept in the test
// folder and a count of pixels near a colour. Include it after the GTK and
// X headers.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// GTK, GDK, fontconfig and the libraries under them keep one-time
// allocations until the process ends; the leak checker is told of them.
extern "C" __attribute__((visibility("default"), used)) inline const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libgdk_pixbuf-2.0.so\nleak:libfontconfig.so\n"
           "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libX11.so\nleak:libpango\nleak:libcairo.so\nleak:libatk\n";
}

namespace morvantel::testing
{
    namespace fs = std::filesystem;

    // An X server of the test on a free display, stopped at the end.
    class virtual_display
    {
    public:
        virtual_display()
        {
            int pipe_fds[2];
            if (::pipe(pipe_fds) != 0)
                return;
            const std::string fd_text = std::to_string(pipe_fds[1]);
            const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "800x600x24",
                                  "-nolisten", "tcp", nullptr};
            if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
                pid_ = 0;
                return;
            }
            ::close(pipe_fds[1]);
            std::string number;
            char c;
            while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            ::close(pipe_fds[0]);
            if (!number.empty())
                name_ = ":" + number;
        }
        ~virtual_display()
        {
            if (pid_ > 0) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        const std::string& name() const { return name_; }

    private:
        pid_t pid_ = 0;
        std::string name_;
    };

    inline bool have(const char* tool)
    {
        return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
    }

    // In a test: starts an X server of the test named `display` and points
    // the toolkit at it, or skips the test when none can run here.
#define MVT_OPEN_VIRTUAL_DISPLAY(display)                                              \
    if (!::morvantel::testing::have("Xvfb") || !::morvantel::testing::have("import")) \
        GTEST_SKIP() << "Xvfb or ImageMagick's import is not installed";              \
    ::morvantel::testing::virtual_display display;                                    \
    if (display.name().empty())                                                       \
        GTEST_SKIP() << "no display server could be started";                         \
    ::setenv("DISPLAY", display.name().c_str(), 1);                                   \
    ::unsetenv("WAYLAND_DISPLAY")

    inline fs::path keep_folder()
    {
        const char* base = std::getenv("MVT_TEST_TMP");
        const fs::path folder = fs::path(base && *base ? base : fs::temp_directory_path().string()) / "screenshots";
        fs::create_directories(folder);
        return folder;
    }

    // The number of pixels of the screenshot near that colour, in the whole
    // picture or in one area of it.
    inline int pixels_near(const fs::path& png, int red, int green, int blue, const GdkRectangle* area = nullptr)
    {
        GdkPixbuf* shot = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
        if (!shot)
            return -1;
        const int channels = gdk_pixbuf_get_n_channels(shot);
        const int stride = gdk_pixbuf_get_rowstride(shot);
        const guchar* data = gdk_pixbuf_get_pixels(shot);
        const int left = area ? std::max(0, area->x) : 0;
        const int top = area ? std::max(0, area->y) : 0;
        const int right = area ? std::min(gdk_pixbuf_get_width(shot), area->x + area->width) : gdk_pixbuf_get_width(shot);
        const int bottom =
            area ? std::min(gdk_pixbuf_get_height(shot), area->y + area->height) : gdk_pixbuf_get_height(shot);
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const guchar* p = data + y * stride + x * channels;
                n += std::abs(p[0] - red) < 24 && std::abs(p[1] - green) < 24 && std::abs(p[2] - blue) < 24;
            }
        g_object_unref(shot);
        return n;
    }

    // A system tray of the test: a window that owns the tray selection
    // of screen 0 and embeds every icon that asks to dock.
    class test_tray
    {
    public:
        test_tray()
        {
            window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
            gtk_window_move(GTK_WINDOW(window_), 640, 0);
            gtk_window_set_default_size(GTK_WINDOW(window_), 160, 40);
            GtkCssProvider* css = gtk_css_provider_new();
            gtk_css_provider_load_from_data(css, "window { background: #2040a0; }", -1, nullptr);
            gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_unref(css);
            box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
            gtk_container_add(GTK_CONTAINER(window_), box_);
            gtk_widget_show_all(window_);
            GdkWindow* gdk_window = gtk_widget_get_window(window_);
            Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
            const Window own = GDK_WINDOW_XID(gdk_window);
            opcode_ = XInternAtom(x, "_NET_SYSTEM_TRAY_OPCODE", False);
            const Atom selection = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
            XSetSelectionOwner(x, selection, own, CurrentTime);
            XClientMessageEvent manager{};
            manager.type = ClientMessage;
            manager.window = DefaultRootWindow(x);
            manager.message_type = XInternAtom(x, "MANAGER", False);
            manager.format = 32;
            manager.data.l[0] = CurrentTime;
            manager.data.l[1] = static_cast<long>(selection);
            manager.data.l[2] = static_cast<long>(own);
            XSendEvent(x, DefaultRootWindow(x), False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
            XFlush(x);
            gdk_window_add_filter(gdk_window, on_event, this);
        }
        ~test_tray() { gtk_widget_destroy(window_); }
        int docked = 0;

    private:
        static GdkFilterReturn on_event(GdkXEvent* raw, GdkEvent*, gpointer data)
        {
            auto* self = static_cast<test_tray*>(data);
            const XEvent* e = static_cast<XEvent*>(raw);
            if (e->type != ClientMessage || e->xclient.message_type != self->opcode_ || e->xclient.data.l[1] != 0)
                return GDK_FILTER_CONTINUE;
            // SYSTEM_TRAY_REQUEST_DOCK: embed the icon's window.
            GtkWidget* socket = gtk_socket_new();
            gtk_widget_set_size_request(socket, 24, 24);
            gtk_box_pack_start(GTK_BOX(self->box_), socket, FALSE, FALSE, 0);
            gtk_widget_show(socket);
            gtk_socket_add_id(GTK_SOCKET(socket), static_cast<Window>(e->xclient.data.l[2]));
            ++self->docked;
            return GDK_FILTER_REMOVE;
        }

        GtkWidget* window_ = nullptr;
        GtkWidget* box_ = nullptr;
        Atom opcode_ = 0;
    };

    inline bool screenshot(const std::string& display, const fs::path& out)
    {
        const std::string command = "import -display " + display + " -window root '" + out.string() + "'";
        return std::system(command.c_str()) == 0;
    }
}
