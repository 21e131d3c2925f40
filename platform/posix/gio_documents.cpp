#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_bounded.h"
#include "platform/posix/posix_library.h"

#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>

namespace tiltrun::platform::posix {

namespace {

// The GIO functions opening documents needs. GIO and the libraries it pulls
// in are loaded only when a document or URI is to be opened: loading them
// would otherwise double the start-up time of every run.
struct Gio {
    decltype(&g_free) free;
    decltype(&g_object_unref) objectUnref;
    decltype(&g_error_free) errorFree;
    decltype(&g_uri_parse_scheme) uriParseScheme;
    decltype(&g_file_new_for_path) fileNewForPath;
    decltype(&g_file_new_for_uri) fileNewForUri;
    decltype(&g_file_get_uri) fileGetUri;
    decltype(&g_file_query_default_handler) fileQueryDefaultHandler;
    decltype(&g_app_info_get_default_for_uri_scheme) appInfoGetDefaultForUriScheme;
    decltype(&g_app_info_get_display_name) appInfoGetDisplayName;
    decltype(&g_app_info_launch_default_for_uri) appInfoLaunchDefaultForUri;
    decltype(&g_log_set_default_handler) logSetDefaultHandler;
    decltype(&g_log_set_writer_func) logSetWriterFunc;
    decltype(&g_file_query_info) fileQueryInfo;
    decltype(&g_file_info_get_content_type) fileInfoGetContentType;
    decltype(&g_content_type_get_mime_type) contentTypeGetMimeType;
};

// The launcher prints nothing, whatever GLib would say.
void ignoreMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
GLogWriterOutput ignoreStructuredMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// Loading again after the first time only finds the library loaded.
std::optional<Gio> loadGio() {
    const bool firstLoad = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_NOLOAD) == nullptr;
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return std::nullopt;
    }
    Gio gio;
    const bool complete =
        resolve(library, gio.free, "g_free") &&
        resolve(library, gio.objectUnref, "g_object_unref") &&
        resolve(library, gio.errorFree, "g_error_free") &&
        resolve(library, gio.uriParseScheme, "g_uri_parse_scheme") &&
        resolve(library, gio.fileNewForPath, "g_file_new_for_path") &&
        resolve(library, gio.fileNewForUri, "g_file_new_for_uri") &&
        resolve(library, gio.fileGetUri, "g_file_get_uri") &&
        resolve(library, gio.fileQueryDefaultHandler, "g_file_query_default_handler") &&
        resolve(library, gio.appInfoGetDefaultForUriScheme,
                "g_app_info_get_default_for_uri_scheme") &&
        resolve(library, gio.appInfoGetDisplayName, "g_app_info_get_display_name") &&
        resolve(library, gio.appInfoLaunchDefaultForUri, "g_app_info_launch_default_for_uri") &&
        resolve(library, gio.logSetDefaultHandler, "g_log_set_default_handler") &&
        resolve(library, gio.logSetWriterFunc, "g_log_set_writer_func") &&
        resolve(library, gio.fileQueryInfo, "g_file_query_info") &&
        resolve(library, gio.fileInfoGetContentType, "g_file_info_get_content_type") &&
        resolve(library, gio.contentTypeGetMimeType, "g_content_type_get_mime_type");
    if (!complete) {
        return std::nullopt;
    }
    // GLib takes a writer only once: the first load sets both handlers.
    if (firstLoad) {
        gio.logSetDefaultHandler(ignoreMessage, nullptr);
        gio.logSetWriterFunc(ignoreStructuredMessage, nullptr, nullptr);
    }
    return gio;
}

// Owners of what GLib hands out.
template <typename T> auto owned(const Gio& gio, T* object) {
    const auto unref = [free = gio.objectUnref](T* pointer) { free(pointer); };
    return std::unique_ptr<T, decltype(unref)>(object, unref);
}

std::string taken(const Gio& gio, char* text) {
    std::string copy = text ? text : "";
    gio.free(text);
    return copy;
}

// The application GIO would open the URI with, as
// g_app_info_launch_default_for_uri chooses it.
GAppInfo* defaultApplication(const Gio& gio, const std::string& uri) {
    const std::string scheme = taken(gio, gio.uriParseScheme(uri.c_str()));
    if (!scheme.empty() && scheme != "file") {
        return gio.appInfoGetDefaultForUriScheme(scheme.c_str());
    }
    const auto file = owned(gio, gio.fileNewForUri(uri.c_str()));
    return gio.fileQueryDefaultHandler(file.get(), nullptr, nullptr);
}

} // namespace

std::optional<std::string> documentUri(const std::string& file) {
    const std::optional<Gio> gio = loadGio();
    if (!gio) {
        return std::nullopt;
    }
    struct stat status;
    if (::stat(file.c_str(), &status) == 0) {
        const auto document = owned(*gio, gio->fileNewForPath(file.c_str()));
        return taken(*gio, gio->fileGetUri(document.get()));
    }
    // A scheme of one letter is a Windows drive, as in C:\Program Files.
    if (taken(*gio, gio->uriParseScheme(file.c_str())).size() > 1) {
        return file;
    }
    return std::nullopt;
}

// GIO may wait on a session bus that never answers: the launch gets five
// seconds, then the launcher ends regardless.
void openDocument(const std::string& uri) {
    const std::optional<Gio> gio = loadGio();
    if (!gio) {
        return;
    }
    within<bool>(std::chrono::seconds(5), [gio = *gio, uri] {
        GError* error = nullptr;
        if (!gio.appInfoLaunchDefaultForUri(uri.c_str(), nullptr, &error)) {
            gio.errorFree(error);
        }
        return true;
    });
}

std::string defaultApplicationName(const std::string& uri) {
    const std::optional<Gio> gio = loadGio();
    if (!gio) {
        return "";
    }
    GAppInfo* found = defaultApplication(*gio, uri);
    if (!found) {
        return "";
    }
    const auto application = owned(*gio, found);
    return gio->appInfoGetDisplayName(application.get());
}

// A URI with a scheme of its own opens as that scheme's handler does.
std::string documentType(const std::string& uri) {
    const std::optional<Gio> gio = loadGio();
    if (!gio) {
        return "";
    }
    const std::string scheme = taken(*gio, gio->uriParseScheme(uri.c_str()));
    if (!scheme.empty() && scheme != "file") {
        return "x-scheme-handler/" + scheme;
    }
    const auto file = owned(*gio, gio->fileNewForUri(uri.c_str()));
    GFileInfo* found = gio->fileQueryInfo(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!found) {
        return "";
    }
    const auto info = owned(*gio, found);
    const char* type = gio->fileInfoGetContentType(info.get());
    return type ? taken(*gio, gio->contentTypeGetMimeType(type)) : "";
}

} // namespace tiltrun::platform::posix
