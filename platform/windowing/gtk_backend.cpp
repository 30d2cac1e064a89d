// The GTK 3 backend: real windows on X11. Controls sit at fixed places in a
// GtkFixed of their window; the notification icon is a GtkStatusIcon (the
// X11 system-tray protocol) and balloons are small undecorated windows of
// our own near it, so they show without a notification daemon.
#include "platform/windowing/windowing.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace morvantel::platform::windowing
{
    namespace
    {
        // The switch has no default, so the compiler can point out an icon added to the
        // enumeration; none leaves the switch and takes the type without a picture.
        GtkMessageType message_type(message_icon icon)
        {
            switch (icon) {
            case message_icon::information: return GTK_MESSAGE_INFO;
            case message_icon::warning: return GTK_MESSAGE_WARNING;
            case message_icon::error: return GTK_MESSAGE_ERROR;
            case message_icon::question: return GTK_MESSAGE_QUESTION;
            case message_icon::none: break;
            }
            return GTK_MESSAGE_OTHER;
        }

        // Gives back a new reference that the caller must release, or null when the size is below
        // 1 × 1 or the byte count is not exactly four per pixel: a 2 × 3 picture needs 24 bytes.
        GdkPixbuf* pixbuf_of(const picture_pixels& pixels)
        {
            if (pixels.width < 1 || pixels.height < 1 ||
                pixels.rgba.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4)
                return nullptr;
            // g_bytes_new copies the pixels, so the pixbuf does not depend on the caller's vector
            // staying alive.
            GBytes* bytes = g_bytes_new(pixels.rgba.data(), pixels.rgba.size());
            // The rows follow each other without padding, hence a row stride of width * 4.
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, pixels.width,
                                                          pixels.height, pixels.width * 4);
            // The pixbuf holds its own reference to the bytes; this one is no longer needed.
            g_bytes_unref(bytes);
            return pixbuf;
        }

        // The layer's lengths are pixels of the screen at the window's
        // density (96 dots per inch times the scale factor); GTK's are
        // logical pixels, each drawn with scale × scale screen pixels.
        int scale_of(GtkWidget* widget)
        {
            const int scale = gtk_widget_get_scale_factor(widget);
            return scale < 1 ? 1 : scale;
        }

        // Rounds to the nearest logical pixel, halves away from zero. At scale 2, 5 gives (5 + 1)
        // / 2 = 3. Integer division cuts toward zero, so a negative number is turned positive
        // first: -5 gives -3, where the plain formula would give -2. At scale 1 the number is
        // unchanged.
        int to_logical(int n, int scale)
        {
            return n >= 0 ? (n + scale / 2) / scale : -((-n + scale / 2) / scale);
        }

        // Style rules given to one widget alone.
        void add_style(GtkWidget* widget, const std::string& css)
        {
            // The provider is added to this widget's own style context, so "*" in the rules
            // reaches no other widget's context. Every call adds one more provider and takes none
            // away, which is why set_font compares before it calls.
            GtkCssProvider* provider = gtk_css_provider_new();
            gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
            gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            // The style context keeps its own reference to the provider.
            g_object_unref(provider);
        }

        class gtk_backend : public backend
        {
        public:
            ~gtk_backend() override
            {
                // Timers stop first, since each source holds a pointer into timer_ids_, which ends
                // with this object.
                for (const auto& [id, timer] : timers_)
                    g_source_remove(timer);
                remove_icon();
                // Destroying a window destroys the controls inside it, so only the windows are
                // destroyed here.
                for (const auto& [id, w] : widgets_)
                    if (w.kind == widget_kind::window)
                        gtk_widget_destroy(w.widget);
            }

            std::string name() const override { return "gtk"; }

            // The density is 96 times the whole-number scale factor, so scale 2 gives 192. An id
            // that is not known is answered for the primary monitor, and without such a monitor
            // the answer is 96.
            int dpi(widget_id window) override
            {
                GdkScreen* screen = gdk_screen_get_default();
                int scale = 1;
                const auto found = widgets_.find(window);
                if (found != widgets_.end())
                    scale = gtk_widget_get_scale_factor(found->second.widget);
                else if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
                    scale = gdk_monitor_get_scale_factor(monitor);
                (void)screen;
                return 96 * (scale < 1 ? 1 : scale);
            }

            // The part of the primary monitor that panels leave free, in screen pixels. GTK
            // reports it in logical pixels, so each number is multiplied: a width of 1920 at scale
            // 2 becomes 3840.
            rect work_area() override
            {
                GdkDisplay* display = gdk_display_get_default();
                GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
                // Some displays name no primary monitor; the first one stands in for it.
                if (!monitor && gdk_display_get_n_monitors(display) > 0)
                    monitor = gdk_display_get_monitor(display, 0);
                // With no monitor at all the callers still get a rectangle they can lay a window
                // out in.
                if (!monitor)
                    return {0, 0, 800, 600};
                GdkRectangle area{};
                gdk_monitor_get_workarea(monitor, &area);
                const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
                return {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
            }

            // Builds the GTK widget, records it in widgets_ under a new id and puts it in the
            // GtkFixed of its parent. A window stays hidden until show is called; a control is
            // shown at once at 0, 0 and gets its place from move.
            widget_id create(widget_kind kind, widget_id parent, const std::string& text, int control_id) override
            {
                GtkWidget* widget = nullptr;
                GtkWidget* fixed = nullptr;
                switch (kind) {
                case widget_kind::window:
                    widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
                    gtk_window_set_title(GTK_WINDOW(widget), text.c_str());
                    // A GtkWindow holds a single child, so this container takes all the controls
                    // and lets move put each at its own coordinates.
                    fixed = gtk_fixed_new();
                    gtk_container_add(GTK_CONTAINER(widget), fixed);
                    gtk_widget_show(fixed);
                    break;
                case widget_kind::label:
                    widget = gtk_label_new(text.c_str());
                    gtk_label_set_xalign(GTK_LABEL(widget), 0);
                    // A static control writes its text from the top of its place.
                    gtk_label_set_yalign(GTK_LABEL(widget), 0);
                    // Without wrapping, a long text would ask for its full width on one line and
                    // push the label past the width given by move.
                    gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
                    break;
                case widget_kind::button: widget = gtk_button_new_with_mnemonic(mnemonic(text).c_str()); break;
                case widget_kind::picture: widget = gtk_image_new(); break;
                case widget_kind::progress: widget = gtk_progress_bar_new(); break;
                case widget_kind::check_box: widget = gtk_check_button_new_with_mnemonic(mnemonic(text).c_str()); break;
                case widget_kind::text_field:
                    widget = gtk_entry_new();
                    gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
                    break;
                case widget_kind::drop_down: widget = gtk_combo_box_text_new(); break;
                case widget_kind::text_area: {
                    // A read-only text view in a scrolled frame; the frame is the widget.
                    widget = gtk_scrolled_window_new(nullptr, nullptr);
                    // No sideways scrolling: the view wraps its lines instead, and only the
                    // vertical bar appears when needed.
                    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
                    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget), GTK_SHADOW_IN);
                    GtkWidget* view = gtk_text_view_new();
                    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
                    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
                    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
                    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 6);
                    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 6);
                    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
                    gtk_container_add(GTK_CONTAINER(widget), view);
                    gtk_widget_show(view);
                    break;
                }
                }
                // This class is what the style rules installed by make_gtk_backend select; without
                // it the theme's minimum sizes would apply to these controls.
                if (kind == widget_kind::button || kind == widget_kind::text_field || kind == widget_kind::drop_down ||
                    kind == widget_kind::check_box)
                    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "mvt-control");
                // An entry asks by default for room for many characters. One character as the wish
                // lets the width given by move decide, even for a narrow field.
                if (kind == widget_kind::text_field)
                    gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
                // Ids count up from 1 and are not given out twice, so the id of a destroyed widget
                // finds no entry and calls with it do nothing.
                const widget_id id = next_++;
                entry& e = widgets_[id];
                e.kind = kind;
                e.widget = widget;
                e.fixed = fixed;
                e.control_id = control_id;
                // The density at creation is what on_scale_changed later compares with, so a first
                // notice without a real change is dropped.
                if (kind == widget_kind::window) {
                    const int scale = gtk_widget_get_scale_factor(widget);
                    e.dpi = 96 * (scale < 1 ? 1 : scale);
                }
                // The signal handlers receive only the GTK widget; they read the id for their
                // events from this value.
                g_object_set_data(G_OBJECT(widget), "mvt-id", GINT_TO_POINTER(id));
                const auto parent_entry = widgets_.find(parent);
                // Only a window has a GtkFixed, so only a window can be a parent here.
                if (kind != widget_kind::window && parent_entry != widgets_.end() && parent_entry->second.fixed) {
                    gtk_fixed_put(GTK_FIXED(parent_entry->second.fixed), widget, 0, 0);
                    gtk_widget_show(widget);
                }
                // Connected last: the id is already on the widget, and the text given to a new
                // field above raises no "edit" event.
                connect(kind, widget);
                return id;
            }

            // The entries go before the GTK widgets: the ancestor test needs widgets that still
            // exist, and a signal raised during the destruction finds no entry to work on. An
            // unknown id is ignored.
            void destroy(widget_id widget) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end())
                    return;
                // Kept in a local, as the entry that holds it is erased before the widget is
                // destroyed.
                GtkWidget* target = found->second.widget;
                // The controls of a window go with it.
                std::erase_if(widgets_, [target](const auto& entry) {
                    return entry.second.widget != target && gtk_widget_is_ancestor(entry.second.widget, target);
                });
                // The condition above spares the target, so its entry is still there to be found
                // and erased.
                widgets_.erase(widgets_.find(widget));
                gtk_widget_destroy(target);
            }

            void set_text(widget_id widget, const std::string& text) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end())
                    return;
                // gtk_entry_set_text raises "changed" just as typing does. While quiet_ is up emit
                // drops that event, and the digit filter lets the program's own text through.
                const quiet hold(quiet_);
                GtkWidget* w = found->second.widget;
                switch (found->second.kind) {
                case widget_kind::window: gtk_window_set_title(GTK_WINDOW(w), text.c_str()); break;
                case widget_kind::label: gtk_label_set_text(GTK_LABEL(w), text.c_str()); break;
                case widget_kind::button:
                // The caption comes in with "&" marks and must be turned into the "_" form the
                // button was created with.
                case widget_kind::check_box: gtk_button_set_label(GTK_BUTTON(w), mnemonic(text).c_str()); break;
                case widget_kind::text_field: gtk_entry_set_text(GTK_ENTRY(w), text.c_str()); break;
                case widget_kind::progress: gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w), text.c_str()); break;
                case widget_kind::text_area:
                    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view(w))), text.c_str(), -1);
                    break;
                case widget_kind::picture:
                // These two kinds carry no caption; a text for them is ignored.
                case widget_kind::drop_down: break;
                }
            }

            // One number with a meaning per kind: per cent for a progress bar, on or off for a
            // check box, the row's index for a drop-down list, where -1 selects nothing. Other
            // kinds ignore it, and no event is raised for the change.
            void set_value(widget_id widget, int value) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end())
                    return;
                const quiet hold(quiet_);
                // GTK takes a fraction from 0 to 1: 45 becomes 0.45, -3 becomes 0 and 130 becomes
                // 1.
                if (found->second.kind == widget_kind::progress)
                    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(found->second.widget),
                                                  value < 0 ? 0 : value > 100 ? 1 : value / 100.0);
                else if (found->second.kind == widget_kind::check_box)
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(found->second.widget), value != 0);
                else if (found->second.kind == widget_kind::drop_down)
                    gtk_combo_box_set_active(GTK_COMBO_BOX(found->second.widget), value);
            }

            // Replaces all rows. The old selection goes with the old rows, so a caller that wants
            // a row selected calls set_value afterwards.
            void set_items(widget_id widget, const std::vector<std::string>& items) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end() || found->second.kind != widget_kind::drop_down)
                    return;
                // Clearing a list with a selected row raises "changed"; held back, it does not
                // reach the program as a "select" event.
                const quiet hold(quiet_);
                GtkComboBoxText* list = GTK_COMBO_BOX_TEXT(found->second.widget);
                gtk_combo_box_text_remove_all(list);
                for (const std::string& item : items)
                    gtk_combo_box_text_append_text(list, item.c_str());
                // tree_of prints the rows from this copy instead of walking the list's model.
                found->second.items = items;
            }

            // Colours are numbers with red in the lowest byte; no_color for either one leaves that
            // property to the theme. A window's background goes to its GtkFixed as well, and a
            // text area's colours go to the view inside the frame.
            void set_colors(widget_id widget, std::uint32_t background, std::uint32_t text) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end())
                    return;
                // Takes the bytes from the lowest up: 0x0000FF80 has 0x80 red, 0xFF green and 0x00
                // blue and becomes "#80ff00". The text needs 8 bytes with its end mark.
                const auto css_color = [](std::uint32_t c) {
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                    return std::string(buffer);
                };
                // A push button keeps the face the theme draws, as a system
                // button does; only its text takes the colour.
                const std::uint32_t fill = found->second.kind == widget_kind::button ? no_color : background;
                std::string css = "* {";
                if (fill != no_color)
                    css += " background-color: " + css_color(fill) + ";";
                if (text != no_color)
                    css += " color: " + css_color(text) + ";";
                css += " }";
                // The scrolled frame only surrounds the text; the view draws it and so must get
                // the rules.
                GtkWidget* target = found->second.kind == widget_kind::text_area ? text_view(found->second.widget)
                                                                                  : found->second.widget;
                GtkCssProvider* provider = gtk_css_provider_new();
                gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
                gtk_style_context_add_provider(gtk_widget_get_style_context(target), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
                // The GtkFixed covers the window's whole client area and has a style context of
                // its own, which does not see a provider added to the window's.
                if (found->second.kind == widget_kind::window && found->second.fixed)
                    gtk_style_context_add_provider(gtk_widget_get_style_context(found->second.fixed),
                                                   GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
                g_object_unref(provider);
                // Records what was asked for, so for a button tree_of also shows the background
                // that was not applied.
                found->second.colors = color_text(background, text);
            }

            // Turned off, a control is greyed and takes no input; a window passes the state on to
            // the controls in it.
            void set_enabled(widget_id widget, bool enabled) override
            {
                const auto found = widgets_.find(widget);
                if (found != widgets_.end())
                    gtk_widget_set_sensitive(found->second.widget, enabled);
            }

            // Pixels that pixbuf_of refuses give a null pixbuf, which clears the picture. The
            // image widget takes its own reference to what it shows, so the local ones are
            // released here.
            void set_picture(widget_id widget, const picture_pixels& pixels) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end() || found->second.kind != widget_kind::picture)
                    return;
                GdkPixbuf* pixbuf = pixbuf_of(pixels);
                const int scale = scale_of(found->second.widget);
                // At scale 1 a pixbuf already maps pixel to pixel. At scale 2 GTK would draw it
                // doubled; as a surface of that scale, a picture of 64 × 64 pixels takes 32 × 32
                // logical ones and stays sharp.
                if (pixbuf && scale > 1) {
                    // One pixel of the picture to one pixel of the screen.
                    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
                    gtk_image_set_from_surface(GTK_IMAGE(found->second.widget), surface);
                    cairo_surface_destroy(surface);
                } else {
                    gtk_image_set_from_pixbuf(GTK_IMAGE(found->second.widget), pixbuf);
                }
                if (pixbuf)
                    g_object_unref(pixbuf);
            }

            void set_font(widget_id widget, const std::string& face, int points, int weight, int pixels) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end())
                    return;
                // Children (a button's label) inherit the font of the node.
                std::string family;
                // The name is put between double quotes in a style rule; a quote, backslash,
                // semicolon or brace in it could end the string or the rule early, so these
                // characters are dropped.
                for (const char c : face)
                    if (c != '"' && c != '\\' && c != ';' && c != '}')
                        family += c;
                // GTK scales the points itself: a font of another density
                // only but the same points needs no new style.
                const std::string css = "* { font-family: \"" + family + "\"; font-size: " + std::to_string(points) +
                                        "pt; font-weight: " + std::to_string(weight) + "; }";
                // Skips a style equal to the last one, as each add_style leaves one more provider
                // on the widget. Laying a window out again and again would otherwise pile them up.
                if (css != found->second.font_css) {
                    add_style(found->second.widget, css);
                    found->second.font_css = css;
                }
                // The pixel size is recorded even when the style stays: the same points at another
                // density have another pixel size, and tree_of should show it. A result looks like
                // "Sans/9/400/12px".
                found->second.font = family + "/" + std::to_string(points) + "/" + std::to_string(weight) + "/" +
                                     std::to_string(pixels) + "px";
            }

            // Both ids must be known and the first must be a window; else nothing changes.
            void set_default_button(widget_id window, widget_id button) override
            {
                const auto w = widgets_.find(window);
                const auto b = widgets_.find(button);
                if (w == widgets_.end() || b == widgets_.end() || w->second.kind != widget_kind::window)
                    return;
                // on_key presses the button by this id, not by asking GTK for the window's default
                // widget.
                w->second.default_button = button;
                // GTK accepts a widget as a window's default only when it is marked as able to be
                // one, so this comes before gtk_window_set_default.
                gtk_widget_set_can_default(b->second.widget, TRUE);
                gtk_window_set_default(GTK_WINDOW(w->second.widget), b->second.widget);
                gtk_widget_grab_focus(b->second.widget);
            }

            void set_resizable(widget_id window, bool resizable) override
            {
                const auto found = widgets_.find(window);
                if (found == widgets_.end() || found->second.kind != widget_kind::window)
                    return;
                gtk_window_set_resizable(GTK_WINDOW(found->second.widget), resizable);
                // The size request of the content depends on whether the window can be resized, so
                // it is worked out again after each change.
                fit_fixed(found->second);
            }

            void set_window_icon(widget_id window, const picture_pixels& icon) override
            {
                const auto found = widgets_.find(window);
                if (found == widgets_.end() || found->second.kind != widget_kind::window)
                    return;
                GdkPixbuf* pixbuf = pixbuf_of(icon);
                // A null pixbuf takes the window's own icon away. GTK holds its own reference to a
                // real one.
                gtk_window_set_icon(GTK_WINDOW(found->second.widget), pixbuf);
                if (pixbuf)
                    g_object_unref(pixbuf);
            }

            // Applies to what is typed or pasted from now on; text already in the field is not
            // checked.
            void set_digits_only(widget_id field, bool digits_only) override
            {
                const auto found = widgets_.find(field);
                if (found == widgets_.end() || found->second.kind != widget_kind::text_field)
                    return;
                // This copy is for tree_of; the "insert-text" handler reads the flag from the
                // widget itself, set on the next line.
                found->second.digits_only = digits_only;
                g_object_set_data(G_OBJECT(found->second.widget), "mvt-digits", GINT_TO_POINTER(digits_only ? 1 : 0));
                // Only a hint for input methods, such as which on-screen keyboard to offer; it
                // refuses no characters. The refusal is done in connect.
                gtk_entry_set_input_purpose(GTK_ENTRY(found->second.widget),
                                            digits_only ? GTK_INPUT_PURPOSE_DIGITS : GTK_INPUT_PURPOSE_FREE_FORM);
            }

            // Takes the place in screen pixels and gives GTK the rounded logical one. For a window
            // it is the client area's size and the position on the screen, for a control the
            // position within its parent's GtkFixed.
            void move(widget_id widget, const rect& place) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end())
                    return;
                entry& e = found->second;
                // The unrounded place is kept, so that on_scale_changed can apply it again at
                // another scale without adding up rounding errors.
                e.place = place;
                const int scale = scale_of(e.widget);
                // Each of the four numbers is rounded by itself: at scale 2, an x of 5 and a width
                // of 101 become 3 and 51.
                const rect at{to_logical(place.x, scale), to_logical(place.y, scale), to_logical(place.width, scale),
                              to_logical(place.height, scale)};
                if (e.kind == widget_kind::window) {
                    // The client area is the place; a window that cannot be
                    // resized keeps exactly that size.
                    gtk_window_move(GTK_WINDOW(e.widget), at.x, at.y);
                    // The default size counts for a window not yet shown, gtk_window_resize for
                    // one on the screen, and the request on the GtkFixed for one that cannot be
                    // resized. fit_fixed then lifts that request when the window may be resized.
                    gtk_widget_set_size_request(e.fixed, at.width, at.height);
                    gtk_window_set_default_size(GTK_WINDOW(e.widget), at.width, at.height);
                    gtk_window_resize(GTK_WINDOW(e.widget), at.width, at.height);
                    fit_fixed(e);
                    return;
                }
                // A control without a GtkFixed around it has no position to change; only its size
                // is set.
                GtkWidget* fixed = gtk_widget_get_parent(e.widget);
                if (fixed && GTK_IS_FIXED(fixed))
                    gtk_fixed_move(GTK_FIXED(fixed), e.widget, at.x, at.y);
                // A size request is a lower limit in GTK: a control whose own minimum is larger
                // stays larger, hence the lowered minimums for the "mvt-control" class.
                gtk_widget_set_size_request(e.widget, at.width, at.height);
            }

            // Answers with the rectangle last given to move, not with what GTK shows; an unknown
            // or never placed widget gives an empty one.
            rect place_of(widget_id widget) override
            {
                const auto found = widgets_.find(widget);
                return found == widgets_.end() ? rect{} : found->second.place;
            }

            void show(widget_id widget, bool visible) override
            {
                const auto found = widgets_.find(widget);
                if (found == widgets_.end())
                    return;
                // A window shown comes to the front, restored when minimised.
                if (visible && found->second.kind == widget_kind::window)
                    gtk_window_present(GTK_WINDOW(found->second.widget));
                else if (visible)
                    gtk_widget_show(found->second.widget);
                else
                    gtk_widget_hide(found->second.widget);
            }

            // There is one handler for all widgets, timers and the icon; a new one replaces the
            // old, and an empty one makes emit drop every event.
            void set_handler(event_handler handler) override { handler_ = std::move(handler); }

            // Blocks until the user answers, but gtk_dialog_run turns the main loop meanwhile:
            // timers, posted functions and their events still reach the handler before this
            // returns.
            int message_box(const std::string& caption, const std::string& text, message_icon icon,
                            message_buttons buttons) override
            {
                const GtkButtonsType kind = buttons == message_buttons::yes_no      ? GTK_BUTTONS_YES_NO
                                            : buttons == message_buttons::ok_cancel ? GTK_BUTTONS_OK_CANCEL
                                                                                    : GTK_BUTTONS_OK;
                // The text goes in as an argument of "%s", so a per cent sign in it is shown and
                // not read as a format.
                GtkWidget* dialog =
                    gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(icon), kind, "%s", text.c_str());
                gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
                const int response = gtk_dialog_run(GTK_DIALOG(dialog));
                gtk_widget_destroy(dialog);
                // Handles what the destroyed dialog left in the queue, so that it is off the
                // screen before the caller goes on.
                settle();
                switch (response) {
                case GTK_RESPONSE_OK: return answer_ok;
                case GTK_RESPONSE_YES: return answer_yes;
                case GTK_RESPONSE_NO: return answer_no;
                // Escape or closing the box gives none of the three responses above. With yes and
                // no that counts as no; otherwise it counts as cancel, even for a box with only an
                // OK button.
                default: return buttons == message_buttons::yes_no ? answer_no : answer_cancel;
                }
            }

            // An empty suggested name asks for an existing folder, any other name for a file to
            // save. The result is the chosen path, or an empty string when the user backs out.
            std::string choose_path(const path_request& request) override
            {
                const bool folder = request.suggested_name.empty();
                GtkWidget* dialog = gtk_file_chooser_dialog_new(
                    request.title.c_str(), nullptr,
                    folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                    GTK_RESPONSE_CANCEL, folder ? "_Select" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
                GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                // The result is a path of the file system, so places that exist only as a URI are
                // left out.
                gtk_file_chooser_set_local_only(chooser, TRUE);
                if (!folder) {
                    // The dialog itself asks before an existing file is chosen, so a path given
                    // back for an existing file has been confirmed by the user.
                    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
                }
                if (!request.start_folder.empty())
                    gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
                std::string chosen;
                if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
                    // GTK returns a newly allocated string, or null when the choice has no local
                    // path; the result then stays empty.
                    if (char* path = gtk_file_chooser_get_filename(chooser)) {
                        chosen = path;
                        g_free(path);
                    }
                }
                gtk_widget_destroy(dialog);
                settle();
                return chosen;
            }

            // The rows of a menu; a chosen row writes its command to chosen.
            GtkWidget* build_menu(const std::vector<menu_item>& items, int* chosen)
            {
                // Calls itself for submenus and hands the same chosen pointer down, so a row at
                // any depth writes to the one variable of popup_menu. That variable must outlive
                // the menu.
                GtkWidget* menu = gtk_menu_new();
                for (const menu_item& item : items) {
                    GtkWidget* row = item.separator ? gtk_separator_menu_item_new()
                                                    : gtk_menu_item_new_with_mnemonic(mnemonic(item.text).c_str());
                    gtk_widget_set_sensitive(row, item.enabled);
                    if (item.is_default && !item.separator) {
                        // A row made with a text holds its label as its only child; a separator
                        // has no such label, which is why it is left out here.
                        GtkWidget* label = gtk_bin_get_child(GTK_BIN(row));
                        PangoAttrList* bold = pango_attr_list_new();
                        // The list takes over the attribute, so only the list is released below,
                        // once the label holds its own reference.
                        pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
                        gtk_label_set_attributes(GTK_LABEL(label), bold);
                        pango_attr_list_unref(bold);
                    }
                    // A row that opens a submenu gets no command of its own; a click on it just
                    // shows the next level.
                    if (!item.submenu.empty()) {
                        gtk_menu_item_set_submenu(GTK_MENU_ITEM(row), build_menu(item.submenu, chosen));
                    } else if (!item.separator) {
                        // The handler below captures nothing, as GTK calls a plain C function; the
                        // command and the target travel on the row instead.
                        g_object_set_data(G_OBJECT(row), "mvt-command", GINT_TO_POINTER(item.command));
                        g_object_set_data(G_OBJECT(row), "mvt-chosen", chosen);
                        g_signal_connect(row, "activate", G_CALLBACK(+[](GtkMenuItem* r, gpointer) {
                                             *static_cast<int*>(g_object_get_data(G_OBJECT(r), "mvt-chosen")) =
                                                 GPOINTER_TO_INT(g_object_get_data(G_OBJECT(r), "mvt-command"));
                                         }),
                                         nullptr);
                    }
                    gtk_menu_shell_append(GTK_MENU_SHELL(menu), row);
                }
                return menu;
            }

            // Shows the menu and turns a main loop of its own until the menu closes, so the caller
            // gets the chosen command as a plain return value. 0 means that nothing was chosen, so
            // a row with command 0 cannot be told from a dismissal.
            int popup_menu(const std::vector<menu_item>& items) override
            {
                int chosen = 0;
                GtkWidget* menu = build_menu(items, &chosen);
                GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
                // Connected before the menu opens, so that its closing cannot be missed. The
                // swapped form hands the loop as first argument, which is what g_main_loop_quit
                // expects.
                g_signal_connect_swapped(menu, "deactivate", G_CALLBACK(g_main_loop_quit), loop);
                // For a GtkMenu this shows the rows only; the menu itself appears with one of the
                // popup calls below.
                gtk_widget_show_all(menu);
                if (gtk_get_current_event() != nullptr) {
                    // The null event makes GTK take the current one, which the branch has just
                    // found to exist.
                    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
                } else {
                    // No event started the menu (a call of the program, not
                    // a click): it opens at the pointer on the root window.
                    GdkDisplay* display = gdk_display_get_default();
                    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
                    int x = 0;
                    int y = 0;
                    gdk_device_get_position(pointer, nullptr, &x, &y);
                    // GTK wants a rectangle to open at; one of 1 × 1 at the pointer puts the
                    // menu's upper left corner there.
                    const GdkRectangle at{x, y, 1, 1};
                    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                                           GDK_GRAVITY_NORTH_WEST, nullptr);
                }
                // A menu that did not open sends no "deactivate", and the loop would then never
                // end.
                if (gtk_widget_get_visible(menu))
                    g_main_loop_run(loop);
                g_main_loop_unref(loop);
                // Events still queued are handled while the menu and chosen exist, so a late write
                // from a row has somewhere to go.
                settle();
                gtk_widget_destroy(menu);
                return chosen;
            }

            // Creates the icon on the first call and changes it on later ones, so the two signals
            // are connected once per icon. Pixels that cannot be used return false and leave an
            // icon already shown as it was.
            bool show_icon(const picture_pixels& icon, const std::string& tip) override
            {
                GdkPixbuf* pixbuf = pixbuf_of(icon);
                if (!pixbuf)
                    return false;
                if (!status_icon_) {
                    status_icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
                    // GtkStatusIcon sends "activate" for the main click and "popup-menu" for the
                    // one that asks for a menu. Neither belongs to a widget of widgets_, so their
                    // events carry no_widget.
                    g_signal_connect(status_icon_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                                         static_cast<gtk_backend*>(self)->emit({"icon_click", no_widget, 0, ""});
                                     }),
                                     this);
                    g_signal_connect(status_icon_, "popup-menu",
                                     G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                                         static_cast<gtk_backend*>(self)->emit({"icon_menu", no_widget, 0, ""});
                                     }),
                                     this);
                } else {
                    gtk_status_icon_set_from_pixbuf(status_icon_, pixbuf);
                }
                // The status icon keeps its own reference to the picture.
                g_object_unref(pixbuf);
                gtk_status_icon_set_tooltip_text(status_icon_, tip.c_str());
                gtk_status_icon_set_visible(status_icon_, TRUE);
                return true;
            }

            void set_icon_tip(const std::string& tip) override
            {
                if (status_icon_)
                    gtk_status_icon_set_tooltip_text(status_icon_, tip.c_str());
            }

            // Takes an open balloon away too. Both pointers are set back to null, so a second
            // call, such as the destructor's, finds nothing to do, and show_icon can build a new
            // icon later.
            void remove_icon() override
            {
                if (balloon_) {
                    gtk_widget_destroy(balloon_);
                    balloon_ = nullptr;
                }
                if (status_icon_) {
                    gtk_status_icon_set_visible(status_icon_, FALSE);
                    g_object_unref(status_icon_);
                    status_icon_ = nullptr;
                }
            }

            // One balloon at a time: a new one replaces the last. It has no timer here and stays
            // until the next show_balloon or remove_icon.
            void show_balloon(const std::string& title, const std::string& text, message_icon icon) override
            {
                if (balloon_)
                    gtk_widget_destroy(balloon_);
                // A popup window is placed by the program and not by the window manager, so it
                // gets no frame and the position computed below holds.
                balloon_ = gtk_window_new(GTK_WINDOW_POPUP);
                gtk_window_set_type_hint(GTK_WINDOW(balloon_), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
                GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
                gtk_container_set_border_width(GTK_CONTAINER(box), 10);
                GtkWidget* heading = gtk_label_new(nullptr);
                // The title is put into markup, so "<" and "&" in it must be escaped; a title like
                // "A & B" would otherwise not parse. The body is set as plain text and needs none
                // of this.
                gchar* markup = g_markup_printf_escaped("<b>%s</b>", title.c_str());
                gtk_label_set_markup(GTK_LABEL(heading), markup);
                g_free(markup);
                gtk_label_set_xalign(GTK_LABEL(heading), 0);
                GtkWidget* body = gtk_label_new(text.c_str());
                gtk_label_set_xalign(GTK_LABEL(body), 0);
                gtk_label_set_line_wrap(GTK_LABEL(body), TRUE);
                // Limits the line length, so a long text wraps into a taller balloon and does not
                // stretch across the screen.
                gtk_label_set_max_width_chars(GTK_LABEL(body), 48);
                gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);
                gtk_box_pack_start(GTK_BOX(box), body, FALSE, FALSE, 0);
                (void)icon;
                // A box and a label have no window of their own to receive clicks; the event box
                // around them has one.
                GtkWidget* frame = gtk_event_box_new();
                gtk_container_add(GTK_CONTAINER(frame), box);
                gtk_container_add(GTK_CONTAINER(balloon_), frame);
                g_signal_connect(frame, "button-press-event",
                                 G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                     // The click is only reported; closing the balloon is left to
                                     // the handler. TRUE ends the handling of the button press
                                     // here.
                                     static_cast<gtk_backend*>(self)->emit({"balloon_click", no_widget, 0, ""});
                                     return TRUE;
                                 }),
                                 this);
                gtk_widget_show_all(balloon_);
                // Near the icon when the tray tells where it is, else in the
                // lower right corner of the screen.
                GdkRectangle area{};
                GtkOrientation orientation;
                int width = 0;
                int height = 0;
                // Asked after gtk_widget_show_all, since the size depends on the contents being
                // shown. All numbers here are logical pixels, which gtk_window_move also takes, so
                // nothing is scaled.
                gtk_window_get_size(GTK_WINDOW(balloon_), &width, &height);
                GdkScreen* screen = gdk_screen_get_default();
                // Starts with the corner, 16 pixels from both edges: a balloon 300 wide on a
                // screen 1920 wide gets x = 1604.
                int x = gdk_screen_get_width(screen) - width - 16;
                int y = gdk_screen_get_height(screen) - height - 16;
                // A tray need not tell where the icon is, or may report an empty area; the corner
                // then stands.
                if (status_icon_ && gtk_status_icon_get_geometry(status_icon_, nullptr, &area, &orientation) &&
                    area.width > 0) {
                    // Lines up with the icon's left edge, but moves left when the balloon would
                    // pass the right edge of the screen, and never starts below 0.
                    x = std::max(0, std::min(area.x, gdk_screen_get_width(screen) - width));
                    // Below the icon first, for a panel at the top. With the panel at the bottom
                    // it goes above: on a screen 1080 high, an icon at y = 1050 of height 24 and a
                    // balloon of height 80, 1078 + 80 is past the edge, so y = 1050 - 80 - 4 =
                    // 966.
                    y = area.y + area.height + 4;
                    if (y + height > gdk_screen_get_height(screen))
                        y = std::max(0, area.y - height - 4);
                }
                gtk_window_move(GTK_WINDOW(balloon_), x, y);
            }

            // Repeats until kill_timer. Setting an id that is already running replaces its period,
            // as the old source is removed first; two sources never share one id.
            void set_timer(int id, std::chrono::milliseconds period) override
            {
                kill_timer(id);
                timer_ids_[id] = id;
                // GLib keeps the address of the map's value. A std::map does not move its values
                // when others are added, and kill_timer leaves timer_ids_ alone, so the address
                // holds.
                timers_[id] = g_timeout_add(static_cast<guint>(period.count()), on_timer, &timer_ids_[id]);
            }

            void kill_timer(int id) override
            {
                const auto found = timers_.find(id);
                if (found == timers_.end())
                    return;
                // A handler may call this from its own "timer" event: GLib does not run a removed
                // source again, although on_timer still returns G_SOURCE_CONTINUE.
                g_source_remove(found->second);
                timers_.erase(found);
            }

            // The way for another thread to have something done on the thread of the main loop.
            // Called on the thread that owns the main context, fn runs at once, before post
            // returns; otherwise it waits in the queue.
            void post(std::function<void()> fn) override
            {
                // GLib passes only a pointer along, so the function moves to the heap; the last
                // argument deletes it after it has run, in both cases.
                auto* copy = new std::function<void()>(std::move(fn));
                g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT,
                                           +[](gpointer data) -> gboolean {
                                               (*static_cast<std::function<void()>*>(data))();
                                               // Runs once; the other return value would have it
                                               // called again.
                                               return G_SOURCE_REMOVE;
                                           },
                                           copy, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
            }

            // Keeps the program answering for at least the time given: events are handled as they
            // come, not only at the end. With a wait of 0 just the events already pending are
            // handled.
            void run_pending(std::chrono::milliseconds wait) override
            {
                // The clock counts in microseconds: 20 milliseconds add 20000. It is monotonic, so
                // setting the system time does not change the wait.
                const gint64 deadline = g_get_monotonic_time() + wait.count() * 1000;
                settle();
                while (g_get_monotonic_time() < deadline) {
                    // The iteration does not block, so an idle loop sleeps 5 milliseconds at a
                    // time to spare the processor; the wait may end that much late.
                    if (!g_main_context_iteration(nullptr, FALSE))
                        g_usleep(5000);
                }
                settle();
            }

            std::string tree() const override
            {
                std::string out;
                // A null parent stands for the top level, where the windows are.
                tree_of(nullptr, 0, out);
                return out;
            }

            // All signal handlers and the timer report through here, so the one test below covers
            // every event. The handler runs before emit returns and may itself destroy widgets, so
            // callers should use no entry afterwards.
            void emit(const event& e)
            {
                // Changes the program makes itself are no user action.
                if (handler_ && !quiet_)
                    handler_(e);
            }

        private:
            struct entry
            {
                widget_kind kind = widget_kind::window;
                GtkWidget* widget = nullptr;
                // The container of a window's controls; null for every other kind, which is how
                // create tells a possible parent.
                GtkWidget* fixed = nullptr;
                // The caller's own number for the control, used here only in the output of tree;
                // events carry the widget_id.
                int control_id = 0;
                // In screen pixels as last given to move, not in GTK's logical ones.
                rect place;
                std::string font;
                std::vector<std::string> items;
                std::string colors;
                widget_id default_button = no_widget;
                bool digits_only = false;
                // The last font rules given to the widget, compared by set_font; font above is the
                // readable form for tree.
                std::string font_css;
                // A window's density when it was last told of one.
                int dpi = 96;
            };

            // Holds the flag up while the program changes a widget itself.
            struct quiet
            {
                // Keeps the earlier value, so that one quiet inside another puts back true and the
                // flag falls only when the outermost one ends.
                explicit quiet(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
                ~quiet() { flag_ = before_; }
                bool& flag_;
                bool before_;
            };

            // A text view can scroll by itself, so GTK puts it straight into the scrolled window
            // with no viewport between; the frame's only child is therefore the view.
            static GtkWidget* text_view(GtkWidget* frame) { return gtk_bin_get_child(GTK_BIN(frame)); }

            static std::string text_of_view(GtkWidget* frame)
            {
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view(frame)));
                GtkTextIter start;
                GtkTextIter end;
                gtk_text_buffer_get_bounds(buffer, &start, &end);
                // GTK returns a newly allocated copy, which is released below once its text is in
                // the std::string.
                gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
                std::string out = text ? text : "";
                g_free(text);
                return out;
            }

            // A window that cannot be resized takes the size its content
            // asks for: its place is what the content asks.
            static void fit_fixed(const entry& e)
            {
                // Only windows have a GtkFixed; nothing is to be fitted for the others.
                if (!e.fixed)
                    return;
                const int scale = scale_of(e.widget);
                // For a window that can be resized the request is lifted with -1, as it would act
                // as a minimum and keep the user from making the window smaller than its first
                // size.
                if (gtk_window_get_resizable(GTK_WINDOW(e.widget)))
                    gtk_widget_set_size_request(e.fixed, -1, -1);
                else
                    gtk_widget_set_size_request(e.fixed, to_logical(e.place.width, scale),
                                                to_logical(e.place.height, scale));
            }

            // "&" introduces a mnemonic in captions, as "_" does in GTK.
            static std::string mnemonic(const std::string& text)
            {
                // "&&" stands for a plain "&", and a "_" of the text is doubled so that GTK shows
                // it: "Save && a_b &Now" becomes "Save & a__b _Now". caption does the reverse.
                std::string out;
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == '_')
                        out += "__";
                    else if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
                        out += '&', ++i;
                    else if (text[i] == '&')
                        out += '_';
                    else
                        out += text[i];
                }
                return out;
            }

            // Read back from the GTK widgets themselves.
            void tree_of(GtkWidget* parent, int depth, std::string& out) const
            {
                // Goes through the whole map at each level and picks the widgets that belong to
                // parent. The map is ordered by id, so siblings appear in the order of their
                // creation.
                for (const auto& [id, e] : widgets_) {
                    GtkWidget* w = e.widget;
                    // A control sits in the GtkFixed, which sits in the window, so its owner is
                    // two steps up. For a window both steps are skipped and the owner is null,
                    // matching the call made by tree.
                    GtkWidget* container = e.kind == widget_kind::window ? nullptr : gtk_widget_get_parent(w);
                    GtkWidget* owner = container ? gtk_widget_get_parent(container) : nullptr;
                    if (owner != parent)
                        continue;
                    tree_line line;
                    line.kind = e.kind;
                    line.control_id = e.control_id;
                    line.enabled = gtk_widget_get_sensitive(w);
                    line.visible = gtk_widget_get_visible(w);
                    switch (e.kind) {
                    case widget_kind::window: line.text = gtk_window_get_title(GTK_WINDOW(w)); break;
                    case widget_kind::label: line.text = gtk_label_get_text(GTK_LABEL(w)); break;
                    case widget_kind::button:
                    case widget_kind::check_box: line.text = caption(gtk_button_get_label(GTK_BUTTON(w))); break;
                    case widget_kind::text_field: line.text = gtk_entry_get_text(GTK_ENTRY(w)); break;
                    case widget_kind::progress:
                        // A progress bar without a text answers null, which must not reach a
                        // std::string.
                        line.text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(w)) ? gtk_progress_bar_get_text(GTK_PROGRESS_BAR(w)) : "";
                        break;
                    case widget_kind::text_area: line.text = text_of_view(w); break;
                    case widget_kind::picture:
                    case widget_kind::drop_down: break;
                    }
                    if (e.kind == widget_kind::drop_down) {
                        // The active row's index, or -1 when no row is selected; the rows follow
                        // as one text, such as "a|b|c".
                        line.value = gtk_combo_box_get_active(GTK_COMBO_BOX(w));
                        for (std::size_t i = 0; i < e.items.size(); ++i)
                            line.items += (i == 0 ? "" : "|") + e.items[i];
                    }
                    if (e.kind == widget_kind::check_box)
                        line.value = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
                    // The half added rounds to the nearest number: 29 was stored as 0.29, and 0.29
                    // * 100 comes out slightly below 29, which a plain cast would turn into 28.
                    if (e.kind == widget_kind::progress)
                        line.value = static_cast<int>(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w)) * 100 + 0.5);
                    // set_picture stores a pixbuf at scale 1 and a surface above it. Both branches
                    // give the size in the picture's own pixels, so the output does not depend on
                    // the scale.
                    if (e.kind == widget_kind::picture && gtk_image_get_storage_type(GTK_IMAGE(w)) == GTK_IMAGE_PIXBUF) {
                        GdkPixbuf* pixbuf = gtk_image_get_pixbuf(GTK_IMAGE(w));
                        line.picture_width = gdk_pixbuf_get_width(pixbuf);
                        line.picture_height = gdk_pixbuf_get_height(pixbuf);
                    } else if (e.kind == widget_kind::picture &&
                               gtk_image_get_storage_type(GTK_IMAGE(w)) == GTK_IMAGE_SURFACE) {
                        cairo_surface_t* surface = nullptr;
                        // g_object_get hands out a reference of its own, hence the destroy below;
                        // the pixbuf of the other branch is only borrowed.
                        g_object_get(w, "surface", &surface, nullptr);
                        if (surface) {
                            line.picture_width = cairo_image_surface_get_width(surface);
                            line.picture_height = cairo_image_surface_get_height(surface);
                            cairo_surface_destroy(surface);
                        }
                    }
                    line.font = e.font;
                    line.colors = e.colors;
                    line.is_default = e.kind == widget_kind::button && gtk_widget_has_default(w);
                    line.fixed_size = e.kind == widget_kind::window && !gtk_window_get_resizable(GTK_WINDOW(w));
                    // The icon is borrowed from the window, so it is not released.
                    if (e.kind == widget_kind::window)
                        if (GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(w))) {
                            line.icon_width = gdk_pixbuf_get_width(icon);
                            line.icon_height = gdk_pixbuf_get_height(icon);
                        }
                    line.digits_only = e.digits_only;
                    if (e.kind == widget_kind::window) {
                        // A window's place is the one last asked for, while a control's is read
                        // back from GTK below.
                        line.place = e.place;
                    } else {
                        int x = 0;
                        int y = 0;
                        // The position is a property of the child within its container, not of the
                        // control itself, so the container has to be asked.
                        if (container && GTK_IS_FIXED(container))
                            gtk_container_child_get(GTK_CONTAINER(container), w, "x", &x, "y", &y, nullptr);
                        int width = 0;
                        int height = 0;
                        gtk_widget_get_size_request(w, &width, &height);
                        // Back in pixels of the screen.
                        const int scale = scale_of(w);
                        // Because move rounded, an odd number can come back one higher: x = 5 at
                        // scale 2 became 3 and is printed as 6.
                        line.place = {x * scale, y * scale, width * scale, height * scale};
                    }
                    out += format_tree_line(line, depth);
                    // Lists the controls under their window; a control owns no entries, so the
                    // descent ends there.
                    tree_of(w, depth + 1, out);
                }
            }

            // A GTK caption back in the "&" form of the callers.
            static std::string caption(const char* text)
            {
                // Undoes mnemonic, so that tree shows the captions as the program wrote them:
                // "Save & a__b _Now" is "Save && a_b &Now" again. A null caption gives an empty
                // string.
                std::string out;
                for (const char* p = text ? text : ""; *p; ++p) {
                    if (p[0] == '_' && p[1] == '_')
                        out += '_', ++p;
                    else if (p[0] == '_')
                        out += '&';
                    else if (p[0] == '&')
                        out += "&&";
                    else
                        out += *p;
                }
                return out;
            }

            // Handles everything pending and returns without waiting for more. Handlers, timers
            // and posted functions run from here, so a method that calls it can be entered again
            // before it returns.
            static void settle()
            {
                while (gtk_events_pending())
                    gtk_main_iteration_do(FALSE);
            }

            static gboolean on_timer(gpointer data)
            {
                // The data is the address in timer_ids_ given by set_timer. It holds only the
                // number, so the backend itself comes from instance().
                const int id = *static_cast<int*>(data);
                if (auto* self = instance())
                    self->emit({"timer", no_widget, id, ""});
                return G_SOURCE_CONTINUE;
            }

            // Ties the GTK signals of a widget to emit. GTK calls plain C functions, so the
            // lambdas capture nothing (the "+" makes them function pointers) and get the backend
            // as their last argument. Labels, pictures, progress bars and text areas send no
            // events.
            void connect(widget_kind kind, GtkWidget* widget)
            {
                if (kind == widget_kind::button)
                    g_signal_connect(widget, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer self) {
                                         static_cast<gtk_backend*>(self)->emit(
                                             {"click", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "mvt-id")), 0, ""});
                                     }),
                                     this);
                else if (kind == widget_kind::check_box)
                    g_signal_connect(widget, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer self) {
                                         // The event carries the state after the click, 1 for
                                         // checked.
                                         static_cast<gtk_backend*>(self)->emit(
                                             {"toggle", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "mvt-id")),
                                              gtk_toggle_button_get_active(b) ? 1 : 0, ""});
                                     }),
                                     this);
                else if (kind == widget_kind::text_field) {
                    // Raised for each change of the text, with the whole new text in the event.
                    g_signal_connect(widget, "changed", G_CALLBACK(+[](GtkEditable* f, gpointer self) {
                                         static_cast<gtk_backend*>(self)->emit(
                                             {"edit", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(f), "mvt-id")), 0,
                                              gtk_entry_get_text(GTK_ENTRY(f))});
                                     }),
                                     this);
                    // A field of digits refuses a typed or pasted text
                    // holding anything else, whole.
                    g_signal_connect(widget, "insert-text",
                                     G_CALLBACK(+[](GtkEditable* f, const gchar* text, gint length, gint*, gpointer self) {
                                         // The program's own set_text is not filtered, nor is a
                                         // field without the digits flag.
                                         if (static_cast<gtk_backend*>(self)->quiet_ ||
                                             !g_object_get_data(G_OBJECT(f), "mvt-digits"))
                                             return;
                                         // GTK gives -1 as the length of a text that ends with a
                                         // zero byte.
                                         const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
                                         for (std::size_t i = 0; i < n; ++i)
                                             if (text[i] < '0' || text[i] > '9') {
                                                 gtk_widget_error_bell(GTK_WIDGET(f));
                                                 // This handler runs before GTK's own insertion;
                                                 // stopping the signal keeps the text out. "12a" is
                                                 // refused as a whole, not cut to "12".
                                                 g_signal_stop_emission_by_name(f, "insert-text");
                                                 return;
                                             }
                                     }),
                                     this);
                }
                else if (kind == widget_kind::drop_down)
                    g_signal_connect(widget, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer self) {
                                         // The value is the index of the newly selected row, -1
                                         // when none is.
                                         static_cast<gtk_backend*>(self)->emit(
                                             {"select", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), "mvt-id")),
                                              gtk_combo_box_get_active(c), ""});
                                     }),
                                     this);
                else if (kind == widget_kind::window) {
                    g_signal_connect(widget, "delete-event",
                                     G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer self) -> gboolean {
                                         static_cast<gtk_backend*>(self)->emit(
                                             {"close", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "mvt-id")), 0, ""});
                                         // TRUE keeps GTK from destroying the window. Closing is
                                         // only a request: the program answers the "close" event
                                         // with destroy or show when it wants the window gone.
                                         return TRUE;
                                     }),
                                     this);
                    // The window reached a monitor of another scale.
                    g_signal_connect(widget, "notify::scale-factor",
                                     G_CALLBACK(+[](GtkWidget* w, GParamSpec*, gpointer self) {
                                         static_cast<gtk_backend*>(self)->on_scale_changed(w);
                                     }),
                                     this);
                    g_signal_connect(widget, "key-press-event",
                                     G_CALLBACK(+[](GtkWidget* w, GdkEventKey* key, gpointer self) -> gboolean {
                                         // A TRUE from on_key ends the key press there, before the
                                         // control with the focus sees it.
                                         return static_cast<gtk_backend*>(self)->on_key(w, key->keyval);
                                     }),
                                     this);
                }
            }

            // The density follows the scale factor; the suggested client
            // rectangle is the window's place scaled from the old density.
            void on_scale_changed(GtkWidget* window)
            {
                const widget_id id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "mvt-id"));
                const auto found = widgets_.find(id);
                if (found == widgets_.end())
                    return;
                const int scale = gtk_widget_get_scale_factor(window);
                const int dpi = 96 * (scale < 1 ? 1 : scale);
                const int old = found->second.dpi;
                // The notice can come without a new density; nothing is to be done then.
                if (dpi == old)
                    return;
                // Stored before anything else, so that a further notice for the same density,
                // raised while the places are taken again, ends at the test above.
                found->second.dpi = dpi;
                // Every place is taken again at the new scale, so that the
                // window keeps its pixels until the program lays it out anew.
                for (const auto& [control, e] : widgets_)
                    if (e.widget == window || gtk_widget_is_ancestor(e.widget, window))
                        move(control, e.place);
                // Rounds to the nearest pixel, in long long so that the product cannot overflow an
                // int. A width of 300 going from 96 to 192 gives (300 * 192 + 48) / 96 = 600.
                const auto scaled = [&](int n) {
                    return static_cast<int>((static_cast<long long>(n) * dpi + old / 2) / old);
                };
                const rect& was = found->second.place;
                event e{"dpi_changed", id, dpi, ""};
                // A suggestion only: the position stays, the size grows or shrinks with the
                // density, and nothing is applied here. The program calls move with it, or with
                // another place, from its handler.
                e.place = {was.x, was.y, scaled(was.width), scaled(was.height)};
                // Sent last, as the handler may lay out or destroy the window, and "found" is not
                // used after it.
                emit(e);
            }

            // Escape cancels the window; Enter presses the button that has
            // the focus, else the window's default button.
            gboolean on_key(GtkWidget* window, guint key)
            {
                const widget_id id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "mvt-id"));
                if (key == GDK_KEY_Escape) {
                    emit({"cancel", id, 0, ""});
                    return TRUE;
                }
                // The main Enter key, the one of the number pad and the one some keyboard layouts
                // send count alike; other keys go on to GTK.
                if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter)
                    return FALSE;
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
                // A check box is a toggle button and thereby a GtkButton too. It is left out, so
                // Enter on it presses the default button and does not toggle it.
                if (focus && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) {
                    emit({"click", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(focus), "mvt-id")), 0, ""});
                    return TRUE;
                }
                const auto found = widgets_.find(id);
                // Without a default button the key is left to GTK and the control with the focus.
                if (found == widgets_.end() || found->second.default_button == no_widget)
                    return FALSE;
                // A disabled or hidden default button is not pressed.
                const auto button = widgets_.find(found->second.default_button);
                // gtk_widget_is_sensitive also looks at the parents, so a button in a disabled
                // window is not pressed either.
                if (button != widgets_.end() && gtk_widget_is_sensitive(button->second.widget) &&
                    gtk_widget_get_visible(button->second.widget))
                    emit({"click", found->second.default_button, 0, ""});
                // The key is used up even when the default button could not be pressed.
                return TRUE;
            }

        public:
            // The backend made last, set by make_gtk_backend; on_timer needs it because its data
            // holds only the timer's number.
            static gtk_backend*& instance()
            {
                static gtk_backend* current = nullptr;
                return current;
            }

        private:
            // All windows and controls by id. References to entries stay valid while others are
            // added, as a std::map does not move them.
            std::map<widget_id, entry> widgets_;
            widget_id next_ = 1;
            event_handler handler_;
            GtkStatusIcon* status_icon_ = nullptr;
            GtkWidget* balloon_ = nullptr;
            // The caller's timer id to GLib's source id, which is needed to stop it; an id is in
            // here only while its timer runs.
            std::map<int, guint> timers_;
            std::map<int, int> timer_ids_;
            // While true, emit drops events and the digit filter lets text pass; set only through
            // quiet.
            bool quiet_ = false;
        };
    }

    // Gives null when no display can be opened, on which the caller falls back to another backend.
    // The result of the first attempt is kept, so later calls do not try again.
    std::unique_ptr<backend> make_gtk_backend()
    {
        static std::once_flag once;
        static bool opened = false;
        // gtk_init_check reports a missing display, where gtk_init would end the program.
        std::call_once(once, [] { opened = gtk_init_check(nullptr, nullptr); });
        if (!opened)
            return nullptr;
        static std::once_flag styled;
        // Done after the display is known to be open, since the rules are added to its default
        // screen, and once only, since they then hold for all widgets on it.
        std::call_once(styled, [] {
            // Controls take the place the program gives them: the theme's
            // minimum heights and widths would make them grow past it.
            GtkCssProvider* provider = gtk_css_provider_new();
            gtk_css_provider_load_from_data(provider,
                                            ".mvt-control, .mvt-control button { min-height: 0; min-width: 0; "
                                            "padding-top: 2px; padding-bottom: 2px; }",
                                            -1, nullptr);
            // Added for the screen and not for one widget, so controls created later get the rules
            // through their "mvt-control" class.
            gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_unref(provider);
        });
        auto made = std::make_unique<gtk_backend>();
        // Set before the backend is handed out, so that the first timer already finds it.
        gtk_backend::instance() = made.get();
        return made;
    }
}
