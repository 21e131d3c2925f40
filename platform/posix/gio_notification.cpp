// tiltrun-check --notify: one desktop notification on the session bus,
// through GDBus, with an action that opens the settings file in the default
// text editor. Each call is asynchronous and bounded by one deadline; a
// call still pending then is dropped, never waited for: the program ends
// soon after, and no one runs its callback.
#include "platform/dry_run.h"
#include "platform/posix/posix_deadline.h"

#include <algorithm>
#include <gio/gio.h>
#include <memory>
#include <set>

namespace tiltrun::platform {

namespace {

using posix::Deadline;

constexpr char serverName[] = "org.freedesktop.Notifications";
constexpr char serverPath[] = "/org/freedesktop/Notifications";
constexpr char serverInterface[] = "org.freedesktop.Notifications";
// Taken by a click on the notification itself, or on its button.
constexpr char defaultAction[] = "default";
constexpr char editAction[] = "edit";

template <typename T> auto owned(T* object) {
    return std::unique_ptr<T, decltype(&g_object_unref)>(object, g_object_unref);
}

// One asynchronous call's result, once it has come.
struct Pending {
    GAsyncResult* result = nullptr;
};

void keepResult(GObject*, GAsyncResult* result, gpointer pending) {
    static_cast<Pending*>(pending)->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean wakeUp(gpointer) {
    return G_SOURCE_REMOVE;
}

// Runs the main context until `done` holds or the deadline passes; true
// when it holds.
template <typename Done> bool runUntil(const Deadline& deadline, Done done) {
    while (!done()) {
        if (deadline.passed()) {
            return false;
        }
        GSource* timer = g_timeout_source_new(static_cast<guint>(deadline.millisecondsLeft()));
        g_source_set_callback(timer, wakeUp, nullptr, nullptr);
        g_source_attach(timer, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    return true;
}

// The reply of a method of the notification server, or nothing.
GVariant* callServer(GDBusConnection* bus, const char* method, GVariant* parameters,
                     const char* replyType, const Deadline& deadline) {
    auto pending = std::make_unique<Pending>();
    g_dbus_connection_call(bus, serverName, serverPath, serverInterface, method, parameters,
                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                           std::max(deadline.millisecondsLeft(), 1), nullptr, keepResult,
                           pending.get());
    if (!runUntil(deadline, [&pending] { return pending->result != nullptr; })) {
        pending.release(); // the callback may still come, while the program ends
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_finish(bus, pending->result, nullptr);
    g_object_unref(pending->result);
    return reply;
}

// What the server said of its notifications, by their ids: kept for any
// id, as a signal may come before the reply that tells ours, but only for
// so many, as anyone on the bus may send such signals.
struct Answers {
    static constexpr std::size_t idsKept = 64;
    std::set<guint32> actionTaken;
    std::set<guint32> closed;

    static void keep(std::set<guint32>& ids, guint32 id) {
        if (ids.size() < idsKept) {
            ids.insert(id);
        }
    }
};

void onServerSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                    GVariant* parameters, gpointer data) {
    Answers& answers = *static_cast<Answers*>(data);
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (g_strcmp0(action, defaultAction) == 0 || g_strcmp0(action, editAction) == 0) {
            Answers::keep(answers.actionTaken, id);
        }
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        Answers::keep(answers.closed, id);
    }
}

// The settings file in the application set for plain text, else in the
// one set for the file's own type.
void openInTextEditor(const std::string& path) {
    const auto file = owned(g_file_new_for_path(path.c_str()));
    GAppInfo* found = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!found) {
        gchar* uri = g_file_get_uri(file.get());
        g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
        g_free(uri);
        return;
    }
    const auto editor = owned(found);
    GList files = {file.get(), nullptr, nullptr};
    g_app_info_launch(editor.get(), &files, nullptr, nullptr);
    // An editor started through the bus is asked by a message that GIO
    // sends and does not wait for: it leaves before the program ends.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        auto flushing = std::make_unique<Pending>();
        g_dbus_connection_flush(shared, nullptr, keepResult, flushing.get());
        if (runUntil(Deadline(posix::sessionBusHandshakeLimit),
                     [&flushing] { return flushing->result != nullptr; })) {
            g_object_unref(flushing->result);
        } else {
            flushing.release(); // the callback may still come, while the program ends
        }
        g_object_unref(shared);
    }
}

bool hasCapability(GVariant* capabilities, const char* wanted) {
    GVariantIter* names = nullptr;
    g_variant_get(capabilities, "(as)", &names);
    bool found = false;
    const gchar* name = nullptr;
    while (g_variant_iter_loop(names, "&s", &name)) {
        found = found || g_strcmp0(name, wanted) == 0;
    }
    g_variant_iter_free(names);
    return found;
}

} // namespace

bool notify(const Notification& notification) {
    const Deadline deadline(posix::notificationCallLimit);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        g_error_free(error);
        return false;
    }
    auto connecting = std::make_unique<Pending>();
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, keepResult, connecting.get());
    g_free(address);
    if (!runUntil(deadline, [&connecting] { return connecting->result != nullptr; })) {
        connecting.release(); // the callback may still come, while the program ends
        return false;
    }
    GDBusConnection* connected =
        g_dbus_connection_new_for_address_finish(connecting->result, nullptr);
    g_object_unref(connecting->result);
    if (!connected) {
        return false;
    }
    const auto bus = owned(connected);
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);

    GVariant* capabilities = callServer(bus.get(), "GetCapabilities", nullptr, "(as)", deadline);
    if (!capabilities) {
        return false;
    }
    const bool actions =
        !notification.editablePath.empty() && hasCapability(capabilities, "actions");
    const bool markup = hasCapability(capabilities, "body-markup");
    g_variant_unref(capabilities);

    // Signals are heard from before the notification goes out, so that a
    // click that comes at once is not missed.
    Answers answers;
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus.get(), nullptr, serverInterface, nullptr, serverPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onServerSignal, &answers, nullptr);

    GVariantBuilder actionList;
    g_variant_builder_init(&actionList, G_VARIANT_TYPE("as"));
    if (actions) {
        for (const char* key : {defaultAction, editAction}) {
            g_variant_builder_add(&actionList, "s", key);
            g_variant_builder_add(&actionList, "s", "Open the settings file");
        }
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string("org.tiltrun.tiltrun"));
    gchar* body = markup ? g_markup_escape_text(notification.body.c_str(), -1)
                         : g_strdup(notification.body.c_str());
    const auto showFor = actions ? static_cast<gint32>(posix::notificationActionLimit.count()) : -1;
    GVariant* reply =
        callServer(bus.get(), "Notify",
                   g_variant_new("(susssasa{sv}i)", "Tiltrun", 0u, "org.tiltrun.tiltrun",
                                 notification.summary.c_str(), body, &actionList, &hints, showFor),
                   "(u)", deadline);
    g_free(body);
    if (!reply) {
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        return false;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);

    if (actions) {
        runUntil(Deadline(posix::notificationActionLimit), [&answers, id] {
            return answers.actionTaken.count(id) || answers.closed.count(id);
        });
        if (answers.actionTaken.count(id)) {
            openInTextEditor(notification.editablePath);
        }
    }
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    return true;
}

} // namespace tiltrun::platform
