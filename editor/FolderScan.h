// Reads a user's sound folder into a detached tree on a thread of its own;
// the GUI thread takes the finished tree and attaches it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TreeItem;

namespace FolderScan {

// More files than this are not listed: a whole disk chosen by mistake stays usable.
constexpr std::size_t kMaxFiles = 20000;

// The extensions the sound loader reads, lower case, without dots: what the
// scan lists and what the file chooser offers.
const std::vector<std::string>& soundFileExtensions();
// True for those extensions, in any case.
bool isSoundFileName(const std::string& name);
// Case-insensitive, with runs of digits compared as numbers: "kick 2" < "kick 10".
bool naturalLess(const std::string& a, const std::string& b);

struct Result
{
    std::unique_ptr<TreeItem> folder; // a folder item named "user" holding what was found
    std::size_t files = 0;
    bool truncated = false; // kMaxFiles was reached
};

// Any thread. Subfolders first, then files, each in natural order; hidden
// names, other files, unreadable and empty folders are left out; links are
// followed but no folder is read twice. Stops early, with what it has, when
// `cancel` is set.
Result scan(const std::string& path, const std::atomic<bool>& cancel, std::size_t maxFiles = kMaxFiles);

// One background scan at a time. All calls on the GUI thread.
class Scanner
{
public:
    Scanner() = default;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;
    ~Scanner() { stop(); }

    // Stops a running scan first.
    void start(const std::string& path, std::size_t maxFiles = kMaxFiles);
    // Cancels and joins; a result not taken yet is dropped.
    void stop();
    // Started and its result not taken yet.
    bool isRunning() const { return thread.joinable(); }
    // The finished result once, joining the thread; null while it runs.
    std::unique_ptr<Result> take();

private:
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::unique_ptr<Result> finished; // guarded by mutex
};

} // namespace FolderScan
