// Saving on real files, with faults injected into the system calls: one
// table of cases for what lies on disk afterwards.
#include "platform/posix/posix_deadline.h"
#include "settings/settings_file.h"
#include "tests/support/describe_model.h"
#include "tests/support/faulty_syscalls.h"
#include "tests/support/temporary_directory.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tiltrun {
namespace {

namespace fs = std::filesystem;
using faults::Call;
using testing::describeSections;
using testing::fileBytes;

using Disk = std::map<std::string, std::string>; // file name → bytes

// Runs real saves in a temporary directory and compares every file left there, by name and bytes,
// with what the case expects. A test puts files in place, arms faults, lets saveNewValue load,
// change and save, and then reads the directory back with disk(). The cases trace the steps of a
// save: the new text is written to ".save", the old file moves to ".tmp", ".save" takes the final
// name and ".tmp" goes away. Faults outlive the call that armed them, so they must be cleared
// between cases.
const std::string oldText = "[s]\nk=old\n";
// The saved form puts an empty line after each section, hence the second line end.
const std::string newText = "[s]\nk=new\n\n";
// Differs from both other texts, so a comparison shows whether a side file is the earlier one or
// was written by this save.
const std::string earlierText = "earlier run\n";
const std::string directoryMark = "<directory>";

class SavingTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so no fault is still armed when the temporary
    // directory goes or the next test starts.
    ~SavingTest() override { faults::clearFaults(); }

    void put(const std::string& name, const std::string& bytes) { temporary.write(name, bytes); }

    // The whole directory is listed, so a side file left behind fails a comparison just as wrong
    // bytes do.
    Disk disk() const {
        Disk files;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            files[entry.path().filename()] =
                entry.is_directory() ? directoryMark : fileBytes(entry.path());
        }
        return files;
    }

    // Loads the settings file, sets the one entry to "new" and saves.
    bool saveNewValue() {
        SettingsFile settings(path);
        settings.setValue("s", "k", "new");
        settings.save();
        // True means the save failed: loading an existing file leaves the flag false, and a first
        // save that succeeds clears it.
        return settings.needsWrite();
    }

    testing::TemporaryDirectory temporary;
    // Initialised from the member above, as path is from this one, so the order of declaration
    // must stay.
    const std::string directory = temporary.path();
    std::string path = directory + "/settings.ini";
};

struct SaveCase {
    const char* name;
    Disk before;
    // Arms the faults for the case; an empty function means that none are armed.
    std::function<void()> faults;
    Disk after;
    bool needsWrite;
};

TEST_F(SavingTest, EndsWithTheFilesAndFlagOfEachCase) {
    const auto failRename = [](const char* from) {
        return [=] { faults::failCall(Call::rename, from, EPERM); };
    };
    const SaveCase cases[] = {
        {"settings file present",
         {{"settings.ini", oldText}},
         {},
         {{"settings.ini", newText}},
         false},
        {"first save", {}, {}, {{"settings.ini", newText}}, false},
        {"save file cannot be opened",
         {{"settings.ini", oldText}},
         [] { faults::failCall(Call::open, "settings.ini.save", EACCES); },
         {{"settings.ini", oldText}},
         true},
        {"final rename fails: the old file is moved back",
         {{"settings.ini", oldText}},
         failRename("settings.ini.save"),
         {{"settings.ini", oldText}, {"settings.ini.save", newText}},
         true},
        {"final rename and move back fail",
         {{"settings.ini", oldText}},
         [] {
             faults::failCall(Call::rename, "settings.ini.save", EPERM);
             faults::failCall(Call::rename, "settings.ini.tmp", EPERM);
         },
         {{"settings.ini.tmp", oldText}, {"settings.ini.save", newText}},
         true},
        {"earlier tmp file and a settings file",
         {{"settings.ini", oldText}, {"settings.ini.tmp", earlierText}},
         {},
         {{"settings.ini", oldText},
          {"settings.ini.tmp", earlierText},
          {"settings.ini.save", newText}},
         true},
        // An earlier ".tmp" may hold the user's old settings: it is kept.
        {"earlier tmp file and no settings file",
         {{"settings.ini.tmp", earlierText}},
         {},
         {{"settings.ini", newText}, {"settings.ini.tmp", earlierText}},
         false},
        {"earlier save file",
         {{"settings.ini", oldText}, {"settings.ini.save", earlierText + earlierText}},
         {},
         {{"settings.ini", newText}},
         false},
        // The new text goes only into a ".save" this save created: written
        // into the earlier one, it would end in that one's leftover bytes.
        {"earlier save file that cannot be removed",
         {{"settings.ini", oldText}, {"settings.ini.save", earlierText + earlierText}},
         [] { faults::failCall(Call::unlink, "settings.ini.save", EPERM); },
         {{"settings.ini", oldText}, {"settings.ini.save", earlierText + earlierText}},
         true},
        {"settings file refuses to move",
         {{"settings.ini", oldText}},
         failRename("settings.ini"),
         {{"settings.ini", oldText}, {"settings.ini.save", newText}},
         true},
        // File systems that cannot rename without replacing fall back to a
        // hard link, which never replaces either.
        {"rename unsupported, link instead",
         {{"settings.ini", oldText}},
         [] { faults::failCall(Call::rename, "", EINVAL); },
         {{"settings.ini", newText}},
         false},
        {"rename unsupported, earlier tmp file",
         {{"settings.ini", oldText}, {"settings.ini.tmp", earlierText}},
         [] { faults::failCall(Call::rename, "", ENOSYS); },
         {{"settings.ini", oldText},
          {"settings.ini.tmp", earlierText},
          {"settings.ini.save", newText}},
         true},
    };
    for (const SaveCase& c : cases) {
        temporary.clear();
        for (const auto& [name, bytes] : c.before) {
            put(name, bytes);
        }
        faults::clearFaults();
        if (c.faults) {
            c.faults();
        }
        EXPECT_EQ(saveNewValue(), c.needsWrite) << c.name;
        EXPECT_EQ(disk(), c.after) << c.name;
    }
}

// A failure anywhere in writing the new text leaves everything else as it
// was: the renames rest on the ".save" file holding the whole text.
TEST_F(SavingTest, WriteFailuresMoveNothing) {
    // Closing comes last, so even a failure after all bytes were handed over must count. In each
    // case the unfinished ".save" is gone afterwards.
    for (Call call : {Call::write, Call::sync, Call::close}) {
        put("settings.ini", oldText);
        fs::remove(path + ".save");
        faults::clearFaults();
        faults::failCall(call, "settings.ini.save", EIO);
        EXPECT_TRUE(saveNewValue());
        EXPECT_EQ(disk(), (Disk{{"settings.ini", oldText}})) << int(call);
    }
}

// What stands at ".save" is removed, never opened or followed: the target of
// a link there is untouched, and a FIFO does not block the save.
TEST_F(SavingTest, SaveFileIsNeverFollowed) {
    // For the dangling link this file is never created, so a save that wrote through the link
    // would show up as an extra "victim" on disk.
    const std::string victim = directory + "/victim";
    for (const std::string kind : {"link", "dangling link", "fifo"}) {
        temporary.clear();
        put("settings.ini", oldText);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo((path + ".save").c_str(), 0600), 0);
        } else {
            fs::create_symlink(victim, path + ".save");
            if (kind == "link") {
                put("victim", "victim's own\n");
            }
        }
        EXPECT_FALSE(saveNewValue()) << kind;
        // disk() reads through links and would see the right bytes either way, so the path itself
        // is checked too.
        EXPECT_FALSE(fs::is_symlink(path)) << kind;
        Disk expected = {{"settings.ini", newText}};
        if (kind == "link") {
            expected["victim"] = "victim's own\n";
        }
        EXPECT_EQ(disk(), expected) << kind;
    }
}

// A first save only ever takes a free path: whatever appeared there since
// loading stays as it stands, and no side file is left.
TEST_F(SavingTest, FirstSaveLeavesWhatAppearedMeanwhile) {
    for (const std::string kind : {"file", "dangling link"}) {
        temporary.clear();
        // Loaded while the path is still free, which makes the coming save a first save; the file
        // or link appears only afterwards.
        SettingsFile settings(path);
        ASSERT_TRUE(settings.needsWrite());
        if (kind == "file") {
            put("settings.ini", oldText);
        } else {
            fs::create_symlink(directory + "/elsewhere", path);
        }
        settings.setValue("s", "k", "new");
        settings.save();
        EXPECT_TRUE(settings.needsWrite()) << kind;
        if (kind == "file") {
            // Unlike a blocked save over a loaded file, this one leaves no ".save" with the new
            // text.
            EXPECT_EQ(disk(), (Disk{{"settings.ini", oldText}}));
        } else {
            // The link points at nothing, so the link itself is read and the directory entries are
            // counted instead of comparing bytes.
            EXPECT_EQ(fs::read_symlink(path), directory + "/elsewhere");
            EXPECT_EQ(std::distance(fs::directory_iterator(directory), {}), 1);
        }
    }
}

TEST_F(SavingTest, SaveFileNameTakenByADirectory) {
    put("settings.ini", oldText);
    // The directory is empty, so a removal that also accepts empty directories would take it away;
    // it has to stay, and the old settings must not move.
    fs::create_directory(path + ".save");
    EXPECT_TRUE(saveNewValue());
    EXPECT_EQ(disk(), (Disk{{"settings.ini", oldText}, {"settings.ini.save", directoryMark}}));
}

TEST_F(SavingTest, EveryLaterSaveFailsWhileAnEarlierTmpFileStays) {
    put("settings.ini", oldText);
    put("settings.ini.tmp", earlierText);
    EXPECT_TRUE(saveNewValue());
    // This save also meets the ".save" left by the first one. That file may be replaced, while
    // ".tmp" still blocks the save.
    EXPECT_TRUE(saveNewValue());
    EXPECT_EQ(fileBytes(path), oldText);
    EXPECT_EQ(fileBytes(path + ".tmp"), earlierText);
}

TEST_F(SavingTest, ReplacesTheFileWithoutWritingIntoIt) {
    put("settings.ini", oldText);
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const ino_t before = status.st_ino;
    // The mask belongs to the whole process, so it is put back straight after the save. The check
    // in between is an EXPECT, which carries on after a failure, so the restoring line is still
    // reached.
    const mode_t oldMask = ::umask(027);
    EXPECT_FALSE(saveNewValue());
    ::umask(oldMask);
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The old file still exists while the new one is created, so its inode number cannot be reused
    // and a different number proves a new file.
    EXPECT_NE(status.st_ino, before);
    // The mask applies to the new file: 0666, for instance, becomes 0640 under 027.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Another run's save holds the directory's lock: a save waits for it to
// end, but no longer than its bound, and then leaves everything as it was.
TEST_F(SavingTest, WaitsForAnotherSaveWithinItsBound) {
    using std::chrono::milliseconds;
    for (const milliseconds heldFor : {milliseconds(300), 3 * platform::posix::saveLockLimit}) {
        temporary.clear();
        put("settings.ini", oldText);
        const int other = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        // The other save ends after its time, or once this one has given up.
        const auto start = std::chrono::steady_clock::now();
        std::atomic<bool> done{false};
        std::thread otherSave([&] {
            while (!done && std::chrono::steady_clock::now() < start + heldFor) {
                std::this_thread::sleep_for(milliseconds(5));
            }
            ::close(other);
        });
        const bool failed = saveNewValue();
        const auto took = std::chrono::steady_clock::now() - start;
        done = true;
        otherSave.join();
        if (heldFor < platform::posix::saveLockLimit) {
            EXPECT_FALSE(failed);
            EXPECT_EQ(disk(), (Disk{{"settings.ini", newText}}));
            EXPECT_GE(took, heldFor);
        } else {
            EXPECT_TRUE(failed);
            EXPECT_EQ(disk(), (Disk{{"settings.ini", oldText}}));
            EXPECT_GE(took, platform::posix::saveLockLimit);
            EXPECT_LT(took, platform::posix::saveLockLimit + milliseconds(1000));
        }
    }
}

// The directories a first run makes in the user's configuration directory
// are the user's alone, whatever the umask gives or takes away.
TEST_F(SavingTest, FirstRunDirectoriesAreTheOwnersAlone) {
    const char* const userConfig = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> kept =
        userConfig ? std::optional<std::string>(userConfig) : std::nullopt;
    const std::string config = directory + "/config";
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    for (const mode_t mask : std::initializer_list<mode_t>{0000, 0022, 0077, 0777}) {
        temporary.clear();
        const mode_t userMask = ::umask(mask);
        platform::makeSettingsDirectories(config + "/tiltrun/deeper/tiltrun.ini");
        ::umask(userMask);
        for (const std::string made : {"/config", "/config/tiltrun", "/config/tiltrun/deeper"}) {
            struct stat status;
            ASSERT_EQ(::stat((directory + made).c_str(), &status), 0) << made;
            EXPECT_EQ(status.st_mode & 07777, 0700u) << made << " under umask " << mask;
        }
    }
    if (kept) {
        ::setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(SavingTest, WritesTheCanonicalForm) {
    struct Case {
        std::string fileText;
        std::function<void(SettingsFile&)> change;
        std::string saved;
    };
    // A header without entries is lost on loading, but a section added through the model is
    // written even when empty. In the third case, "top" stands before any header and goes under
    // "[]", the two "[a]" parts merge, "x" without a sign becomes "x=x", and "[b]" disappears.
    const Case cases[] = {
        {"#comment\n\n[empty]\n", {}, ""},
        {"", [](SettingsFile& s) { s.findOrAddSection("no entries", true); }, "[no entries]\n\n"},
        {"top=1\n[a]\nx\n[b]\n[a]\n=y\n", {}, "[]\ntop=1\n\n[a]\nx=x\n=y\n\n"},
        {"[s]\r\nk=v\r\n", {}, "[s]\nk=v\n\n"},
        // Bytes go out as the model holds them, UTF-8 or not.
        {"[caf\xE9]\n\xED\xA0\x80=\xFF\n", {}, "[caf\xE9]\n\xED\xA0\x80=\xFF\n\n"},
    };
    for (const Case& c : cases) {
        put("settings.ini", c.fileText);
        SettingsFile settings(path);
        if (c.change) {
            c.change(settings);
        }
        // Saving writes the file even when needsWrite() is false, which is how an unchanged file
        // gets its canonical form.
        settings.save();
        EXPECT_FALSE(settings.needsWrite());
        EXPECT_EQ(fileBytes(path), c.saved) << c.fileText;
    }
}

TEST_F(SavingTest, RoundTripKeepsTheModelAndTheBytes) {
    put("settings.ini",
        "# mine\n[landscape]\nexec=wide|a b\n\n[portrait]\nexec=tall\nexec=again\n");
    SettingsFile first(path);
    first.save();
    // The comment line is dropped by the first save, so the later bytes are compared with this
    // text and not with the original. The repeated "exec" key must survive.
    const std::string savedOnce = fileBytes(path);
    first.save();
    EXPECT_FALSE(first.needsWrite());
    EXPECT_EQ(fileBytes(path), savedOnce);
    SettingsFile second(path);
    EXPECT_EQ(describeSections(second.sections()), describeSections(first.sections()));
}

TEST_F(SavingTest, PathIsUsedByteForByte) {
    path = directory + "/caf\xE9.ini";
    SettingsFile settings(path);
    settings.save();
    EXPECT_FALSE(settings.needsWrite());
    // A model without sections is saved as an empty file, under the exact bytes of the name and
    // with no side file beside it.
    EXPECT_EQ(disk(), (Disk{{"caf\xE9.ini", ""}}));
}

} // namespace
} // namespace tiltrun
