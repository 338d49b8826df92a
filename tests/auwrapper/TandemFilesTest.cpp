// Lines of the wrapper's text files: every ending, long lines, the last line.
#include "auwrapper/TandemException.h"
#include "auwrapper/TandemFiles.h"
#include "tests/auwrapper/HandleTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Splits text into lines by calling readLine until the cursor reaches the end, so readLine must
// move the cursor past each line and its ending or this loop never stops.
std::vector<std::string> linesOf(const std::string& text)
{
    // readLine works on unsigned bytes, so the string's characters are read through an unsigned
    // char pointer.
    const auto* cursor = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = cursor + text.size();
    std::vector<std::string> lines;
    std::string line;
    while (cursor < end) {
        readLine(cursor, end, line);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(TandemFiles, EachEndingEndsOneLine)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(linesOf("a\nb\rc\r\nd"), (Lines{"a", "b", "c", "d"}));
    // The lone "\r" ends "b" and the "\r\n" after it ends one empty line, so a CR LF pair counts
    // as one ending and nothing follows it.
    EXPECT_EQ(linesOf("a\n\nb\r\r\n"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(linesOf("\n\r"), (Lines{"", ""}));
    EXPECT_EQ(linesOf("last"), (Lines{"last"}));
    const Lines longLine = linesOf(std::string(3000, 'x') + "\nnext");
    ASSERT_EQ(longLine.size(), 2u);
    // Of the 3000 x's only 2047 are kept, and the rest up to the newline is dropped, because the
    // next line read is "next".
    EXPECT_EQ(longLine[0].size(), 2047u);
    EXPECT_EQ(longLine[1], "next");

    const unsigned char* nothing = nullptr;
    std::string line;
    // Reading from an empty range throws EOFException instead of returning an empty line.
    EXPECT_THROW(readLine(nothing, nothing, line), EOFException);
}

TEST(TandemFiles, LoadsWholeFilesAndReportsMissingOnes)
{
    ScratchFolder folder;
    const std::string path = folder.path + "/list.txt";
    std::ofstream(path) << "one\ntwo";
    // The whole file comes back as is: "one\ntwo" is 7 bytes, with no ending added.
    EXPECT_EQ(loadFromFile(path).size(), 7u);
    std::ofstream(folder.path + "/empty.txt");
    EXPECT_TRUE(loadFromFile(folder.path + "/empty.txt").empty());
    try {
        loadFromFile(folder.path + "/missing.txt");
        FAIL() << "a missing file loaded";
    } catch (const MacOSException& e) {
        // A missing file is reported as a MacOSException carrying fnfErr.
        EXPECT_EQ(e.getCode(), fnfErr);
    }
}
