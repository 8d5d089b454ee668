/*
 * Keeps a path as text and answers questions about it in two ways. Names, parents, equality and
 * the hash come from string work, with the working directory put in front of relative paths.
 * Existence, type, permissions and changes go to the system with the stored path. Most checks pass
 * through exists, which separates a missing file from a failed query, and statusOf, which turns a
 * missing file into an exception. Failures are thrown as pointers that the catching code deletes.
 */
#include "foundation/File.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/LinkedList.h"
#include "platform/Platform.h"

namespace {

// Set in every File hash, so these bits never tell two files apart.
constexpr int HASH_BITS = 0x12D591;

// The C text of a path, for the system calls.
class CPath {
public:
    // Owns the array toCharArray returns. A temporary CPath lives until the end of the full
    // expression, which is long enough for the system call it is passed to.
    explicit CPath(const String& path) : chars_(path.toCharArray()) {}
    const char* get() const { return chars_.get(); }

private:
    std::unique_ptr<char[]> chars_;
};

// The first "/" at or after `from`, or -1.
int slashFrom(const String& p, int from) {
    return from < p.length() ? p.indexOf('/', from) : -1;
}

// An open directory, closed on every way out.
class Directory {
public:
    explicit Directory(const String& path) : dir_(platform::opendir(CPath(path).get())) {}
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        if (dir_ != nullptr) {
            closedir(dir_);
        }
    }

    bool isOpen() const { return dir_ != nullptr; }
    // The next entry; null at the end, or with errno set on a failure. The
    // 64-bit form takes any directory offset, also on a 32-bit system over a
    // file system with large ones.
    const dirent64* next() {
        // readdir64 returns null both at the end and on failure and leaves errno alone at the end,
        // so clearing it first is what tells the two apart.
        errno = 0;
        return readdir64(dir_);
    }
    int close() {
        DIR* dir = dir_;
        // Cleared before closedir, so the destructor does not close the same directory again, even
        // when this close reports a failure.
        dir_ = nullptr;
        return closedir(dir);
    }

private:
    DIR* dir_;
};

}  // namespace

File::File(const char* name) {
    init(String(), name);
}

File::File(const String& name) {
    init(String(), name);
}

File::File(const char* parent, const char* name) {
    init(parent, name);
}

File::File(const String& parent, const String& name) {
    init(parent, name);
}

File::File(const File& parent, const char* name) {
    init(parent.getPath(), name);
}

File::File(const File& parent, const String& name) {
    init(parent.getPath(), name);
}

// Joins parent and name with exactly one separator between them: "/tmp" or "/tmp/" with "a" both
// give "/tmp/a", and an empty parent leaves the name alone. The length limit applies to this
// joined text, not to its absolute form. Because the hash needs the canonical path, construction
// also fails for a path that climbs above the root.
void File::init(String parent, String name) {
    parent = parent.trim();
    name = name.trim();
    if (name.isEmpty()) {
        throw new Exception("File::init: no name!");
    }
    if (parent.isEmpty()) {
        path_ = name;
    } else if (parent.endsWith(separator)) {
        path_ = parent + name;
    } else {
        path_ = parent + separator + name;
    }
    if (path_.length() > MAX_PATH) {
        throw new Exception("File::init: path too long!");
    }
    hash_ = getCanonicalPath().hashCode() | HASH_BITS;
}

bool File::equals(const Object* o) const {
    const File* other = dynamic_cast<const File*>(o);
    // Unequal hashes settle the answer without building either path. The hashes date from
    // construction, while the paths below are worked out at the time of the call.
    if (other == nullptr || other->hash_ != hash_) {
        return false;
    }
    const String mine = getCanonicalPath();
    const String theirs = other->getCanonicalPath();
    return mine.equals(&theirs);
}

String File::toString() const {
    try {
        return getCanonicalPath();
    } catch (Exception* e) {
        delete e;
        return path_;
    }
}

String File::getName() const {
    // Without a "/" the index is -1, so the substring starts at 0 and the whole path is the name.
    return path_.substring(path_.lastIndexOf('/') + 1);
}

String File::getParent() const {
    return getParent(getCanonicalPath());
}

String File::getParent(const String& path) {
    if (path.length() <= 1) {
        return String();
    }
    const int k = path.lastIndexOf('/');
    if (k < 0) {
        return String();
    }
    // A slash at index 0 is the root itself; cutting before it would give an empty string instead
    // of "/".
    return k == 0 ? String(separator) : path.substring(0, k);
}

bool File::isAbsolute() const {
    return path_.startsWith(separator);
}

String File::getAbsolutePath() const {
    if (isAbsolute()) {
        return path_;
    }
    char cwd[PATH_MAX];
    if (platform::getcwd(cwd, sizeof cwd) == nullptr) {
        throw new IoException("File::getAbsolutePath: getcwd");
    }
    String absolute(cwd);
    // In the root directory the text is already "/", and a second separator would give "//a".
    if (!absolute.endsWith(separator)) {
        absolute += separator;
    }
    return absolute + path_;
}

// Removes "." steps before resolving ".." steps, and that order matters: in "/a/./../b" the ".."
// would otherwise cancel the "." and leave "/a/b", whereas now the path becomes "/a/../b" and then
// "/b". The work is purely textual, so a ".." after a symbolic link cancels the link's name.
String File::getCanonicalPath() const {
    String p = getAbsolutePath();
    // "/./" steps.
    for (int i = 0; i <= p.length() - 3;) {
        i = slashFrom(p, i);
        if (i < 0 || i > p.length() - 3) {
            break;
        }
        if (p.regionMatches(i, "/./", 0, 3)) {
            // i stays where it is, because the text moved up may start with another "/./":
            // "/a/././b" needs two passes at index 2.
            p = p.substring(0, i) + p.substring(i + 2);
        } else {
            ++i;
        }
    }
    if (p.endsWith("/.")) {
        p = p.substring(0, p.length() - 2);
    }
    // "/../" steps; a trailing "/.." stays.
    for (int i = 0; i <= p.length() - 4;) {
        i = slashFrom(p, i);
        if (i < 0 || i > p.length() - 4) {
            break;
        }
        if (p.regionMatches(i, "/../", 0, 4)) {
            // Drops the step before the ".."; for "/a/b/../c", i is 4, q is "/a" and rest is "/c",
            // giving "/a/c".
            const String q = getParent(p.substring(0, i));
            const String rest = p.substring(i + 3);
            // A q of "/" is left out because rest already starts with a slash.
            p = q.length() > 1 ? q + rest : rest;
            // Resumes at the last character of q, so a following ".." is found too. An empty q
            // means there was no step left to drop; it makes i -1 and the path is refused.
            i = q.length() - 1;
            if (i < 0) {
                throw new IoException("File::getCanonicalPath: invalid path!");
            }
        } else {
            ++i;
        }
    }
    return p;
}

bool File::exists() const {
    struct stat st {};
    if (platform::stat(CPath(path_).get(), &st) == 0) {
        return true;
    }
    // Only ENOENT counts as absent. Other failures throw, so false is never a guess; a path that
    // leads through a plain file, for instance, fails with ENOTDIR and ends in the IoException.
    if (errno == ENOENT) {
        return false;
    }
    if (errno == EACCES) {
        throw new SecurityException("File::exists");
    }
    throw new IoException("File::exists");
}

namespace {

// The status of an existing file; `missing` is the text of the failure when
// it does not exist.
struct stat statusOf(const File& file, const char* missing) {
    struct stat st {};
    // exists runs first so that a denied or failed query keeps its own exception; `missing` also
    // covers a file that disappears between the two calls.
    if (!file.exists() || platform::stat(CPath(file.getPath()).get(), &st) != 0) {
        throw new IoException(missing);
    }
    return st;
}

}  // namespace

bool File::isFile() const {
    return S_ISREG(statusOf(*this, "File::isFile: file does not exist!").st_mode);
}

bool File::isDirectory() const {
    return S_ISDIR(statusOf(*this, "File::isDirectory: file does not exist!").st_mode);
}

int File::length() const {
    if (!isFile()) {
        throw new IoException("File::length: not a file!");
    }
    return static_cast<int>(statusOf(*this, "File::length: not a file!").st_size);
}

bool File::permitted(int others, int group, int owner, const char* missing) const {
    // With mode 0644 a read check is true at the others bit, without looking at any id. With 0600
    // it falls through to the owner bit and compares the real user id with the file's owner.
    const struct stat st = statusOf(*this, missing);
    if ((st.st_mode & others) != 0) {
        return true;
    }
    if ((st.st_mode & group) != 0) {
        return getgid() == st.st_gid;
    }
    if ((st.st_mode & owner) != 0) {
        return getuid() == st.st_uid;
    }
    return false;
}

bool File::canRead() const {
    return permitted(S_IROTH, S_IRGRP, S_IRUSR, "File::canRead: file does not exist!");
}

bool File::canWrite() const {
    return permitted(S_IWOTH, S_IWGRP, S_IWUSR, "File::canWrite: file does not exist!");
}

void File::createDirectory() const {
    if (exists()) {
        throw new IoException("File::createDirectory: file exists!");
    }
    if (platform::mkdir(CPath(path_).get(), 0755) != 0) {
        throw new IoException("File::createDirectory");
    }
}

void File::createDirectories() const {
    // The canonical form gives real ancestors even for a relative path. If only "/a" exists,
    // "/a/b/c" recurses once to make "/a/b" and then makes itself. The recursion stops at an
    // existing directory, or at the root, whose parent is empty. A target that already exists is
    // refused by createDirectory.
    const String q = getParent(getCanonicalPath());
    if (!q.isEmpty()) {
        const File parent(q);
        // Asked before isDirectory, which throws for a missing file.
        if (!parent.exists()) {
            parent.createDirectories();
        } else if (!parent.isDirectory()) {
            throw new IoException("File::createDirectories");
        }
    }
    createDirectory();
}

void File::remove() const {
    if (!exists()) {
        throw new IoException("File::remove: file does not exist!");
    }
    const CPath path(path_);
    // The two kinds need different calls: rmdir takes only an empty directory, and unlink is for
    // everything else.
    const int result = isDirectory() ? platform::rmdir(path.get()) : platform::unlink(path.get());
    if (result != 0) {
        if (errno == EACCES) {
            throw new IoException("File::remove: no permission!");
        }
        if (errno == ENOTEMPTY) {
            throw new IoException("File::remove: directory not empty!");
        }
        throw new IoException("File::remove");
    }
}

void File::renameTo(File destination) const {
    if (!exists()) {
        throw new IoException("File::renameTo: file does not exist!");
    }
    // A relative destination is resolved against the working directory, not this file's directory.
    // This object keeps its old path afterwards.
    if (platform::rename(CPath(path_).get(), CPath(destination.path_).get()) != 0) {
        throw new IoException("File::renameTo");
    }
}

List* File::list(FileFilter& filter) const {
    if (!isDirectory()) {
        throw new IoException("File::list: not a directory!");
    }
    Directory dir(path_);
    if (!dir.isOpen()) {
        throw new IoException("File::list: opendir");
    }
    // Names are gathered here first and the list is built only after reading and closing have
    // succeeded, so an exception before that frees them all.
    std::vector<std::unique_ptr<String>> names;
    while (const dirent64* entry = dir.next()) {
        std::unique_ptr<File> file;
        try {
            // The File, and below it the String, copy the name, since the entry may be overwritten
            // by the next read.
            file = std::make_unique<File>(path_, entry->d_name);
        } catch (Exception* e) {
            // A name that makes no valid path is left out.
            delete e;
            continue;
        }
        if (filter.accept(*file)) {
            names.push_back(std::make_unique<String>(entry->d_name));
        }
    }
    // Still the value from the last next call, which clears errno just before reading; nothing
    // runs between its null result and this test.
    if (errno != 0) {
        throw new IoException("File::list: readdir");
    }
    if (dir.close() != 0) {
        throw new IoException("File::list: closedir");
    }
    LinkedList* list = new LinkedList();
    for (std::unique_ptr<String>& name : names) {
        // The list does not own its elements, so release passes each String on to the caller.
        list->add(name.release());
    }
    return list;
}

List* File::list() const {
    DefaultFileFilter all;
    return list(all);
}
