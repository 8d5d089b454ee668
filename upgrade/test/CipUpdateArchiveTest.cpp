/*
 * Places real tar files under a temporary board root, has the update unpack them and checks four
 * things: the result, the files in the private folder, whether tar was run, and that the rest of
 * the root is unchanged. The tar under the root is a script that logs its runs and then calls the
 * machine's tar, so a refusal made before unpacking can be told from one made after it. Snapshots
 * are compared around the call, which means the archive has to be in place before the first one is
 * taken.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "CipUpdateFixture.h"
#include "sim/fixtures/TarBuilder.h"

namespace cipupdatetest {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// Every path under the board root with its size, apart from the private folder.
std::set<std::string> snapshot(const std::string& root) {
    std::set<std::string> entries;
    const std::string privateFolder = root + CipUpdate::PRIVATE_FOLDER;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string path = it->path().string();
        // The private folder is where unpacking may write, so its content is checked separately
        // through unpacked() and privateFile().
        if (path.rfind(privateFolder, 0) == 0) continue;
        // is_regular_file follows links, so links are ruled out explicitly and listed by path
        // alone. For a plain file the size is part of the entry: one that grows from 3 to 5 bytes
        // changes the set, while new content of equal length does not.
        const bool file = it->is_regular_file() && !it->is_symlink();
        entries.insert(path + (file ? " " + std::to_string(it->file_size()) : ""));
    }
    return entries;
}

class CipArchiveTest : public CipUpdateTest {
protected:
    // Runs after the base constructor and replaces the plain tar script that one wrote.
    CipArchiveTest() {
        // The machine's tar, noting each run in /tar-calls.
        root_.writeFile(
            CipUpdate::TAR,
            "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/../tar-calls\"\nexec tar \"$@\"\n",
            0755);
        // Gives the snapshots a file outside the private folder to watch.
        root_.writeFile("/etc/passwd", "root:x:0:0::/root:/bin/sh\n");
    }

    int unpack(const sim::TarBuilder& archive) {
        archive.writeTo(CipUpdate::ARCHIVE);
        return update_.untarAndVerifyUpdateFiles();
    }
    std::vector<std::string> unpacked() const {
        std::vector<std::string> names;
        // directory_iterator throws when the folder is missing, so a test that expects an empty
        // result also needs the folder itself to exist after a refusal.
        for (const auto& entry : fs::directory_iterator(root_.path() + CipUpdate::PRIVATE_FOLDER))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting lets the tests compare against a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty content
    // also proves that the file is there.
    std::string privateFile(const std::string& name) const {
        std::ifstream in(root_.path() + CipUpdate::PRIVATE_FOLDER + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The log is not cleared between cases: once tar has run, this stays true for the rest of the
    // test.
    bool tarRan() const { return fs::exists(root_.path() + "/tar-calls"); }
};

struct Hostile {
    const char* what;
    sim::TarBuilder archive;
};

TEST_F(CipArchiveTest, AHostileArchiveIsRefusedBeforeTarRunsAndNothingIsWrittenOutside) {
    const std::string app = "application";
    // An archive with an application already in it, so that a refusal comes from the member added
    // to it and not from a missing cipapp.
    auto withApp = [&app] { return sim::TarBuilder().file("cipapp", app); };
    // Besides names that lead outside, the cases cover members that are not plain files and
    // headers that carry a name for another member. In the long name and extended headers the
    // dangerous path is in the data, where a check of the header's own name would not see it.
    const Hostile cases[] = {
        {"absolute name", withApp().file("/home/adminupgrade_user/evil", "x")},
        {"absolute cipapp", sim::TarBuilder().file("/home/cipupdate/cipapp", app)},
        {"dot-dot name", withApp().file("../evil", "x")},
        {"dot-dot inside", withApp().file("./sub/../../evil", "x")},
        {"dot-dot in the prefix",
         withApp().file(std::string(60, 'a') + "/../" + std::string(60, 'b') + "/evil", "x")},
        {"symbolic link as cipapp", sim::TarBuilder().symlink("cipapp", "/etc/passwd")},
        {"symbolic link beside",
         withApp().symlink("cipboot", "../adminupgrade_user/cipupdate.tar")},
        {"hard link as cipapp", sim::TarBuilder().hardLink("cipapp", "/etc/passwd")},
        {"character device", withApp().special("cipfpga", '3')},
        {"block device", withApp().special("disk", '4')},
        {"fifo", withApp().special("cipboot", '6')},
        {"long name header", withApp().member("././@LongLink", 'L', "../../evil")},
        {"extended header",
         withApp().member("./PaxHeaders/cipapp", 'x', "30 path=../../../etc/passwd\n")},
        {"folder carrying data", withApp().member("sub/", '5', "data")},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        c.archive.writeTo(CipUpdate::ARCHIVE);
        // Taken after the archive is written, or the archive itself would show up as a change.
        const std::set<std::string> before = snapshot(root_.path());
        EXPECT_EQ(0, update_.untarAndVerifyUpdateFiles());
        EXPECT_FALSE(tarRan());
        EXPECT_EQ(before, snapshot(root_.path()));
        // An empty folder shows that not even the valid cipapp beside the refused member was
        // unpacked.
        EXPECT_THAT(unpacked(), IsEmpty());
    }
}

TEST_F(CipArchiveTest, ADamagedOrCutArchiveIsRefused) {
    // 600 bytes of data follow a 512-byte header. The cut at 1024 therefore keeps 512 of them and
    // loses 88, and the cut at 300 ends inside the header.
    std::vector<unsigned char> bytes =
        sim::TarBuilder().file("cipapp", std::string(600, 'a')).bytes();
    struct Case {
        const char* what;
        std::vector<unsigned char> archive;
    };
    std::vector<unsigned char> badSum = bytes;
    // Turning 'c' into 'C' lowers the sum of the header's bytes by 32, while the stored sum stays
    // as it was.
    badSum[0] = 'C';
    std::vector<unsigned char> badSize = bytes;
    badSize[124] = 0x80;  // a base-256 size
    const Case cases[] = {
        {"wrong header sum", badSum},
        {"size not in octal", badSize},
        {"cut inside the data", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 1024)},
        {"cut inside a header", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the update reads it.
        std::ofstream(root_.path() + CipUpdate::ARCHIVE, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.archive.data()),
                   static_cast<std::streamsize>(c.archive.size()));
        EXPECT_EQ(0, update_.untarAndVerifyUpdateFiles());
        EXPECT_FALSE(tarRan());
    }
}

TEST_F(CipArchiveTest, OnlyTheThreeFilesAreTakenUnderTheNamesTarWouldGiveThem) {
    // Members that are not wanted do not make the archive refused, they are left out. Both
    // spellings of cipfpga here miss the top-level name: one lies in a folder, the other has two
    // leading "./".
    const sim::TarBuilder archive = sim::TarBuilder()
                                        .directory("./")
                                        .file("./cipapp", "app")
                                        .file("cipboot", "boot")
                                        .file("readme", "notes")
                                        .directory("sub/")
                                        .file("sub/cipfpga", "nested")
                                        .file("././cipfpga", "spelled oddly");
    archive.writeTo(CipUpdate::ARCHIVE);
    const std::set<std::string> before = snapshot(root_.path());
    EXPECT_EQ(1, update_.untarAndVerifyUpdateFiles());
    EXPECT_THAT(unpacked(), ElementsAre("cipapp", "cipboot"));
    EXPECT_EQ("app", privateFile("cipapp"));
    EXPECT_EQ("boot", privateFile("cipboot"));
    std::set<std::string> after = snapshot(root_.path());
    // The log of tar's run is the one change expected outside the private folder. Entries hold
    // path and size, so the entry to erase has to be rebuilt with the log's present size.
    after.erase(root_.path() + "/tar-calls " +
                std::to_string(fs::file_size(root_.path() + "/tar-calls")));
    EXPECT_EQ(before, after);
}

TEST_F(CipArchiveTest, WithoutAnApplicationInTheArchiveNothingIsTaken) {
    // An application left in the upload folder by hand is not the archive's.
    root_.writeFile(std::string(CipUpdate::UPLOAD_FOLDER) + "/cipapp", "stale");
    // In turn: the other two files alone, a folder called cipapp, a cipapp inside a folder, and an
    // archive without members.
    EXPECT_EQ(0, unpack(sim::TarBuilder().file("cipboot", "boot").file("cipfpga", "fpga")));
    EXPECT_EQ(0, unpack(sim::TarBuilder().directory("cipapp/").file("cipapp/x", "x")));
    EXPECT_EQ(0, unpack(sim::TarBuilder().file("sub/cipapp", "nested")));
    EXPECT_EQ(0, unpack(sim::TarBuilder()));
    root_.writeFile(CipUpdate::ARCHIVE, "");
    EXPECT_EQ(0, update_.untarAndVerifyUpdateFiles()) << "an empty file";
    fs::remove(root_.path() + CipUpdate::ARCHIVE);
    EXPECT_EQ(0, update_.untarAndVerifyUpdateFiles()) << "no archive";
}

TEST_F(CipArchiveTest, FilesOfAnEarlierUpgradeAreNeverUsed) {
    ASSERT_EQ(1, unpack(sim::TarBuilder().file("cipapp", "old app").file("cipboot", "old boot")));
    ASSERT_EQ(1, unpack(sim::TarBuilder().file("cipapp", "new app")));
    // cipboot came with the first archive only; finding it here would mean that files of two
    // upgrades were mixed.
    EXPECT_THAT(unpacked(), ElementsAre("cipapp"));
    EXPECT_EQ("new app", privateFile("cipapp"));
    // The upgrade that follows sends the application alone.
    runUpdate();
    for (const Sent& message : messagesToCip()) EXPECT_FALSE(message.isStart(0x1A));
    EXPECT_EQ(0, replyCode());

    // A refused archive also clears what the accepted one before it had left, so a later start
    // cannot pick up the old application.
    EXPECT_EQ(0, unpack(sim::TarBuilder().symlink("cipapp", "/etc/passwd")));
    EXPECT_THAT(unpacked(), IsEmpty());
}

TEST_F(CipArchiveTest, TarsFailureRefusesTheArchive) {
    // The same valid archive serves each case, so only tar's own outcome differs.
    const sim::TarBuilder good = sim::TarBuilder().file("cipapp", "app");
    struct Case {
        const char* what;
        const char* script;
        const char* line;
    };
    // In the first case the machine's tar does its work before the script exits with 2: the exit
    // status decides, even when the files were unpacked. A null script stands for no program at
    // all.
    const Case cases[] = {
        {"exits with 2", "#!/bin/sh\ntar \"$@\"\nexit 2\n", "/bin/tar exited with status 2\n"},
        {"killed by a signal", "#!/bin/sh\nkill -9 $$\n", "/bin/tar was ended by signal 9\n"},
        {"missing", nullptr, "/bin/tar could not be run: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.script != nullptr) {
            root_.writeFile(CipUpdate::TAR, c.script, 0755);
        } else {
            fs::remove(root_.path() + CipUpdate::TAR);
        }
        // Capturing starts before the unpacking and is ended by GetCapturedStdout in each round,
        // since googletest allows one capture of stdout at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, unpack(good));
        EXPECT_THAT(
            testing::internal::GetCapturedStdout(),
            testing::HasSubstr(std::string("CipUpdate::untarAndVerifyUpdateFiles() - ") + c.line));
    }
}

}  // namespace
}  // namespace cipupdatetest
