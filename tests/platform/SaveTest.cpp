// Saving: written beside the target and renamed, so nothing that was there is
// lost; special files are refused, links followed, modes kept; a signal
// during a save removes its temporary file.
#include "kirotext/KiroFlash.h"
#include "kirotext/KiroSave.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kirotext;
namespace fs = std::filesystem;

namespace {

// A fresh folder of its own for each test, removed afterwards.
struct TFolder {
    fs::path Path;
    TFolder() {
        std::string Name = (fs::temp_directory_path() / "kirotext-save-XXXXXX").string();
        Path = mkdtemp(Name.data());
    }
    ~TFolder() { fs::remove_all(Path); }
    std::string operator/(const std::string& Name) const { return (Path / Name).string(); }
    // Everything in the folder, by name.
    std::vector<std::string> Names() const {
        std::vector<std::string> Out;
        for (const auto& E : fs::directory_iterator(Path))
            Out.push_back(E.path().filename().string());
        std::sort(Out.begin(), Out.end());
        return Out;
    }
};

void Put(const std::string& Path, const std::string& Text) { std::ofstream(Path) << Text; }

std::string Get(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// A movie whose file is a few kilobytes: a font with its outlines.
std::unique_ptr<TFlashMovie> SomeMovie() {
    auto Movie = std::make_unique<TFlashMovie>(100, 100, 12.0);
    TFont Font;
    Font.Size = 20;
    TFlashText* Text = Movie->AddTextW(u"The quick brown fox jumps over the lazy dog", recRGBA{},
                                       Movie->AddFont(Font), 0.0, 0.0, 0);
    Movie->Root()->PlaceObject(Text, 1);
    Movie->Root()->ShowFrame(1);
    return Movie;
}

const std::vector<std::uint8_t> kBytes = {'n', 'e', 'w'};

} // namespace

// A write that fails (here: past the file size limit, as on a full disk)
// leaves the earlier file as it was and no temporary file.
TEST(Save, AFailedWriteKeepsTheEarlierFileAndLeavesNothingElse) {
    TFolder Dir;
    const std::string Path = Dir / "a.swf";
    Put(Path, "earlier");
    const std::unique_ptr<TFlashMovie> Movie = SomeMovie();
    std::ostringstream Whole;
    Movie->SaveToStream(Whole);
    ASSERT_GT(Whole.str().size(), 2048u);

    struct rlimit Old;
    getrlimit(RLIMIT_FSIZE, &Old);
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Small = Old;
    Small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &Small);
    EXPECT_THROW(Movie->SaveToFile(Path), Exception);
    EXPECT_THROW(SaveFileAtomically(Path, [&](std::ostream& Out) { Movie->SaveToStream(Out); }),
                 Exception);
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);

    EXPECT_EQ(Get(Path), "earlier");
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"a.swf"});

    // A writer that raises: its exception passes, the file stays.
    struct TOwn {};
    EXPECT_THROW(SaveFileAtomically(Path,
                                    [](std::ostream& Out) {
                                        Out << "half";
                                        throw TOwn{};
                                    }),
                 TOwn);
    EXPECT_EQ(Get(Path), "earlier");
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"a.swf"});

    // And a write that succeeds replaces it.
    Movie->SaveToFile(Path);
    EXPECT_EQ(Get(Path), Whole.str());
    EXPECT_EQ(SaveFileAtomically(Path, kBytes), 3u);
    EXPECT_EQ(Get(Path), "new");
}

// What is not a regular file is refused before anything is written, and stays.
TEST(Save, RefusesWhatIsNotARegularFile) {
    TFolder Dir;
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(Dir / "folder");
    fs::create_symlink("fifo", Dir / "link-to-fifo");
    fs::create_symlink("loop", Dir / "loop");
    const std::unique_ptr<TFlashMovie> Movie = SomeMovie();
    for (const std::string Name : {"fifo", "folder", "link-to-fifo", "loop"}) {
        SCOPED_TRACE(Name);
        EXPECT_THROW(CheckSaveTarget(Dir / Name), ESaveTargetError);
        EXPECT_THROW(Movie->SaveToFile(Dir / Name), ESaveTargetError);
        EXPECT_THROW(SaveFileAtomically(Dir / Name, kBytes), ESaveTargetError);
    }
    EXPECT_TRUE(fs::is_fifo(Dir / "fifo"));
    EXPECT_TRUE(fs::is_directory(Dir / "folder"));
    EXPECT_TRUE(fs::is_empty(Dir / "folder"));
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"fifo", "folder", "link-to-fifo", "loop"}));
    // A device node is not replaced either (and not written to).
    EXPECT_THROW(SaveFileAtomically("/dev/null", kBytes), ESaveTargetError);
    struct stat St;
    ASSERT_EQ(stat("/dev/null", &St), 0);
    EXPECT_TRUE(S_ISCHR(St.st_mode));
}

// A symbolic link is followed, through relative and chained links; the links
// stay links, and a dangling link gets the file it names.
TEST(Save, WritesThroughSymbolicLinks) {
    TFolder Dir;
    fs::create_directory(Dir / "sub");
    Put(Dir / "sub/target.swf", "earlier");
    fs::create_symlink("sub/target.swf", Dir / "link1");
    fs::create_symlink(Dir / "link1", Dir / "link2"); // absolute, to a link
    fs::create_symlink("new.swf", Dir / "sub/dangling");

    SaveFileAtomically(Dir / "link2", kBytes);
    EXPECT_TRUE(fs::is_symlink(Dir / "link1"));
    EXPECT_TRUE(fs::is_symlink(Dir / "link2"));
    EXPECT_EQ(Get(Dir / "sub/target.swf"), "new");

    SaveFileAtomically(Dir / "sub/dangling", kBytes);
    EXPECT_TRUE(fs::is_symlink(Dir / "sub/dangling"));
    EXPECT_EQ(Get(Dir / "sub/new.swf"), "new");
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"link1", "link2", "sub"}));
}

// An existing file keeps its permission bits; a new one gets those of any new
// file under the umask.
TEST(Save, KeepsTheModesOfTheFileItReplaces) {
    TFolder Dir;
    const mode_t OldMask = umask(022);
    for (const mode_t Mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
        const std::string Path = Dir / "kept.swf";
        fs::remove(Path);
        Put(Path, "earlier");
        ASSERT_EQ(chmod(Path.c_str(), Mode), 0);
        SaveFileAtomically(Path, kBytes);
        struct stat St;
        ASSERT_EQ(stat(Path.c_str(), &St), 0);
        EXPECT_EQ(St.st_mode & 07777, Mode);
        EXPECT_EQ(Get(Path), "new");
    }
    SaveFileAtomically(Dir / "fresh.swf", kBytes);
    struct stat St;
    ASSERT_EQ(stat((Dir / "fresh.swf").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, 0644u);
    umask(OldMask);

    // The owner too, where the process may give it (as root, any owner).
    if (geteuid() == 0) {
        const std::string Path = Dir / "owned.swf";
        Put(Path, "earlier");
        ASSERT_EQ(chown(Path.c_str(), 65534, 65534), 0);
        SaveFileAtomically(Path, kBytes);
        ASSERT_EQ(stat(Path.c_str(), &St), 0);
        EXPECT_EQ(St.st_uid, 65534u);
        EXPECT_EQ(St.st_gid, 65534u);
    }
}

// A signal in the middle of a save removes the temporary file and ends the
// process as the signal does; the earlier file stays.
TEST(Save, ASignalDuringASaveRemovesItsTemporaryFile) {
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(Signal);
        TFolder Dir;
        const std::string Path = Dir / "a.swf";
        Put(Path, "earlier");
        int Ready[2];
        ASSERT_EQ(pipe(Ready), 0);
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            close(Ready[0]);
            for (int S : {SIGINT, SIGTERM, SIGHUP})
                std::signal(S, SIG_DFL);
            RemoveTemporaryFilesOnSignals();
            SaveFileAtomically(Path, [&](std::ostream& Out) {
                Out << "half of it";
                Out.flush();
                const char C = 1;
                (void)!write(Ready[1], &C, 1);
                for (;;)
                    pause();
            });
            _exit(0);
        }
        close(Ready[1]);
        char C;
        ASSERT_EQ(read(Ready[0], &C, 1), 1);
        close(Ready[0]);
        EXPECT_EQ(Dir.Names().size(), 2u); // the file and the temporary one
        kill(Child, Signal);
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        EXPECT_TRUE(WIFSIGNALED(Status));
        EXPECT_EQ(WTERMSIG(Status), Signal);
        EXPECT_EQ(Dir.Names(), std::vector<std::string>{"a.swf"});
        EXPECT_EQ(Get(Path), "earlier");
    }
}
