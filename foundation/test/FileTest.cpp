/*
 * Checks File and FileDescriptor by their results and by the exact text of the exceptions they
 * throw. The File tests build real files through root_ and then name them to File by board path,
 * such as /data/f, while direct system calls such as chmod and stat need the host path from
 * hostPath. The working directory sits in the root's /home during each File test, which is why a
 * relative name such as x is expected to become /home/x. The FileDescriptor test only compares
 * handle values and opens nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/File.h"
#include "foundation/FileDescriptor.h"
#include "platform/Platform.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// A board root with the working directory at its /home.
class FileTest : public ::testing::Test {
protected:
    // The old working directory is saved before anything moves, because TearDown has no other way
    // back. Writing .keep comes before chdir so that /home is there to enter.
    void SetUp() override {
        ASSERT_NE(nullptr, ::getcwd(previous_, sizeof previous_));
        root_.writeFile("/home/.keep", "");
        ASSERT_EQ(0, ::chdir((root_.path() + "/home").c_str()));
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow. This runs before root_ is destroyed, so the process is no longer standing inside the
    // temporary tree when that goes.
    void TearDown() override { ASSERT_EQ(0, ::chdir(previous_)); }

    std::string hostPath(const std::string& boardPath) const { return root_.path() + boardPath; }
    // Returns the entry names of a directory in sorted order, since the order in which a directory
    // yields its entries is not fixed. The caller owns both the list and its elements: remove(0)
    // takes each name out and the unique_ptr then frees it.
    std::vector<std::string> names(const File& dir) {
        const std::unique_ptr<List> list(dir.list());
        std::vector<std::string> out;
        while (!list->isEmpty()) {
            std::unique_ptr<Object> name(list->remove(0));
            out.push_back(text(name->toString()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    sim::TempBoardRoot root_;
    char previous_[PATH_MAX];
};

TEST_F(FileTest, PathIsJoinedFromTrimmedParts) {
    // Blanks and tabs are trimmed at both ends of each part, and a parent that already ends in a
    // slash gets no second one.
    EXPECT_EQ("/tmp/x", text(File(" /tmp/x \t").getPath()));
    EXPECT_EQ("/tmp/x", text(File("/tmp/", "x").getPath()));
    EXPECT_EQ("/tmp/x", text(File("/tmp", " x").getPath()));
    // An empty parent adds no slash, so the result stays relative.
    EXPECT_EQ("x", text(File("", "x").getPath()));
    EXPECT_EQ("/tmp/x", text(File(File("/tmp"), String("x")).getPath()));
    EXPECT_EQ("x", text(File("/tmp/x").getName()));
    EXPECT_EQ("x", text(File("x").getName()));
    EXPECT_TRUE(File("/x").isAbsolute());
    EXPECT_FALSE(File("x").isAbsolute());
    // A name that trims to nothing is refused just like an empty one, with or without a parent.
    EXPECT_EQ("Exception {message: File::init: no name!}", thrown([] { File(" \t "); }));
    EXPECT_EQ("Exception {message: File::init: no name!}", thrown([] { File("/tmp", ""); }));
    // One slash and 4093 letters make 4094 characters, the longest path accepted. Adding one more
    // letter makes the constructor throw.
    const std::string longest = "/" + std::string(4093, 'a');
    EXPECT_EQ(4094, File(longest.c_str()).getPath().length());
    EXPECT_EQ("Exception {message: File::init: path too long!}",
              thrown([&] { File((longest + "a").c_str()); }));
}

TEST_F(FileTest, CanonicalPathIsWorkedOutAgainstTheWorkingDirectory) {
    // Relative paths get the working directory in front before dots are resolved: a/./b/../c
    // becomes /home/a/./b/../c and then /home/a/c. The results are board paths, without the host
    // directory of the root. Three rows pin special outcomes: /a/.. comes back unchanged, /./.
    // gives an empty text, and a double slash is kept.
    struct Case {
        const char* path;
        const char* canonical;
    } cases[] = {
        {"a/./b/../c", "/home/a/c"}, {"/a/b/.", "/a/b"}, {"/a/b/../../c", "/c"},
        {"/a/..", "/a/.."},          {"/./.", ""},       {"x", "/home/x"},
        {"/a//b", "/a//b"},          {"./x", "/home/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.canonical, text(File(c.path).getCanonicalPath())) << c.path;
    }
    EXPECT_EQ("/home/a", text(File("a").getAbsolutePath()));
    EXPECT_EQ("/home/x", text(File("x").toString()));
    // Climbing above the root is an error. In the second case /home/../../x uses up home with the
    // first pair of dots and has nothing left for the second.
    EXPECT_EQ("IoException {message: File::getCanonicalPath: invalid path!}",
              thrown([] { File("/../x"); }));
    EXPECT_EQ("IoException {message: File::getCanonicalPath: invalid path!}",
              thrown([] { File("../../x"); }));
}

TEST_F(FileTest, EqualityAndHashFollowTheCanonicalPath) {
    const File x("/tmp/x");
    const File same("/tmp/./x");
    const File other("/tmp/y");
    EXPECT_TRUE(x.equals(&same));
    EXPECT_EQ(x.hashCode(), same.hashCode());
    // Masking and comparing with the same constant requires all of its bits to be set in the hash
    // and leaves the remaining bits open.
    EXPECT_EQ(0x12D591, x.hashCode() & 0x12D591);
    EXPECT_FALSE(x.equals(&other));
    EXPECT_FALSE(x.equals(nullptr));
    const String path("/tmp/x");
    // A String with the same text is still not equal, as the type of the argument counts too.
    EXPECT_FALSE(x.equals(&path));
    const File relative("x");
    const File absolute("/home/x");
    // A relative and an absolute File can be equal, so the answer depends on the working directory
    // at the time of the comparison.
    EXPECT_TRUE(relative.equals(&absolute));
    const std::unique_ptr<Object> copy(x.clone());
    EXPECT_TRUE(x.equals(copy.get()));
    EXPECT_EQ(x.hashCode(), copy->hashCode());
}

TEST_F(FileTest, Parents) {
    // The root has no parent and gives an empty text, not an exception.
    EXPECT_EQ("", text(File("/").getParent()));
    EXPECT_EQ("/", text(File("/a").getParent()));
    EXPECT_EQ("/a", text(File("/a/b").getParent()));
    // The parent comes from the resolved path: x is /home/x here, so a bare name has a parent as
    // well.
    EXPECT_EQ("/home", text(File("x").getParent()));
    EXPECT_EQ("", text(File::getParent("")));
}

TEST_F(FileTest, QueriesOnExistingAndMissingFiles) {
    root_.writeFile("/data/f", "12345");
    const File file("/data/f");
    const File dir("/data");
    const File missing("/data/missing");
    EXPECT_TRUE(file.exists());
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(file.isDirectory());
    EXPECT_EQ(5, file.length());
    EXPECT_TRUE(dir.isDirectory());
    EXPECT_FALSE(dir.isFile());
    // For a missing file exists simply answers false, while the other queries below throw, so
    // callers have to ask exists first if absence is normal for them.
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ("IoException {message: File::isFile: file does not exist!}",
              thrown([&] { missing.isFile(); }));
    EXPECT_EQ("IoException {message: File::isDirectory: file does not exist!}",
              thrown([&] { missing.isDirectory(); }));
    // The directory is present, yet length throws, since it answers for regular files only.
    EXPECT_EQ("IoException {message: File::length: not a file!}", thrown([&] { dir.length(); }));
    EXPECT_EQ("IoException {message: File::canRead: file does not exist!}",
              thrown([&] { missing.canRead(); }));
    EXPECT_EQ("IoException {message: File::canWrite: file does not exist!}",
              thrown([&] { missing.canWrite(); }));
    // A path through a regular file is an error of the system, not a missing file.
    EXPECT_EQ("IoException {message: File::exists}", thrown([] { File("/data/f/x").exists(); }));
}

TEST_F(FileTest, AccessBitsOfOthersGroupAndOwner) {
    root_.writeFile("/data/f", "x");
    const File file("/data/f");
    const std::string host = hostPath("/data/f");
    // Most rows set a single permission bit. The system would look only at the owner's bits for a
    // file of this user and refuse a read with mode 0004, but canRead is expected to be true
    // there. One matching bit in any of the three classes is enough for File.
    struct Case {
        mode_t mode;
        bool read, write;
    } cases[] = {
        {0000, false, false}, {0004, true, false}, {0002, false, true}, {0040, true, false},
        {0020, false, true},  {0400, true, false}, {0200, false, true}, {0666, true, true},
    };
    // The file belongs to this process's user and group.
    for (const Case& c : cases) {
        ASSERT_EQ(0, ::chmod(host.c_str(), c.mode));
        EXPECT_EQ(c.read, file.canRead()) << std::oct << c.mode;
        EXPECT_EQ(c.write, file.canWrite()) << std::oct << c.mode;
    }
}

TEST_F(FileTest, CreateDirectories) {
    root_.writeFile("/a/.keep", "");
    const File deep("/a/b/c");
    // Only /a exists at this point, so b has to be made before c.
    deep.createDirectories();
    EXPECT_TRUE(File("/a/b").isDirectory());
    EXPECT_TRUE(deep.isDirectory());
    // Asking for a directory that is already there is an error for both methods, not a silent
    // success.
    EXPECT_EQ("IoException {message: File::createDirectory: file exists!}",
              thrown([&] { deep.createDirectories(); }));
    EXPECT_EQ("IoException {message: File::createDirectory: file exists!}",
              thrown([&] { deep.createDirectory(); }));
    root_.writeFile("/f/plain", "");
    // A parent that is a regular file stops the walk, and the text names createDirectories instead
    // of the single step.
    EXPECT_EQ("IoException {message: File::createDirectories}",
              thrown([] { File("/f/plain/c").createDirectories(); }));
    File("relative/dir").createDirectories();
    EXPECT_TRUE(File("/home/relative/dir").isDirectory());
    struct stat st {};
    ASSERT_EQ(0, ::stat(hostPath("/a/b").c_str(), &st));
    // The mask can only be read by setting a new one, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // New directories ask for 0755 and the process mask takes bits away: a mask of 022 leaves
    // 0755, one of 077 leaves 0700.
    EXPECT_EQ(0755 & ~mask, st.st_mode & 0777);
    // createDirectory makes just the last level, so a missing parent is a failure.
    EXPECT_EQ("IoException {message: File::createDirectory}",
              thrown([] { File("/none/x").createDirectory(); }));
}

TEST_F(FileTest, RemoveAndRename) {
    root_.writeFile("/d/full/f", "x");
    root_.writeFile("/d/g", "x");
    File("/d/empty").createDirectory();
    File("/d/empty").remove();
    EXPECT_FALSE(File("/d/empty").exists());
    EXPECT_EQ("IoException {message: File::remove: directory not empty!}",
              thrown([] { File("/d/full").remove(); }));
    EXPECT_EQ("IoException {message: File::remove: file does not exist!}",
              thrown([] { File("/d/none").remove(); }));
    File("/d/g").renameTo(File("/d/h"));
    EXPECT_FALSE(File("/d/g").exists());
    EXPECT_TRUE(File("/d/h").isFile());
    EXPECT_EQ("IoException {message: File::renameTo: file does not exist!}",
              thrown([] { File("/d/g").renameTo(File("/d/i")); }));
    // The target's directory does not exist. The failed rename leaves the source where it was, and
    // the remove below relies on that.
    EXPECT_EQ("IoException {message: File::renameTo}",
              thrown([] { File("/d/h").renameTo(File("/none/i")); }));
    File("/d/h").remove();
    EXPECT_FALSE(File("/d/h").exists());
}

TEST_F(FileTest, ListNamesEveryEntry) {
    root_.writeFile("/dir/x", "");
    root_.writeFile("/dir/y", "");
    // The entries for the directory itself and its parent are part of the listing, so callers that
    // want only real content must filter them out.
    EXPECT_EQ((std::vector<std::string>{".", "..", "x", "y"}), names(File("/dir")));
    // Both dot entries are directories and fall away, leaving x and y. Since isFile throws for a
    // missing file, the filter must be handed a File that is already joined to /dir; a bare x
    // would be looked up in /home.
    class OnlyFiles : public FileFilter {
    public:
        bool accept(File f) override { return f.isFile(); }
    } onlyFiles;
    const std::unique_ptr<List> files(File("/dir").list(onlyFiles));
    EXPECT_EQ(2, files->size());
    // A filtered list also leaves its elements to the caller, and deleting the list alone would
    // leak them.
    while (!files->isEmpty()) {
        delete files->remove(0);
    }
    EXPECT_EQ("IoException {message: File::list: not a directory!}",
              thrown([] { File("/dir/x").list(); }));
    // The text comes from isDirectory, which list consults first, so a missing directory reads
    // differently from a path that is a plain file.
    EXPECT_EQ("IoException {message: File::isDirectory: file does not exist!}",
              thrown([] { File("/nodir").list(); }));
}

// An entry whose name makes no valid File is left out, and the listing goes on.
TEST_F(FileTest, ListSkipsNamesThatMakeNoPath) {
    root_.writeFile("/dir/ok", "");
    // This name is legal on disk but trims to nothing, which the File constructor refuses with an
    // exception.
    root_.writeFile("/dir/ \t", "");
    EXPECT_EQ((std::vector<std::string>{".", "..", "ok"}), names(File("/dir")));
}

// Equality goes by handle number, so a copy equals its source. A default descriptor holds -1 and
// is not valid, and the standard handles carry 0, 1 and 2.
TEST(FileDescriptorTest, ValueAndStandardHandles) {
    const FileDescriptor five(5);
    const FileDescriptor alsoFive(five);
    const FileDescriptor none;
    EXPECT_TRUE(five.equals(&alsoFive));
    EXPECT_FALSE(five.equals(&none));
    EXPECT_FALSE(none.valid());
    EXPECT_TRUE(five.valid());
    const String notADescriptor("5");
    EXPECT_FALSE(five.equals(&notADescriptor));
    EXPECT_EQ("FileDescriptor [nativeHandle=0]", text(FileDescriptor::in.toString()));
    EXPECT_EQ("FileDescriptor [nativeHandle=-1]", text(none.toString()));
    EXPECT_EQ(1, FileDescriptor::out.getNativeHandle());
    EXPECT_EQ(2, FileDescriptor::err.getNativeHandle());
}

}  // namespace
