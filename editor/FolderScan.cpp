/*
 * Turns a folder on disk into a detached tree of TreeItem folders and sound-file leaves that the
 * browser can attach. Walker does the recursion: it sorts each folder's entries naturally and
 * lists subfolders before files. It counts files against a cap and remembers every folder by
 * device and inode, so links cannot make it read a folder twice or loop. Scanner runs scan on one
 * background thread, which publishes its Result under a mutex. The GUI thread polls take, and stop
 * cancels and joins, dropping anything not taken.
 */
#include "editor/FolderScan.h"

#include "editor/TreeView.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace FolderScan {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Walker
{
    Walker(const std::atomic<bool>& cancel, std::size_t maxFiles) : cancel(cancel), maxFiles(maxFiles) {}

    const std::atomic<bool>& cancel;
    std::size_t maxFiles;
    std::size_t files = 0;
    bool truncated = false;
    std::set<std::pair<dev_t, ino_t>> visited;

    // Only files count toward the cap; folders do not.
    bool atCap() const { return files >= maxFiles; }

    // Fills `folder` from `path`; false when nothing was added. Entries are
    // read in display order, so the cap and the folder a link shares with
    // its target fall the same way on every run.
    bool walk(const std::string& path, TreeItem& folder)
    {
        DIR* dir = opendir(path.c_str());
        if (!dir)
            return false;
        std::vector<std::string> dirs, sounds;
        while (dirent* entry = readdir(dir)) {
            if (cancel.load(std::memory_order_relaxed))
                break;
            const char* name = entry->d_name;
            // A leading dot also skips "." and "..", so the walk never climbs back up.
            if (name[0] == '.' || name[0] == 0)
                continue;
            bool isDir = entry->d_type == DT_DIR;
            bool isFile = entry->d_type == DT_REG;
            if (!isDir && !isFile) {
                // Links and file systems without types: ask, following links.
                struct stat st;
                // stat follows links, so a link to a folder is walked as one. A broken link fails
                // here and is skipped.
                if (stat((path + "/" + name).c_str(), &st) != 0)
                    continue;
                isDir = S_ISDIR(st.st_mode);
                isFile = S_ISREG(st.st_mode);
            }
            if (isDir)
                dirs.emplace_back(name);
            else if (isFile && isSoundFileName(name))
                sounds.emplace_back(name);
        }
        closedir(dir);
        std::sort(dirs.begin(), dirs.end(), naturalLess);
        std::sort(sounds.begin(), sounds.end(), naturalLess);
        bool any = false;
        for (const std::string& name : dirs) {
            // Reaching the cap stops opening further subfolders. truncated is left for the file
            // loop to set.
            if (cancel.load(std::memory_order_relaxed) || atCap())
                break;
            const std::string full = path + "/" + name;
            struct stat st;
            // Folders that cannot be statted are skipped. Any folder already visited, by device
            // and inode, is skipped too, so the first folder in sorted order is the one that gets
            // read.
            if (stat(full.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second)
                continue;
            auto sub = std::make_shared<TreeItem>(name, true);
            // Only a subtree that gained something is attached, which leaves out empty and
            // unreadable folders.
            if (walk(full, *sub))
                any = folder.addItem(std::move(sub)) || any;
        }
        for (const std::string& name : sounds) {
            if (cancel.load(std::memory_order_relaxed))
                break;
            // truncated is set only when a sound file is actually left out. With a cap of 2 and
            // three sounds, two are listed and the third sets it.
            if (atCap()) {
                truncated = true;
                break;
            }
            auto leaf = std::make_shared<TreeItem>(name, false);
            leaf->value = path + "/" + name;
            // The leaf carries its full path as a file-path item, so a drop or double-click on it
            // loads it as a dropped path.
            leaf->dataType = VSTGUI::IDataPackage::kFilePath;
            any = folder.addItem(std::move(leaf)) || any;
            ++files;
        }
        return any;
    }
};

} // namespace

// What the sound loader opens: its own wave and mp3 readers, and the rest of
// what the sound file library reads.
const std::vector<std::string>& soundFileExtensions()
{
    static const std::vector<std::string> extensions{"wav",  "wave", "aif",  "aiff", "aifc", "flac", "ogg",  "oga",
                                                     "opus", "mp3",  "au",   "snd",  "caf",  "w64",  "rf64", "voc",
                                                     "wve",  "sd2",  "paf",  "iff",  "svx",  "nist", "sph",  "ircam",
                                                     "sf",   "mat4", "mat5", "pvf",  "xi",   "htk",  "mpc",  "avr"};
    return extensions;
}

bool isSoundFileName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // This rejects names with no dot, names that are only an extension (".wav") and names ending
    // in a dot ("kick."). "Kick.WAV" is lowered to "wav" and matches.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(lower(c));
    const std::vector<std::string>& known = soundFileExtensions();
    return std::find(known.begin(), known.end(), extension) != known.end();
}

bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Runs of digits on both sides are compared as whole numbers rather than character by
        // character.
        if (digit(a[i]) && digit(b[j])) {
            // Compare the numbers without their leading zeros: by length, then digits.
            std::size_t i0 = i, j0 = j;
            while (i0 < a.size() && a[i0] == '0')
                ++i0;
            while (j0 < b.size() && b[j0] == '0')
                ++j0;
            std::size_t i1 = i0, j1 = j0;
            while (i1 < a.size() && digit(a[i1]))
                ++i1;
            while (j1 < b.size() && digit(b[j1]))
                ++j1;
            if (i1 - i0 != j1 - j0)
                return i1 - i0 < j1 - j0;
            for (std::size_t k = 0; k < i1 - i0; ++k)
                if (a[i0 + k] != b[j0 + k])
                    return a[i0 + k] < b[j0 + k];
            i = i1;
            j = j1;
            continue;
        }
        const int ca = lower(a[i]), cb = lower(b[j]);
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter remainder sorts first: "kick" before
    // "kick 1".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Equal but for case or zeros: a fixed order all the same.
    return a < b;
}

Result scan(const std::string& path, const std::atomic<bool>& cancel, std::size_t maxFiles)
{
    Result result;
    // The root is always a "user" folder. An empty path, or one that is not a directory, leaves it
    // empty with a file count of 0.
    result.folder = std::make_unique<TreeItem>("user", true);
    Walker walker{cancel, maxFiles};
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The root is marked as visited before the walk, so a link back to it is not read again.
        walker.visited.insert({st.st_dev, st.st_ino});
        walker.walk(path, *result.folder);
    }
    result.files = walker.files;
    result.truncated = walker.truncated;
    return result;
}

void Scanner::start(const std::string& path, std::size_t maxFiles)
{
    // Any earlier scan is cancelled and joined, and its untaken result is dropped, before the flag
    // is cleared for the new run.
    stop();
    cancel = false;
    // path is captured by value. cancel and the mutex are reached through this, which the
    // destructor's stop keeps alive until the thread ends.
    thread = std::thread([this, path, maxFiles] {
        auto result = std::make_unique<Result>(scan(path, cancel, maxFiles));
        // The whole result is built before the lock, so the GUI thread either sees nothing or a
        // complete result.
        std::lock_guard<std::mutex> lock(mutex);
        finished = std::move(result);
    });
}

void Scanner::stop()
{
    cancel = true;
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    // The lock is taken after the join, so a scan finishing during stop cannot leave a result
    // behind.
    finished.reset();
}

std::unique_ptr<Result> Scanner::take()
{
    std::unique_ptr<Result> result;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // This is null while the scan still runs and after the result has been taken once.
        result = std::move(finished);
    }
    // Its last act was to publish: joining now does not wait.
    if (result && thread.joinable())
        thread.join();
    return result;
}

} // namespace FolderScan
