// tiltrun-check's report on the settings file's source: how it was read,
// who else could change it, and the files it hides.
#include "launcher/check_describing.h"
#include "launcher/text.h"

namespace tiltrun {

using platform::Standing;

namespace {

// The permission bits in octal, with the set-id and sticky bits.
std::string modeText(unsigned mode) {
    std::string text;
    for (int shift = 9; shift >= 0; shift -= 3) {
        text += static_cast<char>('0' + ((mode >> shift) & 7));
    }
    return text;
}

// The members named, and how many more there are.
std::string namesListed(const platform::OtherWriters& writers) {
    std::string names;
    for (const std::string& name : writers.members) {
        names += (names.empty() ? "" : ", ") + escaped(name);
    }
    if (writers.moreMembers) {
        names += " and " + std::to_string(writers.moreMembers) + " more";
    }
    return names;
}

// Who else can change the settings file, and through which place: the file
// itself, a directory above it, or a link on the way to it.
std::string describeOtherWriters(const platform::OtherWriters& writers) {
    using Cause = platform::OtherWriters::Cause;
    if (writers.cause == Cause::moved) {
        return "  changed while it was read: tiltrun takes no command from it\n";
    }
    const std::string place = (writers.link        ? "the link "
                               : writers.directory ? "the directory "
                                                   : "") +
                              quoted(writers.place) + ", owned by " + escaped(writers.owner) +
                              " with mode " + modeText(writers.mode);
    std::string who;
    switch (writers.cause) {
    case Cause::owner:
        who = "it is not yours, and " + escaped(writers.owner) + " can change it";
        break;
    case Cause::everyone:
        who = "everyone can write " + std::string(writers.directory ? "in it" : "it");
        break;
    case Cause::group: {
        const std::string members = namesListed(writers);
        who = "group " + escaped(writers.group) + " can write " +
              (writers.directory ? "in it" : "it") +
              (members.empty() ? ", and the account lists do not show its owner as its only "
                                 "member"
                               : ", and has other members: " + members);
        break;
    }
    case Cause::accessList: {
        const std::string listed = namesListed(writers);
        const std::string what = writers.directory ? "write in it" : "write it";
        who = listed.empty() ? "its access list, which could not be read, may let others " + what
                             : "its access list lets others " + what + ": " + listed;
        break;
    }
    case Cause::none:
    case Cause::moved:
        break;
    }
    return "  others can change it, so tiltrun opens none of its commands: " + place + ": " + who +
           "\n";
}

} // namespace

std::string otherWritersStep(const platform::OtherWriters& writers, const std::string& fix) {
    using Cause = platform::OtherWriters::Cause;
    if (writers.cause == Cause::moved) {
        return "Next: run tiltrun-check again once nothing changes the settings file\n";
    }
    if (writers.cause == Cause::owner) {
        return "Next: as root, make it yours: " + escaped(fix) +
               "; or put your settings in a file of your own\n";
    }
    return "Next: " + std::string(writers.ownerIsUser ? "" : "as root, ") +
           "take the write permission from everyone but its owner: " + escaped(fix) + "\n";
}

std::string describeSettings(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    switch (plan.settingsStatus) {
    case platform::ReadStatus::read: {
        const std::size_t count = plan.settings->sections().size();
        return "  loaded: " + std::to_string(count) + (count == 1 ? " section" : " sections") +
               (plan.source == SettingsSource::system
                    ? ", the system's settings: tiltrun writes nothing there\n"
                    : "\n") +
               (plan.otherWriters.none() ? "" : describeOtherWriters(plan.otherWriters));
    }
    case platform::ReadStatus::missing:
        return describeMissing(report);
    case platform::ReadStatus::unreadable:
        break;
    }
    if (report.standing.what == Standing::directory) {
        return "  is a directory, not a file: tiltrun reads nothing from it and writes nothing "
               "there\n";
    }
    if (report.standing.what == Standing::fifo) {
        return "  is a FIFO whose end did not come within 2 s: tiltrun takes nothing from it\n";
    }
    if (report.standing.what == Standing::other) {
        return "  is a device or socket, not a file: tiltrun never opens one\n";
    }
    return "  exists but cannot be read: tiltrun leaves it as it is\n";
}

std::string describeOtherSettings(const CheckReport& report) {
    std::string text;
    for (const std::string& path : report.otherSettings) {
        text += "  also there: " + quoted(path) +
                ", which does not count: the first file found in the search order does\n";
    }
    if (report.textTwin) {
        text += "  beside it: " + quoted(report.plan.settingsPath + ".txt") +
                ", very likely the settings saved with .txt after the name, which Windows hides\n";
    }
    if (!report.expandedSettingsPath.empty()) {
        text += "  no shell expanded the ~ or $VARIABLE in this path, and tiltrun takes it as it "
                "stands; expanded, it is " +
                quoted(report.expandedSettingsPath) + "\n";
    }
    return text;
}

} // namespace tiltrun
