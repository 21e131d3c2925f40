/*
 * Turns what was asked to be opened into a URI, and has GIO open that URI or name its default
 * application. documentUri comes first, as the other two functions take a URI. What GLib allocates
 * is held by owners that free it on return, except the error.
 */
#include "platform/posix/posix_documents.h"

#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>

namespace tiltrun::platform::posix {

namespace {

// The owners of what GLib hands out.
struct GFree {
    void operator()(void* pointer) const { g_free(pointer); }
};
struct GUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using GString = std::unique_ptr<char, GFree>;
template <typename T> using GObjectPtr = std::unique_ptr<T, GUnref>;

// The application GIO would open the URI with, as `g_app_info_launch_default_for_uri`
// chooses it.
GObjectPtr<GAppInfo> defaultApplication(const std::string& uri) {
    const GString scheme(g_uri_parse_scheme(uri.c_str()));
    if (scheme && std::string(scheme.get()) != "file") {
        return GObjectPtr<GAppInfo>(g_app_info_get_default_for_uri_scheme(scheme.get()));
    }
    // Also reached without a scheme; here the handler is chosen by the file itself.
    const GObjectPtr<GFile> file(g_file_new_for_uri(uri.c_str()));
    return GObjectPtr<GAppInfo>(g_file_query_default_handler(file.get(), nullptr, nullptr));
}

} // namespace

std::optional<std::string> documentUri(const std::string& file) {
    struct stat status;
    // An existing file wins over a scheme: a file named "a:b" gets a file URI, though "a:" parses
    // as a scheme.
    if (::stat(file.c_str(), &status) == 0) {
        const GObjectPtr<GFile> document(g_file_new_for_path(file.c_str()));
        return std::string(GString(g_file_get_uri(document.get())).get());
    }
    if (const GString scheme{g_uri_parse_scheme(file.c_str())}) {
        return file;
    }
    return std::nullopt;
}

void openDocument(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        // GLib sets the error only on failure; the caller is not told.
        g_error_free(error);
    }
}

std::string defaultApplicationName(const std::string& uri) {
    const GObjectPtr<GAppInfo> application = defaultApplication(uri);
    // The name belongs to the application, so it is copied before that is released.
    return application ? g_app_info_get_display_name(application.get()) : "";
}

} // namespace tiltrun::platform::posix
