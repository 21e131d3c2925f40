// Documents, URIs and desktop entries through GIO, each use an attempt of
// its own: for tiltrun-open, which opens them, and tiltrun-check, which
// tells how they would open.
#include "platform/posix/gio_documents.h"
#include "platform/posix/forked_attempt.h"
#include "platform/posix/posix_deadline.h"
#include "platform/posix/regular_file.h"
#include "platform/posix/session_bus.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

namespace {

constexpr char busVariable[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr char entryGroup[] = "Desktop Entry";
// Larger than any desktop entry a system holds; a larger file is none.
constexpr std::size_t desktopEntryLimit = 1 << 20;

void ignoreMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
GLogWriterOutput ignoreStructuredMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}
void ignoreText(const gchar*) {}

template <typename T> auto owned(T* object) {
    return std::unique_ptr<T, decltype(&g_object_unref)>(object, g_object_unref);
}
using OwnedApplication = std::unique_ptr<GAppInfo, decltype(&g_object_unref)>;

std::string taken(char* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The URI of an existing file or directory (a relative path taken from the
// working directory), or the text itself when it is a URI with a scheme.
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

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>;

// The file at the path as a desktop entry: a regular file, not too large,
// no script, whose first group is [Desktop Entry]. Read through one descriptor, so
// that what is read is what was looked at; never a FIFO or a device.
std::optional<KeyFile> desktopEntryAt(const std::string& path) {
    const std::string bytes = regularFileBytes(path, desktopEntryLimit + 1);
    KeyFile keys(g_key_file_new(), g_key_file_unref);
    if (bytes.empty() || bytes.compare(0, 2, "#!") == 0 || bytes.size() > desktopEntryLimit ||
        !g_key_file_load_from_data(keys.get(), bytes.data(), bytes.size(), G_KEY_FILE_NONE,
                                   nullptr)) {
        return std::nullopt;
    }
    const auto start =
        std::unique_ptr<char, decltype(&g_free)>(g_key_file_get_start_group(keys.get()), g_free);
    if (!start || std::string(start.get()) != entryGroup) {
        return std::nullopt;
    }
    return keys;
}

// The desktop entry a name means: the file it names, when it parses as
// one; else, for a desktop ID, the first file of that name in the
// applications directories of the XDG data directories, the user's first.
std::optional<std::string> desktopEntryPath(const std::string& name) {
    if (!endsWith(name, ".desktop")) {
        return std::nullopt;
    }
    struct stat status;
    if (::stat(name.c_str(), &status) == 0) {
        return desktopEntryAt(name) ? std::optional<std::string>(name) : std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> directories{g_get_user_data_dir()};
    for (const char* const* directory = g_get_system_data_dirs(); *directory; ++directory) {
        directories.push_back(*directory);
    }
    for (const std::string& directory : directories) {
        const std::string path = directory + "/applications/" + name;
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            return path;
        }
    }
    return std::nullopt;
}

// A file or URI given to an application, as gio launch takes it.
std::string parameterUri(const std::string& parameter) {
    const auto file = owned(g_file_new_for_commandline_arg(parameter.c_str()));
    return taken(g_file_get_uri(file.get()));
}

// One URI as GIO puts it in for a field code, shell-quoted: %f and %F take
// a local file's path and nothing for other URIs, %d and %D its directory,
// %n and %N its name; %u and %U a local file's path as well, unless the URI
// has an anchor or the entry says X-GIO-NoFuse, and else the URI.
std::string expandedUri(char code, const std::string& uri, bool noFuse) {
    const auto file = owned(g_file_new_for_uri(uri.c_str()));
    const std::string path = taken(g_file_get_path(file.get()));
    const char lower = static_cast<char>(g_ascii_tolower(code));
    std::string text;
    if (lower == 'u') {
        text = !noFuse && uri.find('#') == std::string::npos && !path.empty() ? path : uri;
    } else if (lower == 'f') {
        text = path;
    } else if (lower == 'd' && !path.empty()) {
        text = taken(g_path_get_dirname(path.c_str()));
    } else if (lower == 'n' && !path.empty()) {
        text = taken(g_path_get_basename(path.c_str()));
    }
    return text.empty() ? "" : taken(g_shell_quote(text.c_str()));
}

// The terminals GIO runs a Terminal=true entry in, the first found, and
// the option that ends the terminal's own.
constexpr std::pair<const char*, const char*> terminals[] = {
    {"gnome-terminal", "--"}, {"mate-terminal", "-x"}, {"xfce4-terminal", "-x"}, {"tilix", "-e"},
    {"konsole", "-e"},        {"nxterm", "-e"},        {"color-xterm", "-e"},    {"rxvt", "-e"},
    {"dtterm", "-e"},         {"xterm", "-e"}};

std::string terminalNames() {
    std::string names;
    for (const auto& terminal : terminals) {
        names += (names.empty() ? "" : ", ") + std::string(terminal.first);
    }
    return names;
}

// The program an Exec line runs, where GIO finds it in no PATH directory
// (which is why GIO took the entry for none); empty otherwise.
std::string missingExecProgram(GKeyFile* keys) {
    const std::string exec = taken(g_key_file_get_string(keys, entryGroup, "Exec", nullptr));
    gchar** words = nullptr;
    if (exec.empty() || !g_shell_parse_argv(exec.c_str(), nullptr, &words, nullptr)) {
        return "";
    }
    const std::string program = words[0];
    g_strfreev(words);
    return taken(g_find_program_in_path(program.c_str())).empty() ? program : "";
}

// The first command line GIO runs for the Exec line, its field codes filled
// in as GIO fills them: within a word too, one URI for each of %f, %u, %d
// and %n, all that are left for %F, %U, %D and %N, and where the line has
// none of them, the files appended as for %f. (GIO starts the application
// again for the URIs a line leaves.) An entry with Terminal=true runs in
// the first of GIO's terminals found; none found, it runs nowhere: empty.
std::vector<std::string> commandLineOf(GDesktopAppInfo* entry, const std::string& path,
                                       const std::vector<std::string>& uris) {
    const char* exec = g_app_info_get_commandline(G_APP_INFO(entry));
    if (!exec) {
        return {};
    }
    const bool noFuse = g_desktop_app_info_get_boolean(entry, "X-GIO-NoFuse");
    std::size_t next = 0;
    auto expand = [&](char code, std::string& line) {
        switch (code) {
        case 'f':
        case 'u':
        case 'd':
        case 'n':
            if (next < uris.size()) {
                line += expandedUri(code, uris[next++], noFuse);
            }
            break;
        case 'F':
        case 'U':
        case 'D':
        case 'N':
            for (; next < uris.size(); ++next) {
                const std::string one = expandedUri(code, uris[next], noFuse);
                line += one;
                if (next + 1 < uris.size() && !one.empty()) {
                    line += ' ';
                }
            }
            break;
        case 'i':
            if (const std::string icon = taken(g_desktop_app_info_get_string(entry, "Icon"));
                !icon.empty()) {
                line += "--icon " + taken(g_shell_quote(icon.c_str()));
            }
            break;
        case 'c':
            line += taken(g_shell_quote(g_app_info_get_name(G_APP_INFO(entry))));
            break;
        case 'k':
            line += taken(g_shell_quote(path.c_str()));
            break;
        case '%':
            line += '%';
            break;
        default:
            break;
        }
    };
    std::string line;
    for (const char* p = exec; *p; ++p) {
        if (p[0] == '%' && p[1] != '\0') {
            expand(*++p, line);
        } else {
            line += *p;
        }
    }
    if (next == 0 && !uris.empty()) {
        line += ' ';
        expand('f', line);
    }
    gchar** words = nullptr;
    if (!g_shell_parse_argv(line.c_str(), nullptr, &words, nullptr)) {
        return {};
    }
    std::vector<std::string> command;
    if (g_desktop_app_info_get_boolean(entry, "Terminal")) {
        for (const auto& [terminal, option] : terminals) {
            if (const std::string found = taken(g_find_program_in_path(terminal)); !found.empty()) {
                command = {found, option};
                break;
            }
        }
        if (command.empty()) {
            g_strfreev(words);
            return {};
        }
    }
    for (gchar** word = words; *word; ++word) {
        command.push_back(*word);
    }
    g_strfreev(words);
    return command;
}

// The name D-Bus starts the application by: GIO's, its file's name without
// .desktop, where the entry says DBusActivatable=true. A name that is no
// bus name is none, and GIO runs the Exec line instead.
std::string busNameOf(GAppInfo* application) {
    if (!application || !G_IS_DESKTOP_APP_INFO(application) ||
        !g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(application), "DBusActivatable")) {
        return "";
    }
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(application));
    std::string name = file ? taken(g_path_get_basename(file)) : "";
    if (!endsWith(name, ".desktop")) {
        return "";
    }
    name.erase(name.size() - 8);
    return g_dbus_is_name(name.c_str()) && name.front() != ':' ? name : "";
}

bool startedByBus(GAppInfo* application) {
    return !busNameOf(application).empty();
}

// What the arguments open, and the application that opens it.
struct Resolved {
    GioOpening opening;
    OwnedApplication application{nullptr, g_object_unref};
    std::vector<std::string> uris;
};

Resolved resolve(const std::vector<std::string>& arguments, bool describe) {
    Resolved resolved;
    GioOpening& opening = resolved.opening;
    const std::string& name = arguments.front();
    if (const std::optional<std::string> path = desktopEntryPath(name)) {
        opening.target = *path;
        const std::optional<KeyFile> keys = desktopEntryAt(*path);
        if (keys && g_key_file_get_boolean(keys->get(), entryGroup, "Hidden", nullptr)) {
            opening.kind = GioOpening::Kind::hiddenEntry;
            return resolved;
        }
        GDesktopAppInfo* entry =
            keys ? g_desktop_app_info_new_from_filename(path->c_str()) : nullptr;
        if (!entry) {
            opening.kind = GioOpening::Kind::unstartableEntry;
            if (keys) {
                opening.tryExec =
                    taken(g_key_file_get_string(keys->get(), entryGroup, "TryExec", nullptr));
                opening.faultSubject = missingExecProgram(keys->get());
                if (!opening.faultSubject.empty()) {
                    opening.fault = GioOpening::EntryFault::missingProgram;
                }
            }
            return resolved;
        }
        resolved.application.reset(G_APP_INFO(entry));
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            resolved.uris.push_back(parameterUri(arguments[i]));
        }
        opening.kind = GioOpening::Kind::application;
        opening.application = g_app_info_get_display_name(G_APP_INFO(entry));
        if (describe) {
            // No command line to run (no Exec line, or no terminal for it),
            // or no working directory to run it in.
            opening.commandLine = commandLineOf(entry, *path, resolved.uris);
            const std::string directory = taken(g_desktop_app_info_get_string(entry, "Path"));
            struct stat status;
            const bool directoryMissing =
                !directory.empty() &&
                (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                 ::access(directory.c_str(), X_OK) != 0);
            if ((opening.commandLine.empty() || directoryMissing) &&
                !startedByBus(G_APP_INFO(entry))) {
                opening.kind = GioOpening::Kind::unstartableEntry;
                if (directoryMissing) {
                    opening.fault = GioOpening::EntryFault::missingDirectory;
                    opening.faultSubject = directory;
                } else if (g_desktop_app_info_get_boolean(entry, "Terminal") &&
                           g_app_info_get_commandline(G_APP_INFO(entry))) {
                    opening.fault = GioOpening::EntryFault::noTerminal;
                    opening.faultSubject = terminalNames();
                }
            }
        }
        return resolved;
    }
    const std::optional<std::string> uri = documentUri(name);
    if (!uri) {
        return resolved;
    }
    opening.kind = GioOpening::Kind::document;
    opening.target = *uri;
    resolved.uris.push_back(*uri);
    resolved.application.reset(defaultApplication(*uri));
    if (resolved.application) {
        opening.application = g_app_info_get_display_name(resolved.application.get());
    } else if (describe) {
        opening.type = documentType(*uri);
    }
    return resolved;
}

// An application GIO starts itself leaves the attempt's process group, in
// a session of its own, as tiltrun's programs do.
void newSession(gpointer) {
    ::setsid();
}

struct LaunchWait {
    bool done = false;
    bool launched = false;
};

void launchDone(GObject* application, GAsyncResult* result, gpointer data) {
    auto* wait = static_cast<LaunchWait*>(data);
    wait->launched = g_app_info_launch_uris_finish(G_APP_INFO(application), result, nullptr);
    wait->done = true;
}

// Whether the bus daemon answers a call: one frozen after Hello does not.
bool daemonAnswers(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) {
        g_variant_unref(reply);
    }
    return reply != nullptr;
}

// Whether the bus can start the name: it has an owner, or a service file.
// An entry that says DBusActivatable=true may come without one.
bool busStarts(GDBusConnection* bus, const std::string& name) {
    auto ask = [bus](const char* method, GVariant* parameters) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", method, parameters, nullptr,
                                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    };
    bool starts = false;
    if (GVariant* owned = ask("NameHasOwner", g_variant_new("(s)", name.c_str()))) {
        g_variant_get(owned, "(b)", &starts);
        g_variant_unref(owned);
    }
    if (GVariant* names = starts ? nullptr : ask("ListActivatableNames", nullptr)) {
        GVariantIter* iter = nullptr;
        const char* each = nullptr;
        g_variant_get(names, "(as)", &iter);
        while (!starts && g_variant_iter_loop(iter, "&s", &each)) {
            starts = name == each;
        }
        g_variant_iter_free(iter);
        g_variant_unref(names);
    }
    return starts;
}

// The application as its Exec line starts it, for a bus that cannot start
// it by its name; none where it has no Exec line.
GAppInfo* startedByExec(GAppInfo* application) {
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(application));
    const std::optional<KeyFile> keys = file ? desktopEntryAt(file) : std::nullopt;
    if (!keys) {
        return nullptr;
    }
    g_key_file_set_boolean(keys->get(), entryGroup, "DBusActivatable", FALSE);
    return G_APP_INFO(g_desktop_app_info_new_from_keyfile(keys->get()));
}

// Starts the application, and waits until GIO is done with it: an
// application D-Bus starts has received its Open or Activate call, and
// what GIO tells the bus about a launch has been sent. Such an application
// may take longer to start than the bus is given to answer: once the
// daemon has answered, the attempt has the whole deadline, so that it is
// not started a second time without the bus.
bool launch(GAppInfo* application, const std::vector<std::string>& uris, GAppLaunchContext* context,
            const AttemptProgress& progress) {
    GList* list = nullptr;
    for (const std::string& uri : uris) {
        list = g_list_append(list, const_cast<char*>(uri.c_str()));
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool launched = false;
    bool byBus = bus && startedByBus(application) && daemonAnswers(bus);
    OwnedApplication byExec(nullptr, g_object_unref);
    if (byBus) {
        progress.answered();
        if (!busStarts(bus, busNameOf(application))) {
            byExec.reset(startedByExec(application));
            byBus = !byExec;
            application = byExec ? byExec.get() : application;
        }
    }
    if (byBus) {
        LaunchWait wait;
        g_app_info_launch_uris_async(application, list, context, nullptr, launchDone, &wait);
        while (!wait.done) {
            g_main_context_iteration(nullptr, TRUE);
        }
        launched = wait.launched;
    } else if (G_IS_DESKTOP_APP_INFO(application)) {
        launched = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(application), list, context, G_SPAWN_SEARCH_PATH, newSession,
            nullptr, nullptr, nullptr, nullptr);
    } else {
        launched = g_app_info_launch_uris(application, list, context, nullptr);
    }
    if (bus) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_list_free(list);
    return launched;
}

// The user's bus address, as it was before this process set it aside.
struct UserBus {
    std::optional<std::string> address;
};

UserBus userBus() {
    const char* address = std::getenv(busVariable);
    return UserBus{address ? std::optional<std::string>(address) : std::nullopt};
}

// Runs the work as an attempt with the user's bus, where it answers its
// first step, and when that attempt is held, again with no bus.
using AttemptWork = std::function<std::string(BusWay, const AttemptProgress&)>;

AttemptOutcome attemptWithBusThenWithout(const AttemptWork& work, BusWay& way) {
    const Deadline whole(documentAttemptsLimit);
    SessionBusState state = forgetSilentSessionBus(sessionBusHandshakeLimit);
    if (state == SessionBusState::kept) {
        const Deadline first(std::min(whole.at(), Deadline(sessionBusAttemptLimit).at()));
        AttemptOutcome outcome = runForkedAttempt(
            [&work](const AttemptProgress& progress) { return work(BusWay::withBus, progress); },
            first, whole);
        if (outcome.finished) {
            way = BusWay::withBus;
            return outcome;
        }
        setStalledSessionBusAside();
        state = SessionBusState::silent;
    }
    way = state == SessionBusState::silent ? BusWay::busSilent : BusWay::noBusToUse;
    return runForkedAttempt(
        [&work, way](const AttemptProgress& progress) { return work(way, progress); }, whole,
        whole);
}

// The opening as the attempt hands it back: its fields, each ended by a
// NUL byte, then the command line's words. Its bus is whether the
// attempt connected to one.
std::string encoded(const GioOpening& opening) {
    std::string bytes;
    for (const std::string& field :
         {std::to_string(static_cast<int>(opening.kind)),
          std::to_string(static_cast<int>(opening.bus)), opening.target, opening.application,
          opening.type, opening.tryExec, opening.busName,
          std::to_string(static_cast<int>(opening.fault)), opening.faultSubject}) {
        bytes += field + '\0';
    }
    for (const std::string& word : opening.commandLine) {
        bytes += word + '\0';
    }
    return bytes;
}

GioOpening decoded(const std::string& bytes) {
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    GioOpening opening;
    if (fields.size() < 9) {
        return opening;
    }
    const int kind = std::atoi(fields[0].c_str());
    if (kind >= 0 && kind <= static_cast<int>(GioOpening::Kind::unstartableEntry)) {
        opening.kind = static_cast<GioOpening::Kind>(kind);
    }
    opening.bus = fields[1] == "0" ? BusWay::withBus : BusWay::noBusToUse;
    opening.target = fields[2];
    opening.application = fields[3];
    opening.type = fields[4];
    opening.tryExec = fields[5];
    opening.busName = fields[6];
    const int fault = std::atoi(fields[7].c_str());
    if (fault >= 0 && fault <= static_cast<int>(GioOpening::EntryFault::missingProgram)) {
        opening.fault = static_cast<GioOpening::EntryFault>(fault);
    }
    opening.faultSubject = fields[8];
    opening.commandLine.assign(fields.begin() + 9, fields.end());
    return opening;
}

} // namespace

void prepareGio() {
    g_log_set_default_handler(ignoreMessage, nullptr);
    g_log_set_writer_func(ignoreStructuredMessage, nullptr, nullptr);
    g_set_print_handler(ignoreText);
    g_set_printerr_handler(ignoreText);
}

int openWithGio(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return 2;
    }
    const UserBus user = userBus();
    BusWay way = BusWay::withBus;
    const AttemptOutcome outcome = attemptWithBusThenWithout(
        [&arguments, &user](BusWay attemptWay, const AttemptProgress& progress) -> std::string {
            const Resolved resolved = resolve(arguments, false);
            if (!resolved.application) {
                return "1";
            }
            const auto context = owned(g_app_launch_context_new());
            if (attemptWay != BusWay::withBus && user.address) {
                g_app_launch_context_setenv(context.get(), busVariable, user.address->c_str());
            } else if (attemptWay != BusWay::withBus) {
                g_app_launch_context_unsetenv(context.get(), busVariable);
            }
            return launch(resolved.application.get(), resolved.uris, context.get(), progress) ? "0"
                                                                                              : "1";
        },
        way);
    return outcome.finished && outcome.output == "0" ? 0 : 1;
}

// The bus is asked as a launch would ask it: connected to, and for an
// application D-Bus starts, called (the launch waits for its answer).
GioOpening predictOpening(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return {};
    }
    BusWay way = BusWay::withBus;
    const AttemptOutcome outcome = attemptWithBusThenWithout(
        [&arguments](BusWay, const AttemptProgress&) -> std::string {
            Resolved resolved = resolve(arguments, true);
            resolved.opening.busName = busNameOf(resolved.application.get());
            resolved.opening.bus = BusWay::noBusToUse;
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                resolved.opening.bus = BusWay::withBus;
                // A bus that cannot start it by its name has its Exec line run.
                if (startedByBus(resolved.application.get()) && daemonAnswers(bus) &&
                    !busStarts(bus, resolved.opening.busName)) {
                    resolved.opening.busName.clear();
                    if (resolved.opening.commandLine.empty()) {
                        resolved.opening.kind = GioOpening::Kind::unstartableEntry;
                    }
                }
                g_object_unref(bus);
            }
            return encoded(resolved.opening);
        },
        way);
    GioOpening opening = decoded(outcome.output);
    // A bus that was kept but takes no connection is none to GIO.
    if (way != BusWay::withBus || !outcome.finished) {
        opening.bus = way;
    }
    // Without a bus, an application D-Bus starts runs its Exec line.
    if (opening.kind == GioOpening::Kind::application && !opening.busName.empty() &&
        opening.bus != BusWay::withBus && opening.commandLine.empty()) {
        opening.kind = GioOpening::Kind::unstartableEntry;
    }
    return opening;
}

} // namespace tiltrun::platform::posix
