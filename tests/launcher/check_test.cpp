// tiltrun-check's report on the test platform: one table of causes against
// the lines each must produce.
#include "launcher/check.h"
#include "tests/support/fake_platform.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace tiltrun {
namespace {

using fake::FakePlatform;
using fake::fakePlatform;
using platform::CreationProspect;
using platform::ShellPlan;

const std::string path = "/home/u/s.ini";
const std::string generic =
    "Next: edit \"/home/u/s.ini\": the exec line under [portrait] (line 2) must name a program "
    "or document that exists";

ShellPlan program(const std::string& target) {
    ShellPlan plan;
    plan.kind = ShellPlan::Kind::program;
    plan.target = target;
    return plan;
}

ShellPlan obstacle(ShellPlan::Obstacle why, const std::string& target = {}) {
    ShellPlan plan;
    plan.obstacle = why;
    plan.target = target;
    return plan;
}

CreationProspect blocked(CreationProspect::Obstacle why, const std::string& subject,
                         const std::string& linkTarget = {}, const std::string& linkedPath = {}) {
    CreationProspect prospect;
    prospect.obstacle = why;
    prospect.subject = subject;
    prospect.linkTarget = linkTarget;
    prospect.linkedPath = linkedPath.empty() ? linkTarget : linkedPath;
    return prospect;
}

// One cause of nothing opening: the settings (none for a missing file), the
// platform's answers, and lines the report must hold.
struct Cause {
    std::string name;
    std::optional<std::string> settings;
    std::function<void(FakePlatform&)> platform;
    std::vector<std::string> lines;
};

std::string command(const std::string& exec) {
    return "[portrait]\nexec=" + exec + "\n";
}

const std::string tooLong(settingsLineLimit + 1, 'x');

// ASCII text as a UTF-16 file writes it, little-endian behind its mark.
std::string utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += {c, '\0'};
    }
    return bytes;
}

const Cause causes[] = {
    {"a header too long to be read",
     "[portrait" + tooLong + "]\nexec=marker\n",
     [](FakePlatform&) {},
     {"  line 1 is longer than 65536 bytes: tiltrun takes nothing from it"}},
    {"more long lines than are named",
     [] {
         std::string text = "[portrait]\n";
         for (int line = 0; line < 11; ++line) {
             text += "exec=" + tooLong + "\n";
         }
         return text;
     }(),
     [](FakePlatform&) {},
     {"  line 2 is longer than 65536 bytes: tiltrun takes nothing from it",
      "  line 11 is longer than 65536 bytes: tiltrun takes nothing from it",
      "  and 1 more line as long", "Command: none: section [portrait] has no key exec"}},
    {"a long line that begins with [ but is no header",
     "[portrait]\nexec=\n[" + tooLong + "\nexec=marker\n",
     [](FakePlatform&) {},
     {"  line 4: exec under [portrait] again; only the first, line 2, counts"}},
    {"a CR LF line as long as a line may be",
     "[portrait]\r\nexec=" + std::string(settingsLineLimit - 5, 'b') + "\r\nexec=marker\r\n",
     [](FakePlatform&) {},
     {"  line 3: exec under [portrait] again; only the first, line 2, counts", generic}},
    {"a blank where | belongs",
     command("marker --title \"a b\""),
     [](FakePlatform& p) { p.shellPlans["marker"] = program("/usr/bin/marker"); },
     {"Program or document: \"marker --title \\\"a b\\\"\"",
      "Cause: \"marker\" exists, and a | must stand between it and its parameters",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=marker|--title \"a b\""}},
    {"a blank where | belongs, after a path with a blank",
     command("/opt/my app/run.sh --x|y"),
     [](FakePlatform& p) { p.shellPlans["/opt/my app/run.sh"] = program("/opt/my app/run.sh"); },
     {"Cause: \"/opt/my app/run.sh\" exists, and a | must stand between it and its parameters",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/opt/my app/run.sh|--x y"}},
    {"a quoted program path",
     command("\"/opt/my app/run.sh\"|x"),
     [](FakePlatform& p) { p.shellPlans["/opt/my app/run.sh"] = program("/opt/my app/run.sh"); },
     {"Cause: the quotes around the name are part of it: tiltrun takes the name as it stands",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/opt/my app/run.sh|x"}},
    {"a blank before the name",
     command(" marker|x"),
     [](FakePlatform& p) { p.shellPlans["marker"] = program("/usr/bin/marker"); },
     {"Program or document: \" marker\"", "Cause: the blanks around the name are part of it",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=marker|x"}},
    {"a blank before the |",
     command("marker |x"),
     [](FakePlatform& p) { p.shellPlans["marker"] = program("/usr/bin/marker"); },
     {"Program or document: \"marker \"",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=marker|x"}},
    {"a ~ that no shell expands",
     command("~/bin/marker"),
     [](FakePlatform& p) {
         p.environment["HOME"] = "/home/u";
         p.shellPlans["/home/u/bin/marker"] = program("/home/u/bin/marker");
     },
     {"Cause: ~ is not expanded: no shell reads the name",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/home/u/bin/marker"}},
    {"a variable that no shell expands",
     command("${HOME}/bin/$TOOL|-x"),
     [](FakePlatform& p) {
         p.environment["HOME"] = "/home/u";
         p.environment["TOOL"] = "marker";
         p.shellPlans["/home/u/bin/marker"] = program("/home/u/bin/marker");
     },
     {"Cause: $VARIABLES are not expanded: no shell reads the name",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/home/u/bin/marker|-x"}},
    {"a Windows variable that nothing expands",
     command("%USERPROFILE%\\app.exe|-x"),
     [](FakePlatform& p) {
         p.environment["USERPROFILE"] = "C:\\Users\\u";
         p.shellPlans["C:\\Users\\u\\app.exe"] = program("C:\\Users\\u\\app.exe");
     },
     {"Cause: %VARIABLES% are not expanded: no shell reads the name",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=C:\\Users\\u\\app.exe|-x"}},
    {"a Windows variable that ShellExecuteEx may not expand",
     command("%USERPROFILE%\\app.exe|-x"),
     [](FakePlatform& p) {
         p.environment["USERPROFILE"] = "C:\\Users\\u";
         p.shellPlans["%USERPROFILE%\\app.exe"] = obstacle(ShellPlan::Obstacle::noSuchName);
         p.shellPlans["%USERPROFILE%\\app.exe"].expansionUnsure = true;
         p.shellPlans["C:\\Users\\u\\app.exe"] = program("C:\\Users\\u\\app.exe");
     },
     {"Cause: %VARIABLES% in the name may not be expanded: some versions of Windows expand them "
      "there and others do not; the name expanded opens on all",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=C:\\Users\\u\\app.exe|-x"}},
    {"a shortcut whose target cannot be read",
     command("C:\\a\\x.lnk"),
     [](FakePlatform& p) {
         p.shellPlans["C:\\a\\x.lnk"] = obstacle(ShellPlan::Obstacle::brokenShortcut);
         p.shellPlans["C:\\a\\x.lnk"].shortcut = "C:\\a\\x.lnk";
     },
     {"Opens nothing: the shortcut \"C:\\a\\x.lnk\" names no target that can be read",
      "Next: edit \"/home/u/s.ini\": name the shortcut's program or document itself in the exec "
      "line under [portrait] (line 2), or make the shortcut again"}},
    {"the settings saved as NAME.ini.txt",
     std::nullopt,
     [](FakePlatform& p) { p.files[path + ".txt"] = "[portrait]\nexec=marker\n"; },
     {"  beside it: \"/home/u/s.ini.txt\", very likely the settings saved with .txt after the "
      "name, which Windows hides",
      "Next: rename \"/home/u/s.ini.txt\" to \"/home/u/s.ini\""}},
    {"a name that exists nowhere",
     command("marker --title x"),
     [](FakePlatform&) {},
     {"Opens nothing: no program, file, directory or URI has that name",
      "PATH's directories searched: \"/usr/bin\" \"/bin\"", generic}},
    {"a program in PATH without the execute bit",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] =
             obstacle(ShellPlan::Obstacle::notExecutable, "/usr/local/bin/marker");
     },
     {"Opens nothing: \"/usr/local/bin/marker\", found in PATH for \"marker\", is a program "
      "that is not executable",
      "Next: make it executable: chmod +x /usr/local/bin/marker"}},
    {"a script without a #! line",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::notStartable, "/usr/bin/marker");
     },
     {"Opens nothing: \"/usr/bin/marker\" is executable, but the system cannot start it: it is "
      "no compiled program, and has no first line #! naming its interpreter",
      "Next: put a first line #!/bin/sh, or #! and the interpreter it is written for, in "
      "\"/usr/bin/marker\""}},
    {"a script whose #! line ends in CR",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::noInterpreter, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/usr/bin/env bash\r";
     },
     {"Opens nothing: the first line of \"/usr/bin/marker\", #!/usr/bin/env bash\\r, ends in a CR "
      "(a Windows line end), which the system takes as part of the interpreter's name or "
      "argument",
      "Next: end the lines of \"/usr/bin/marker\" with LF alone, not CR LF: sed -i 's/\\r$//' "
      "/usr/bin/marker"}},
    {"a script whose interpreter is missing",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::noInterpreter, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/usr/bin/python9 -u";
     },
     {"Next: write the first line of \"/usr/bin/marker\" as #! and the path of its interpreter, "
      "which command -v python9 tells"}},
    {"a #! line that names a directory",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] =
             obstacle(ShellPlan::Obstacle::interpreterDirectory, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/usr/bin";
     },
     {"Opens nothing: the first line of \"/usr/bin/marker\", #!/usr/bin, names the directory "
      "\"/usr/bin\", not an interpreter",
      "Next: write the first line of \"/usr/bin/marker\" as #! and the path of the interpreter "
      "it is written for, such as #!/bin/sh or #!/usr/bin/env python3"}},
    {"env naming a program that PATH lacks",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::noEnvProgram, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/usr/bin/env python9";
         p.shellPlans["marker"].interpreter = "python9";
     },
     {"Opens nothing: the first line of \"/usr/bin/marker\", #!/usr/bin/env python9, has env "
      "run \"python9\", which is in no directory of PATH",
      "Next: install \"python9\", or write the first line of \"/usr/bin/marker\" as #! and the "
      "path of the interpreter it is written for"}},
    {"env given a program and its parameters without -S",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::noEnvProgram, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/usr/bin/env python3 -u";
         p.shellPlans["marker"].interpreter = "python3 -u";
     },
     {"Opens nothing: the first line of \"/usr/bin/marker\", #!/usr/bin/env python3 -u, has env "
      "run \"python3 -u\", as one name: only env -S splits the rest of the line into words",
      "Next: write the first line of \"/usr/bin/marker\" as #!/usr/bin/env -S python3 -u"}},
    {"a compiled program for another machine",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::foreignMachine, "/usr/bin/marker");
         p.shellPlans["marker"].machine = "ARM64, 64-bit";
     },
     {"Opens nothing: \"/usr/bin/marker\" is a compiled program for ARM64, 64-bit, which this "
      "system does not run",
      "Next: install a build of it made for this system's machine, which uname -m names"}},
    {"a compiled program whose loader is missing",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::noLoader, "/usr/bin/marker");
         p.shellPlans["marker"].loader = "/lib/ld-musl-x86_64.so.1";
     },
     {"Opens nothing: \"/usr/bin/marker\" is a compiled program whose loader, "
      "\"/lib/ld-musl-x86_64.so.1\", does not exist",
      "Next: install the C library that brings \"/lib/ld-musl-x86_64.so.1\", or a build of the "
      "program made for this system's own"}},
    {"a script whose interpreter is a compiled program without its loader",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] =
             obstacle(ShellPlan::Obstacle::brokenInterpreter, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/opt/run/lua -e";
         p.shellPlans["marker"].interpreters = {"/opt/run/lua"};
         p.shellPlans["marker"].interpreterObstacle = ShellPlan::Obstacle::noLoader;
         p.shellPlans["marker"].loader = "/lib/ld-musl-x86_64.so.1";
     },
     {"Opens nothing: the first line of \"/usr/bin/marker\", #!/opt/run/lua -e, names the "
      "interpreter \"/opt/run/lua\", which cannot start: \"/opt/run/lua\" is a compiled "
      "program whose loader, \"/lib/ld-musl-x86_64.so.1\", does not exist",
      "Next: make \"/opt/run/lua\" start, or write the first line of \"/usr/bin/marker\" as #! "
      "and the path of an interpreter that starts, such as #!/bin/sh"}},
    {"a script whose interpreter is a script without an interpreter",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] =
             obstacle(ShellPlan::Obstacle::brokenInterpreter, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/opt/a";
         p.shellPlans["marker"].interpreters = {"/opt/a", "/opt/b"};
         p.shellPlans["marker"].interpreterObstacle = ShellPlan::Obstacle::noInterpreter;
     },
     {"Opens nothing: the first line of \"/usr/bin/marker\", #!/opt/a, names the interpreter "
      "\"/opt/a\", a script run by \"/opt/b\", which cannot start: \"/opt/b\" is a script "
      "whose own first line names no interpreter that runs"}},
    {"a script whose interpreters nest deeper than the system goes",
     command("marker|x"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::interpreterLoop, "/usr/bin/marker");
         p.shellPlans["marker"].scriptLine = "/opt/a";
         p.shellPlans["marker"].interpreters = {"/opt/a", "/opt/b"};
     },
     {"Opens nothing: the first line of \"/usr/bin/marker\", #!/opt/a, names the interpreter "
      "\"/opt/a\", a script run by \"/opt/b\": the system starts a script through at most 5 "
      "scripts, counting the first",
      "Next: write the first line of \"/usr/bin/marker\" as #! and the path of a compiled "
      "interpreter, such as #!/bin/sh"}},
    {"a desktop entry with Terminal=true and no terminal",
     command("reader.desktop"),
     [](FakePlatform& p) {
         p.shellPlans["reader.desktop"] =
             obstacle(ShellPlan::Obstacle::unstartableEntry, "/apps/reader.desktop");
         p.shellPlans["reader.desktop"].entryFault = ShellPlan::EntryFault::noTerminal;
         p.shellPlans["reader.desktop"].entryFaultSubject = "konsole, xterm";
     },
     {"Opens nothing: the desktop entry \"/apps/reader.desktop\" says Terminal=true, and none "
      "of the terminals it would run in is installed: konsole, xterm"}},
    {"a desktop entry whose working directory is missing",
     command("reader.desktop"),
     [](FakePlatform& p) {
         p.shellPlans["reader.desktop"] =
             obstacle(ShellPlan::Obstacle::unstartableEntry, "/apps/reader.desktop");
         p.shellPlans["reader.desktop"].entryFault = ShellPlan::EntryFault::missingDirectory;
         p.shellPlans["reader.desktop"].entryFaultSubject = "/srv/books";
     },
     {"Opens nothing: the desktop entry \"/apps/reader.desktop\" runs in the directory "
      "\"/srv/books\" (its Path line), which is no directory this user can enter"}},
    {"a desktop entry whose Exec program is not installed",
     command("reader.desktop"),
     [](FakePlatform& p) {
         p.shellPlans["reader.desktop"] =
             obstacle(ShellPlan::Obstacle::unstartableEntry, "/apps/reader.desktop");
         p.shellPlans["reader.desktop"].entryFault = ShellPlan::EntryFault::missingProgram;
         p.shellPlans["reader.desktop"].entryFaultSubject = "tallreader";
     },
     {"Opens nothing: the desktop entry \"/apps/reader.desktop\" starts nothing here: its Exec "
      "program \"tallreader\" is not installed"}},
    {"a script this user cannot read",
     command("/opt/run.sh|x"),
     [](FakePlatform& p) {
         p.shellPlans["/opt/run.sh"] =
             obstacle(ShellPlan::Obstacle::unreadableScript, "/opt/run.sh");
     },
     {"Opens nothing: \"/opt/run.sh\" is a script this user may execute but not read, and its "
      "interpreter reads it as this user",
      "Next: have its owner make it readable: chmod a+r /opt/run.sh"}},
    // The fix's command shows the tab as an escape, as the names around it do.
    {"a script this user cannot read, with a tab in its name",
     command("/opt/a\tb.sh|x"),
     [](FakePlatform& p) {
         p.shellPlans["/opt/a\tb.sh"] =
             obstacle(ShellPlan::Obstacle::unreadableScript, "/opt/a\tb.sh");
     },
     {"Next: have its owner make it readable: chmod a+r '/opt/a\\tb.sh'"}},
    {"a program only a relative PATH entry finds",
     command("evil|x"),
     [](FakePlatform& p) {
         p.shellPlans["evil"] = obstacle(ShellPlan::Obstacle::onlyRelativePath, "/tmp/evil");
     },
     {"Opens nothing: only an empty or relative entry of PATH finds \"evil\", as \"/tmp/evil\", "
      "and tiltrun searches only absolute ones",
      "Next: edit \"/home/u/s.ini\": name the program by its full path in the exec line under "
      "[portrait] (line 2): exec=/tmp/evil|x"}},
    {"a quote left open",
     command("marker|a 'b c"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = obstacle(ShellPlan::Obstacle::openQuote);
         p.shellPlans["marker"].openQuote = 2;
     },
     {"Opens nothing: the parameters leave the quote at character 3 open: 'b c",
      "Next: edit \"/home/u/s.ini\": close the quote at character 3 of the parameters in the "
      "exec line under [portrait] (line 2), or put a \\ before it"}},
    {"a document with no application for its type",
     command("/home/u/a.odx"),
     [](FakePlatform& p) {
         ShellPlan document;
         document.kind = ShellPlan::Kind::document;
         document.target = "file:///home/u/a.odx";
         document.type = "application/x-odx";
         document.typeFix = "xdg-mime default APP.desktop application/x-odx";
         p.shellPlans["/home/u/a.odx"] = document;
     },
     {"Opens nothing: no application is set to open file:///home/u/a.odx, of type "
      "application/x-odx",
      "Next: set the application that opens application/x-odx: xdg-mime default APP.desktop "
      "application/x-odx"}},
    {"a Windows path",
     command("C:\\Program Files\\App\\app.exe"),
     [](FakePlatform& p) {
         p.shellPlans["C:\\Program Files\\App\\app.exe"] =
             obstacle(ShellPlan::Obstacle::windowsPath);
     },
     {"Cause: this is a Windows path; here a path begins at /, as in /usr/bin/app",
      "Next: edit \"/home/u/s.ini\": name the program in the exec line under [portrait] (line 2) "
      "by its path on this system, or by its name in PATH"}},
    {"a second exec line under the first run's empty one",
     "[landscape]\nexec=\n\n[portrait]\nexec=\nexec=marker|x\n",
     [](FakePlatform&) {},
     {"Command: [portrait] exec= (line 5)", "Lines that do not count:",
      "  line 6: exec under [portrait] again; only the first, line 5, counts",
      "Next: edit \"/home/u/s.ini\": line 5 is the exec line under [portrait] that counts: put "
      "the command there, and delete the later ones"}},
    {"a second [portrait] block, and a near miss with no entry",
     "[portrait]\nexec=\n[landscape]\nexec=x\n[portrait]\nexec=marker\n[Landscape]\n",
     [](FakePlatform&) {},
     {"  line 6: exec under [portrait] again; only the first, line 2, counts",
      "  line 7: section [Landscape] is not [landscape]: letter case and blanks count"}},
    {"a section name in the wrong case",
     "[Portrait]\nexec=marker\n",
     [](FakePlatform&) {},
     {"Command: none: there is no section [portrait]",
      "Next: edit \"/home/u/s.ini\": write line 1 as [portrait]"}},
    {"exec and a blank or colon where = belongs",
     "[portrait]\nexec marker|x\n[landscape]\nExec: y\n",
     [](FakePlatform&) {},
     {"  line 2: \"exec marker|x\" has no = after exec: the whole line is a key of its own",
      "  line 4: \"Exec: y\" has no = after exec: the whole line is a key of its own",
      "Next: edit \"/home/u/s.ini\": write line 2 as exec=marker|x"}},
    {"a section name a letter away",
     "[potrait]\nexec=marker\n",
     [](FakePlatform&) {},
     {"  sections there: [potrait] (line 1)",
      "  line 1: section [potrait] is not [portrait]: a letter or two differ",
      "Next: edit \"/home/u/s.ini\": write line 1 as [portrait]"}},
    {"a header without its ]",
     "[portrait\nexec=marker\n",
     [](FakePlatform&) {},
     {"  the file has no section headers",
      "  line 1: \"[portrait\" is not a section header: it must end with ]",
      "Next: edit \"/home/u/s.ini\": write line 1 as [portrait]"}},
    {"a comment after a header",
     "[landscape]\nexec=x\n[portrait] ; mine\nexec=marker\n",
     [](FakePlatform&) {},
     {"  sections there: [landscape] (line 1)",
      "  line 3: \"[portrait] ; mine\" is not a section header: nothing may follow its ], not "
      "even a comment",
      "Next: edit \"/home/u/s.ini\": write line 3 as [portrait]"}},
    {"a byte order mark in mid-file",
     "[landscape]\nexec=x\n\xEF\xBB\xBF[portrait]\nexec=marker\n",
     [](FakePlatform&) {},
     {"Next: edit \"/home/u/s.ini\": write line 3 as [portrait]"}},
    {"lines ended by CR alone",
     "[portrait]\rexec=marker\r",
     [](FakePlatform&) {},
     {"  its lines end in CR alone, not LF: tiltrun reads the whole file as one line",
      "Next: end its lines with LF: sed -i 's/\\r/\\n/g' /home/u/s.ini"}},
    {"UTF-16 without its mark",
     [] {
         std::string text;
         for (const char c : std::string("[portrait]\nexec=marker\n")) {
             text += {c, '\0'};
         }
         return text;
     }(),
     [](FakePlatform&) {},
     {"  it is written in UTF-16 without the byte order mark that tells it: tiltrun reads it as "
      "UTF-8",
      "Next: save \"/home/u/s.ini\" again as UTF-8, or as UTF-16 with its byte order mark"}},
    {"a section without exec",
     "[portrait]\ncommand=marker\n",
     [](FakePlatform&) {},
     {"Command: none: section [portrait] has no key exec",
      "  keys under [portrait]: \"command\" (line 2)"}},
    {"quotes around the whole command",
     command("\"marker|--x\""),
     [](FakePlatform& p) { p.shellPlans["marker"] = program("/usr/bin/marker"); },
     {"Cause: the quotes around the whole command are part of it: tiltrun takes the command as "
      "it stands",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=marker|--x"}},
    {"a quoted path with a blank, and parameters after a blank",
     command("\"/opt/tall app\" --x"),
     [](FakePlatform& p) { p.shellPlans["/opt/tall app"] = program("/opt/tall app"); },
     {"Cause: the quotes around the name are part of it: tiltrun takes the name as it stands",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/opt/tall app|--x"}},
    {"a backslash before a blank",
     command("/opt/tall\\ app|--x"),
     [](FakePlatform& p) { p.shellPlans["/opt/tall app"] = program("/opt/tall app"); },
     {"Cause: a \\ before a blank stays in the name: no shell reads it, and a name may hold "
      "blanks as they are",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/opt/tall app|--x"}},
    {"a web address without its scheme",
     command("www.example.org"),
     [](FakePlatform& p) {
         ShellPlan page;
         page.kind = ShellPlan::Kind::document;
         page.target = "https://www.example.org";
         page.application = "Browser";
         p.shellPlans["https://www.example.org"] = page;
     },
     {"Cause: a web address needs its scheme, as in https://www.example.org",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=https://www.example.org"}},
    {"a PATH entry with ~",
     command("marker|x"),
     [](FakePlatform& p) {
         p.environment["HOME"] = "/home/u";
         p.environment["PATH"] = "~/bin:/usr/bin";
         p.shellPlans["/home/u/bin/marker"] = program("/home/u/bin/marker");
     },
     {"Cause: PATH's entry \"~/bin\" holds it, but tiltrun searches only absolute directories, "
      "and no shell expanded that entry when PATH was set",
      "PATH's entries not searched, as no shell expanded them: \"~/bin\"",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/home/u/bin/marker|x"}},
    {"a relative document that is not there",
     command("docs/a.pdf"),
     [](FakePlatform&) {},
     {"Looked for from the working directory: \"/home/u\", which tiltrun takes from what starts "
      "it",
      generic}},
    {"a key with a blank after it",
     "[portrait]\nexec =marker\n",
     [](FakePlatform&) {},
     {"  line 2: key \"exec \" in section [portrait] is not exec: letter case and blanks count",
      "Next: edit \"/home/u/s.ini\": write line 2 as exec=marker"}},
    {"exec = and a blank after it",
     "[portrait]\nexec = marker|x\n",
     [](FakePlatform&) {},
     {"Next: edit \"/home/u/s.ini\": write line 2 as exec=marker|x"}},
    {"exec and a colon, with an = later in the command",
     "[portrait]\nexec: marker|--url=x\n",
     [](FakePlatform&) {},
     {"  line 2: \"exec: marker|--url\" has no = after exec: all before the line's first = is a "
      "key of its own",
      "Next: edit \"/home/u/s.ini\": write line 2 as exec=marker|--url=x"}},
    {"the empty exec line a first run writes",
     "[landscape]\nexec=\n\n[portrait]\nexec=\n",
     [](FakePlatform&) {},
     {"Next: edit \"/home/u/s.ini\": line 5 is the empty exec line under [portrait]: write the "
      "command after its =, as exec=PROGRAM-OR-DOCUMENT|PARAMETERS"}},
    {"a tab where | belongs, and one among the parameters",
     command("marker\t--a\t--b"),
     [](FakePlatform& p) { p.shellPlans["marker"] = program("/usr/bin/marker"); },
     {"Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=marker|--a<tab>--b, where <tab> stands for a tab"}},
    {"~ and $HOME in the name and in the parameters",
     command("~/bin/marker|~/notes.txt $HOME/b"),
     [](FakePlatform& p) {
         p.environment["HOME"] = "/home/u";
         p.shellPlans["/home/u/bin/marker"] = program("/home/u/bin/marker");
         p.shellPlans["/home/u/bin/marker"].arguments = {"~/notes.txt", "$HOME/b"};
     },
     {"Cause: ~ is not expanded: no shell reads the name",
      "Cause: ~ and $VARIABLES in the parameters are not expanded either: no shell reads them",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=/home/u/bin/marker|/home/u/notes.txt /home/u/b"}},
    {"a comment after the command, without a |",
     command("marker # my reader"),
     [](FakePlatform& p) {
         p.shellPlans["marker"] = program("/usr/bin/marker");
         p.shellPlans["marker"].arguments = {"#", "my", "reader"};
     },
     {"Cause: # and ; after the command begin no comment: the program would get \"# my reader\" "
      "as parameters",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=marker"}},
    {"a document path with a blank, and the | forgotten",
     command("reader /home/me/My Book.pdf"),
     [](FakePlatform& p) {
         p.files["/home/me/My Book.pdf"] = "";
         p.shellPlans["reader"] = program("/usr/bin/reader");
         p.shellPlans["reader"].arguments = {"/home/me/My", "Book.pdf"};
     },
     {"Cause: \"/home/me/My Book.pdf\" exists, and its blanks split it unless it is quoted",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=reader|'/home/me/My Book.pdf'"}},
    {"a document path with an apostrophe and a blank",
     command("reader|/home/me/Bob's Book.pdf"),
     [](FakePlatform& p) {
         p.files["/home/me/Bob's Book.pdf"] = "";
         p.shellPlans["reader"] = obstacle(ShellPlan::Obstacle::openQuote);
         p.shellPlans["reader"].openQuote = 12;
     },
     {"Cause: \"/home/me/Bob's Book.pdf\" exists, and its ' begins a quote and its blanks split "
      "it, unless it stands in double quotes",
      "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
      "exec=reader|\"/home/me/Bob's Book.pdf\""}},
    {"a dangling link at the path",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect =
             blocked(CreationProspect::Obstacle::danglingLink, path, "/home/u/gone.ini");
     },
     {"  missing, and tiltrun could not write the default settings there: \"/home/u/s.ini\" is "
      "a link to \"/home/u/gone.ini\", which does not exist, and tiltrun never writes through "
      "a link",
      "Next: remove the link \"/home/u/s.ini\", or make \"/home/u/gone.ini\""}},
    {"a .save that is a directory",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::saveNotRemovable, path + ".save");
         p.standings[path + ".save"] = {platform::Standing::directory, {}};
     },
     {"  missing, and tiltrun could not write the default settings there: "
      "\"/home/u/s.ini.save\" is a directory, which a save cannot remove",
      "Next: delete \"/home/u/s.ini.save\", then run tiltrun again"}},
    {"another user's .save in a sticky directory",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::saveNotRemovable, path + ".save");
         p.creationProspect.saveReason = CreationProspect::SaveReason::othersInStickyDirectory;
     },
     {"  missing, and tiltrun could not write the default settings there: "
      "\"/home/u/s.ini.save\" belongs to another user in a directory that only lets owners "
      "remove files",
      "Next: have its owner (or root) delete \"/home/u/s.ini.save\", or name a settings file in "
      "a directory of your own"}},
    {"a leftover .save that Windows cannot tell from a link",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::saveNotRemovable, path + ".save");
         p.creationProspect.saveReason = CreationProspect::SaveReason::maybeALink;
     },
     {"  missing, and tiltrun could not write the default settings there: "
      "\"/home/u/s.ini.save\" is left from an interrupted save, and cannot be told from a link "
      "here, so a save does not remove it",
      "Next: delete \"/home/u/s.ini.save\", then run tiltrun again"}},
    {"the save lock held",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::lockHeld, "/home/u");
     },
     {"Next: let the process that holds it end (fuser -v /home/u names it), then run tiltrun "
      "again"}},
    {"~/.config that is a file",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::notADirectory, "/home/u/.config");
         p.creationProspect.madeByFirstRun = true;
     },
     {"Next: move the file \"/home/u/.config\" away, so that a directory can stand there"}},
    {"a file where a directory that is not made stands",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::notADirectory, "/home");
     },
     {"Next: name a settings file in a directory that exists"}},
    {"~/.config that is a dangling relative link",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::danglingLink, "/home/u/.config",
                                      "gone", "/home/u/gone");
     },
     {"Next: remove the link \"/home/u/.config\", or make the directory it names: mkdir -p "
      "/home/u/gone"}},
    {"HOME that does not exist",
     std::nullopt,
     [](FakePlatform& p) {
         p.creationProspect = blocked(CreationProspect::Obstacle::noHome, "/home/gone");
     },
     {"  missing, and tiltrun could not write the default settings there: \"/home/gone\", where "
      "the user's settings directory would be made, does not exist",
      "Next: set HOME (or XDG_CONFIG_HOME) to a directory that exists, or make \"/home/gone\""}},
    {"a directory to make",
     std::nullopt,
     [](FakePlatform& p) { p.creationProspect.directoriesMade = {"/home/u/.config"}; },
     {"  missing: tiltrun would write the default settings there, an empty command for each "
      "orientation, after making \"/home/u/.config\"",
      "Next: edit \"/home/u/s.ini\" and put a line exec=PROGRAM-OR-DOCUMENT|PARAMETERS under "
      "[portrait]"}},
    {"a .tmp left by an interrupted save",
     std::nullopt,
     [](FakePlatform& p) { p.files[path + ".tmp"] = "[portrait]\nexec=old\n"; },
     {"  left over: \"/home/u/s.ini.tmp\": an interrupted save may have left your earlier "
      "settings there",
      "Next: to get your earlier settings back, rename \"/home/u/s.ini.tmp\" to "
      "\"/home/u/s.ini\""}},
    {"a settings path that is a directory",
     std::nullopt,
     [](FakePlatform& p) {
         p.unreadableFiles.insert(path);
         p.standings[path] = {platform::Standing::directory, {}};
     },
     {"  is a directory, not a file: tiltrun reads nothing from it and writes nothing there",
      "Next: name a settings file, not the directory \"/home/u/s.ini\""}},
    {"a FIFO whose end did not come in time",
     std::nullopt,
     [](FakePlatform& p) {
         p.unreadableFiles.insert(path);
         p.standings[path] = {platform::Standing::fifo, {}};
     },
     {"  is a FIFO whose end did not come within 2 s: tiltrun takes nothing from it",
      "Next: have what writes \"/home/u/s.ini\" end it within 2 s, or write the settings to a "
      "file and name that"}},
    {"a device",
     std::nullopt,
     [](FakePlatform& p) {
         p.unreadableFiles.insert(path);
         p.standings[path] = {platform::Standing::other, {}};
     },
     {"  is a device or socket, not a file: tiltrun never opens one",
      "Next: name a settings file, not \"/home/u/s.ini\""}},
    {"control characters, bytes that are not UTF-8, and one section",
     command("\x1b[2Jmark\ter\xff\xc2\x9b\xe2\x80\xae\xc3\xa9"),
     [](FakePlatform&) {},
     {"  loaded: 1 section",
      "Command: [portrait] exec=\\x1B[2Jmark\\ter\\xFF\\u009B\\u202E\xc3\xa9 (line 2)",
      "Program or document: \"\\x1B[2Jmark\\ter\\xFF\\u009B\\u202E\xc3\xa9\"", generic}},
    {"an orientation's section without entries",
     "[landscape]\nexec=x\n[portrait]\n",
     [](FakePlatform&) {},
     {"Command: none: section [portrait] has no key exec"}},
    {"a UTF-16 file, whose lines are numbered too",
     utf16("# mine\r\n[portrait]\r\nexec=nothing\r\nexec=other\r\n"),
     [](FakePlatform&) {},
     {"Command: [portrait] exec=nothing (line 3)",
      "  line 4: exec under [portrait] again; only the first, line 3, counts"}},
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(CheckTest, EachCauseIsNamedWithItsFix) {
    for (const Cause& cause : causes) {
        fakePlatform() = {};
        if (cause.settings) {
            fakePlatform().files[path] = *cause.settings;
        }
        cause.platform(fakePlatform());
        const OptionOutput output = checkMain({}, path);
        EXPECT_EQ(output.status, 1) << cause.name;
        const std::vector<std::string> lines = linesOf(output.standardOutput);
        for (const std::string& line : cause.lines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                << cause.name << ": no line [" << line << "] in:\n"
                << output.standardOutput;
        }
        const std::string next =
            *std::find_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Next: ", 0) == 0; });
        // The generic step only for a name that exists nowhere.
        if (std::find(cause.lines.begin(), cause.lines.end(), generic) == cause.lines.end()) {
            EXPECT_NE(next, generic) << cause.name;
        }
        EXPECT_TRUE(fakePlatform().shellRequests.empty());
    }
}

// A program that starts, with parameters it would not get as meant: the
// report says why, and the line that gives them, and still exits 0.
TEST(CheckTest, ParametersNotAsMeantAreNamed) {
    const struct {
        const char* name;
        std::string exec;
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    } cases[] = {
        {"a comment after the parameters",
         "marker|--x ; note",
         {"--x", ";", "note"},
         {"Note: # and ; after the command begin no comment: the program would get \"; note\" as "
          "parameters",
          "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
          "exec=marker|--x"}},
        {"an empty parameter kept",
         "marker|'' ~/a",
         {"", "~/a"},
         {"Note: ~ and $VARIABLES in the parameters are not expanded: no shell reads them",
          "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
          "exec=marker|'' /home/u/a"}},
        {"a quoted # is meant", "marker|'#x'", {"#x"}, {}},
        {"$VARIABLES, but not in a shell's own code",
         "marker|$HOME/a -c 'echo $HOME'",
         {"$HOME/a", "-c", "echo $HOME"},
         {"Note: ~ and $VARIABLES in the parameters are not expanded: no shell reads them",
          "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
          "exec=marker|/home/u/a -c 'echo $HOME'"}},
    };
    for (const auto& c : cases) {
        fakePlatform() = {};
        fakePlatform().environment["HOME"] = "/home/u";
        fakePlatform().files[path] = command(c.exec);
        ShellPlan plan = program("/usr/bin/marker");
        plan.arguments = c.arguments;
        fakePlatform().shellPlans["marker"] = plan;
        const OptionOutput output = checkMain({}, path);
        EXPECT_EQ(output.status, 0) << c.name;
        const std::vector<std::string> lines = linesOf(output.standardOutput);
        EXPECT_EQ(
            std::vector<std::string>(lines.begin() + 8 + long(c.arguments.size()), lines.end()),
            c.lines)
            << c.name << ":\n"
            << output.standardOutput;
    }
}

// What stands around the settings path: a system file an empty one of the
// user's hides, and a path with ~ that no shell expanded, which is never
// made into a directory named ~.
TEST(CheckTest, SettingsPathsAroundAreNamed) {
    fakePlatform() = {};
    fakePlatform().configDirectories = {"/home/u/.config", {"/etc/xdg"}, false};
    fakePlatform().files["/home/u/.config/tiltrun/tiltrun.ini"] = "";
    fakePlatform().files["/etc/xdg/tiltrun/tiltrun.ini"] = command("marker");
    std::vector<std::string> lines = linesOf(checkMain({}, "").standardOutput);
    for (const char* line :
         {"  also there: \"/etc/xdg/tiltrun/tiltrun.ini\", which does not count: the first file "
          "found in the search order does",
          "Next: edit \"/home/u/.config/tiltrun/tiltrun.ini\" and put a line "
          "exec=PROGRAM-OR-DOCUMENT|PARAMETERS under [portrait], or remove it, so that "
          "\"/etc/xdg/tiltrun/tiltrun.ini\" counts"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }

    fakePlatform() = {};
    fakePlatform().environment["HOME"] = "/home/u";
    fakePlatform().creationProspect = blocked(CreationProspect::Obstacle::noDirectory, "~");
    const std::string report = checkMain({}, "~/reader.ini").standardOutput;
    lines = linesOf(report);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Next: give the settings path as \"/home/u/reader.ini\" where it is "
                        "written (a desktop entry's Exec expands no ~ and no $VARIABLE)"),
              lines.end())
        << report;
    EXPECT_EQ(report.find("mkdir"), std::string::npos) << report;
}

// A document named by a relative path opens from the working directory,
// which whatever starts tiltrun sets: the report names it, and the full path.
TEST(CheckTest, RelativeDocumentNamesTheWorkingDirectory) {
    fakePlatform() = {};
    fakePlatform().files[path] = command("notes.txt");
    ShellPlan document;
    document.kind = ShellPlan::Kind::document;
    document.target = "file:///home/u/notes.txt";
    document.application = "Editor";
    fakePlatform().shellPlans["notes.txt"] = document;
    const OptionOutput output = checkMain({}, path);
    EXPECT_EQ(output.status, 0);
    const std::vector<std::string> lines = linesOf(output.standardOutput);
    for (const char* line :
         {"Note: \"notes.txt\" is found from the working directory, \"/home/u\", which a desktop "
          "or another launcher may set elsewhere",
          "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
          "exec=/home/u/notes.txt"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << line << " in:\n"
            << output.standardOutput;
    }

    // Found only from the home directory: its path from there is the fix.
    fakePlatform() = {};
    fakePlatform().environment["HOME"] = "/home/u";
    fakePlatform().workingDirectory = "/srv";
    fakePlatform().files[path] = command("Books/My Book.pdf");
    document.target = "file:///home/u/Books/My%20Book.pdf";
    fakePlatform().shellPlans["/home/u/Books/My Book.pdf"] = document;
    const OptionOutput fromHome = checkMain({}, path);
    EXPECT_EQ(fromHome.status, 1);
    const std::vector<std::string> homeLines = linesOf(fromHome.standardOutput);
    for (const char* line :
         {"Cause: a relative name is looked for from the working directory, \"/srv\", which "
          "tiltrun takes from what starts it; it exists as ~/Books/My Book.pdf, which no shell "
          "expands here either",
          "Next: edit \"/home/u/s.ini\": write the exec line under [portrait] (line 2) as "
          "exec=/home/u/Books/My Book.pdf"}) {
        EXPECT_NE(std::find(homeLines.begin(), homeLines.end(), line), homeLines.end())
            << line << " in:\n"
            << fromHome.standardOutput;
    }
}

// The report names what opens, and only then says nothing more.
TEST(CheckTest, ProgramThatOpensEndsTheReport) {
    fakePlatform() = {};
    fakePlatform().files[path] = "[portrait]\nexec=marker|a \"b c\"\nexec=second\n";
    ShellPlan plan = program("/usr/bin/marker");
    plan.arguments = {"a", "b c"};
    fakePlatform().shellPlans["marker"] = plan;
    const OptionOutput output = checkMain({}, path);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.standardOutput, "Settings file: \"/home/u/s.ini\"\n"
                                     "  loaded: 1 section\n"
                                     "Screen: 0x0, no display: neither WAYLAND_DISPLAY nor "
                                     "DISPLAY is set\n"
                                     "Orientation: portrait (not wider than tall)\n"
                                     "Command: [portrait] exec=marker|a \"b c\" (line 2)\n"
                                     "Program or document: \"marker\"\n"
                                     "Opens: the program \"/usr/bin/marker\"\n"
                                     "Parameters, one per line (2):\n"
                                     "a\n"
                                     "b c\n");
}

platform::ScreenSize screen(platform::ScreenSource source, int width, int height,
                            const std::string& name, platform::ScreenRule rule) {
    platform::ScreenSize screen;
    screen.source = source;
    screen.width = width;
    screen.height = height;
    screen.name = name;
    screen.rule = rule;
    return screen;
}

// The Screen line names the screen measured and the rule that chose it,
// then the other screens, a name that matched none, or what was tried.
TEST(CheckTest, ScreenLinesNameTheScreenAndItsRule) {
    using platform::ScreenRule;
    using platform::ScreenSource;
    platform::ScreenSize none;
    none.tried = {"the Wayland socket /run/user/1/wayland-0\x1B[2J", "DISPLAY=:55"};
    none.waitedMilliseconds = 2001;
    platform::ScreenSize panel =
        screen(ScreenSource::wayland, 800, 1280, "eDP-1", ScreenRule::builtInPanel);
    panel.others = {{"HDMI-A-1", 1920, 1080}, {"", 640, 480}};
    platform::ScreenSize unknown =
        screen(ScreenSource::x11, 2720, 1280, "screen", ScreenRule::primary);
    unknown.others = {{"LEFT", 1920, 1080}};
    unknown.namedNotFound = true;
    platform::ScreenSize hostile =
        screen(ScreenSource::x11, 2720, 1280, "\x1B]0;x\a", ScreenRule::primary);
    hostile.others = {{"LEFT\n", 1920, 1080}};
    hostile.namedNotFound = true;
    const struct {
        const char* name;
        std::string settings;
        platform::ScreenSize screen;
        std::vector<std::string> lines;
    } cases[] = {
        {"no display answered",
         "",
         none,
         {"Screen: 0x0, no display answered: tried the Wayland socket "
          "/run/user/1/wayland-0\\x1B[2J and DISPLAY=:55, waited 2001 ms"}},
        {"the built-in panel among others",
         "",
         panel,
         {"Screen: 800x1280, Wayland output eDP-1, the built-in panel",
          "  also connected: HDMI-A-1, 1920x1080",
          "  also connected: a screen without a name, 640x480"}},
        {"a name that is no screen's",
         "[screen]\noutput=NOPE\n",
         unknown,
         {"Screen: 2720x1280, X11 monitor screen, the primary monitor",
          "  also connected: LEFT, 1920x1080",
          "  no screen is named \"NOPE\" ([screen] output): the names are screen, LEFT"}},
        {"names with controls, and one sought with a blank",
         "[screen]\noutput=LEFT \n",
         hostile,
         {"Screen: 2720x1280, X11 monitor \\x1B]0;x\\x07, the primary monitor",
          "  also connected: LEFT\\n, 1920x1080",
          "  no screen is named \"LEFT \" ([screen] output): the names are \\x1B]0;x\\x07, "
          "LEFT\\n"}},
        {"a named one",
         "[screen]\noutput=LEFT\n",
         screen(ScreenSource::x11, 1920, 1080, "LEFT", ScreenRule::named),
         {"Screen: 1920x1080, X11 monitor LEFT, named by [screen] output"}},
        {"the root window alone",
         "",
         screen(ScreenSource::x11, 640, 480, "", ScreenRule::first),
         {"Screen: 640x480, the X11 screen, the only screen"}},
        {"Windows",
         "[screen]\noutput=eDP-1\n",
         screen(ScreenSource::system, 1366, 768, "", ScreenRule::primary),
         {"Screen: 1366x768, the primary screen, as the system measures it",
          "  [screen] output=eDP-1 is not used here: tiltrun takes the primary screen"}},
    };
    for (const auto& c : cases) {
        fakePlatform() = {};
        fakePlatform().files[path] = c.settings + command("x");
        fakePlatform().screen = c.screen;
        const std::vector<std::string> lines = linesOf(checkMain({}, path).standardOutput);
        const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("Screen: ", 0) == 0;
        });
        const auto last = std::find_if(first, lines.end(), [](const std::string& line) {
            return line.rfind("Orientation: ", 0) == 0;
        });
        EXPECT_EQ(std::vector<std::string>(first, last), c.lines) << c.name;
        // tiltrun-check asks for every name, to list them.
        ASSERT_EQ(fakePlatform().screenRequests.size(), 1u) << c.name;
        EXPECT_TRUE(fakePlatform().screenRequests[0].allNames) << c.name;
    }
}

} // namespace
} // namespace tiltrun
