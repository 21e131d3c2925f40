// A platform of memory for the launcher's tests: a screen of any size, files
// held as bytes, every shell request recorded instead of made, and the dry
// run's answers set by the test.
#pragma once

#include "platform/dry_run.h"

#include <map>
#include <set>
#include <vector>

namespace tiltrun::fake {

struct OpenFile {
    std::string bytes;
    std::size_t position;
    bool late; // one of `lateFiles`, whose end does not come in time
};

struct FakePlatform {
    platform::ScreenSize screen;
    std::vector<platform::ScreenRequest> screenRequests;
    std::string executablePath = "/opt/tiltrun/tiltrun";
    std::string invocationName;                    // argv[0]; the executable's path when empty
    platform::ConfigDirectories configDirectories; // none, as on Windows
    std::map<std::string, std::string> files;
    std::set<std::string> unreadableFiles;
    // Read whole, then unreadable, as a FIFO whose writer never ends it.
    std::set<std::string> lateFiles;
    std::set<std::string> unwritableFiles;
    // What a file read tells of others who could change it; none by default.
    std::map<std::string, platform::OtherWriters> otherWriters;
    std::vector<OpenFile> openFiles; // by FileReader handle
    std::vector<platform::ShellRequest> shellRequests;
    // The dry run: what the shell would do with a file part (nothing has
    // any other name), what stands at paths besides `files`, a first run's
    // prospect and the environment.
    std::map<std::string, platform::ShellPlan> shellPlans;
    std::vector<std::string> searchPath{"/usr/bin", "/bin"};
    std::map<std::string, platform::PathStanding> standings;
    platform::CreationProspect creationProspect;
    std::map<std::string, std::string> environment;
    // What the program wrote, and whether standard output is full.
    std::string standardOutput;
    std::string standardError;
    bool standardOutputFull = false;
    // The notifications sent, and whether a notification server answers.
    std::vector<platform::Notification> notifications;
    bool notificationServer = false;
    std::string workingDirectory = "/home/u";
};

// The one fake every platform call works on; tests reset it with `= {}`.
FakePlatform& fakePlatform();

} // namespace tiltrun::fake
