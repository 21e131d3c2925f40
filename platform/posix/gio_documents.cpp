// Documents and URIs through GIO: their URI, type and default application,
// and their opening, for tiltrun-open and tiltrun-check.
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_deadline.h"
#include "platform/posix/session_bus.h"

#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>

namespace tiltrun::platform::posix {

namespace {

void ignoreMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
GLogWriterOutput ignoreStructuredMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}
void ignoreText(const gchar*) {}

template <typename T> auto owned(T* object) {
    return std::unique_ptr<T, decltype(&g_object_unref)>(object, g_object_unref);
}

std::string taken(char* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// The application GIO would open the URI with, as
// g_app_info_launch_default_for_uri chooses it.
GAppInfo* defaultApplication(const std::string& uri) {
    const std::string scheme = taken(g_uri_parse_scheme(uri.c_str()));
    if (!scheme.empty() && scheme != "file") {
        return g_app_info_get_default_for_uri_scheme(scheme.c_str());
    }
    const auto file = owned(g_file_new_for_uri(uri.c_str()));
    return g_file_query_default_handler(file.get(), nullptr, nullptr);
}

} // namespace

// Nothing is printed, whatever GLib would say; GLib takes a writer only once.
UserBusAddress prepareGio() {
    constexpr char variable[] = "DBUS_SESSION_BUS_ADDRESS";
    UserBusAddress bus;
    if (const char* before = std::getenv(variable)) {
        bus.text = before;
    }
    forgetSilentSessionBus(sessionBusHandshakeLimit);
    const char* after = std::getenv(variable);
    bus.setAside = (after != nullptr) != bus.text.has_value() || (after && *bus.text != after);
    g_log_set_default_handler(ignoreMessage, nullptr);
    g_log_set_writer_func(ignoreStructuredMessage, nullptr, nullptr);
    g_set_print_handler(ignoreText);
    g_set_printerr_handler(ignoreText);
    return bus;
}

std::optional<std::string> documentUri(const std::string& file) {
    struct stat status;
    if (::stat(file.c_str(), &status) == 0) {
        const auto document = owned(g_file_new_for_path(file.c_str()));
        return taken(g_file_get_uri(document.get()));
    }
    // A scheme of one letter is a Windows drive, as in C:\Program Files.
    if (taken(g_uri_parse_scheme(file.c_str())).size() > 1) {
        return file;
    }
    return std::nullopt;
}

void openDocument(const std::string& uri, const UserBusAddress& bus) {
    const auto context = owned(g_app_launch_context_new());
    if (bus.setAside && bus.text) {
        g_app_launch_context_setenv(context.get(), "DBUS_SESSION_BUS_ADDRESS", bus.text->c_str());
    } else if (bus.setAside) {
        g_app_launch_context_unsetenv(context.get(), "DBUS_SESSION_BUS_ADDRESS");
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error)) {
        g_error_free(error);
    }
}

std::string defaultApplicationName(const std::string& uri) {
    GAppInfo* found = defaultApplication(uri);
    if (!found) {
        return "";
    }
    const auto application = owned(found);
    return g_app_info_get_display_name(application.get());
}

// A URI with a scheme of its own opens as that scheme's handler does.
std::string documentType(const std::string& uri) {
    const std::string scheme = taken(g_uri_parse_scheme(uri.c_str()));
    if (!scheme.empty() && scheme != "file") {
        return "x-scheme-handler/" + scheme;
    }
    const auto file = owned(g_file_new_for_uri(uri.c_str()));
    GFileInfo* found = g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                         G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!found) {
        return "";
    }
    const auto info = owned(found);
    const char* type = g_file_info_get_content_type(info.get());
    return type ? taken(g_content_type_get_mime_type(type)) : "";
}

} // namespace tiltrun::platform::posix
