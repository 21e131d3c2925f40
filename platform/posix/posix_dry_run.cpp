// What the shell's "Open" would do, for tiltrun-check: a document's URI and
// application come from GIO, asked as tiltrun-open asks it (tiltrun-check's
// entry readies GIO first).
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_shell.h"

#include <cctype>

namespace tiltrun::platform {

namespace {

// A program's file, which was very likely meant to be started.
bool isProgramType(const std::string& type) {
    return type == "application/x-shellscript" || type == "application/x-executable" ||
           type == "application/x-pie-executable" || type == "application/x-sharedlib";
}

// C:\Program Files\App\app.exe, or \\server\share\app.exe.
bool isWindowsPath(const std::string& file) {
    const bool drive = file.size() >= 3 && std::isalpha(static_cast<unsigned char>(file[0])) &&
                       file[1] == ':' && (file[2] == '\\' || file[2] == '/');
    return drive || file.compare(0, 2, "\\\\") == 0;
}

} // namespace

ShellPlan planShellRequest(const ShellRequest& request) {
    ShellPlan plan = posix::programPlan(request);
    if (plan.kind == ShellPlan::Kind::program) {
        plan.arguments.erase(plan.arguments.begin());
        return plan;
    }
    if (!posix::opensAsDocument(plan)) {
        return plan;
    }
    std::optional<std::string> uri = posix::documentUri(request.file);
    if (!uri) {
        if (plan.obstacle == ShellPlan::Obstacle::noSuchName && isWindowsPath(request.file)) {
            plan.obstacle = ShellPlan::Obstacle::windowsPath;
        }
        return plan;
    }
    if (!posix::documentHelper()) {
        plan.obstacle = ShellPlan::Obstacle::noDocumentHelper;
        return plan;
    }
    ShellPlan document;
    document.kind = ShellPlan::Kind::document;
    document.target = std::move(*uri);
    document.application = posix::defaultApplicationName(document.target);
    if (document.application.empty()) {
        document.type = posix::documentType(document.target);
        document.typeFix = "xdg-mime default APP.desktop " + document.type;
        if (isProgramType(document.type) && posix::isNotExecutable(request.file)) {
            document.kind = ShellPlan::Kind::nothing;
            document.obstacle = ShellPlan::Obstacle::notExecutable;
            document.target = request.file;
        }
    }
    return document;
}

} // namespace tiltrun::platform
