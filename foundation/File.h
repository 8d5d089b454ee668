#pragma once

#include "foundation/List.h"
#include "foundation/String.h"

class File;

// Chooses the entries File::list returns.
class FileFilter {
public:
    FileFilter() = default;
    virtual ~FileFilter() = default;
    virtual bool accept(File file) = 0;

protected:
    FileFilter(const FileFilter&) = default;
    FileFilter& operator=(const FileFilter&) = default;
};

// A file or directory named by its path. Its absolute and canonical forms
// are worked out textually against the working directory (links are not
// followed, the file need not exist); questions and changes go to the file
// system through the platform layer, on the stored path.
class File : public Object {
public:
    class DefaultFileFilter;

    static constexpr const char* separator = "/";
    static constexpr int MAX_PATH = 4094;

    explicit File(const char* name);
    explicit File(const String& name);
    File(const char* parent, const char* name);
    File(const String& parent, const String& name);
    File(const File& parent, const char* name);
    File(const File& parent, const String& name);
    File(const File& other) : Object(other), path_(other.path_), hash_(other.hash_) {}
    File& operator=(const File& other) {
        path_ = other.path_;
        hash_ = other.hash_;
        return *this;
    }

    Object* clone() const override { return new File(*this); }
    // Another File with the same canonical path (worked out now).
    bool equals(const Object* o) const override;
    int hashCode() const override { return hash_; }
    // The canonical path, or the stored path when that cannot be worked out.
    String toString() const override;

    String getPath() const { return path_; }
    // The part after the last "/".
    String getName() const;
    // The parent of the canonical path: "/a" of "/a/b", "/" of "/a", "" of "/".
    String getParent() const;
    static String getParent(const String& path);
    bool isAbsolute() const;
    String getAbsolutePath() const;
    // Without "." steps and with ".." steps resolved; a path climbing above
    // the root is refused.
    String getCanonicalPath() const;

    bool exists() const;
    bool isFile() const;
    bool isDirectory() const;
    int length() const;
    // Decided by the first of the others, group and owner bits that is set.
    bool canRead() const;
    bool canWrite() const;

    void createDirectory() const;
    // Creates the missing ancestors first.
    void createDirectories() const;
    // Deletes the file or empty directory.
    void remove() const;
    void renameTo(File destination) const;
    // A new list of new Strings, the names of the directory's entries the
    // filter accepts ("." and ".." included); the caller deletes both.
    List* list(FileFilter& filter) const;
    List* list() const;

private:
    void init(String parent, String name);
    bool permitted(int others, int group, int owner, const char* missing) const;

    String path_;
    int hash_ = 0;
};

class File::DefaultFileFilter : public FileFilter {
public:
    bool accept(File) override { return true; }
};
