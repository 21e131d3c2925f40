// Documents, URLs and desktop entries, opened through GIO: a document with
// the desktop's default application for its type, a desktop entry by
// starting the application it describes. Only tiltrun-open, the helper
// tiltrun starts for them, and tiltrun-check link GIO: tiltrun itself loads
// no library.
//
// GIO may wait on the session bus without a bound, also on one that
// answered its handshake. So GIO is never used in the calling process: each
// use is an attempt in a forked child (forked_attempt.h), first with the
// user's bus, and when that one is held past sessionBusAttemptLimit, again
// with none.
#pragma once

#include "platform/dry_run.h"

#include <string>
#include <vector>

namespace tiltrun::platform::posix {

// How the session bus took part.
enum class BusWay {
    withBus,    // GIO was done in time with the user's bus (or found none to connect to)
    busSilent,  // the bus did not answer, or stalled: GIO went on without it
    noBusToUse, // there is none, or only an autolaunch: one: none is launched
};

// What a command that names no program opens.
struct GioOpening {
    using EntryFault = ShellPlan::EntryFault;
    enum class Kind {
        nothing,          // no file, directory, URI or desktop entry has the name
        document,         // `target`, a URI, opens with `application` (empty: none set)
        application,      // `target`, a desktop entry, starts `application`
        hiddenEntry,      // `target` is a desktop entry that says Hidden=true
        unstartableEntry, // `target` is a desktop entry GIO cannot start: its TryExec
                          // program `tryExec` is missing, or it is no application
    };
    Kind kind = Kind::nothing;
    std::string target;
    std::string application; // its name
    std::string type;        // a document's MIME type, where no application is set
    std::string tryExec;
    // Why an unstartable entry cannot start, where that is known.
    EntryFault fault = EntryFault::unknown;
    std::string faultSubject; // the program, the directory, or the terminals looked for
    // The name D-Bus starts the application by, where its desktop entry says
    // DBusActivatable=true: with a bus, it is started so, not by its Exec line.
    std::string busName;
    // An application's command line, its field codes filled in with the
    // parameters as files or URIs.
    std::vector<std::string> commandLine;
    BusWay bus = BusWay::withBus;
};

// Drops GLib's messages: nothing is printed, whatever GLib would say. Call
// it once, first: GLib takes a writer only once in a process, and the
// attempts, forked from this one, keep it.
void prepareGio();

// The whole of tiltrun-open: `arguments` are the file part, then the
// parameters split into words. A desktop entry file (a name ending in
// .desktop that parses as one) or a desktop ID starts its application with
// the parameters as its files or URIs; anything else opens as a document
// or URI, its parameters unused. Waits until GIO is done, within
// documentAttemptsLimit, and prints nothing. The application gets the
// user's own session bus address, even where GIO went on without the bus.
int openWithGio(const std::vector<std::string>& arguments);

// What openWithGio would do, worked out the same way, without launching.
GioOpening predictOpening(const std::vector<std::string>& arguments);

} // namespace tiltrun::platform::posix
