/*
 * Checks percent decoding, the conversion of one file URI to a local path against a given host
 * name, and the parsing of a whole URI list into local paths.
 */
#include <gtest/gtest.h>

#include "vstgui/x11/UriList.h"

namespace {

using namespace VSTGUI;

TEST(UriList, PercentDecoding)
{
    // Escapes decode whatever the hex case, and %c3%bc gives two raw bytes.
    EXPECT_EQ(percentDecode("a%20b%2Fc%c3%bc"), "a b/c\xC3\xBC");
    // An escape cut short at the end, or one with non-hex digits, is kept literally.
    EXPECT_EQ(percentDecode("100%"), "100%");
    EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
}

TEST(UriList, LocalFileUris)
{
    // The host may be empty, "localhost" or the given name, the scheme is matched without case,
    // and "file:" with one slash also works.
    EXPECT_EQ(localPathFromFileUri("file:///tmp/a.wav", "box"), "/tmp/a.wav");
    EXPECT_EQ(localPathFromFileUri("FILE://localhost/tmp/a.wav", "box"), "/tmp/a.wav");
    EXPECT_EQ(localPathFromFileUri("file://box/tmp/a%20b.wav", "box"), "/tmp/a b.wav");
    EXPECT_EQ(localPathFromFileUri("file:/tmp/short.wav", "box"), "/tmp/short.wav");
    // A foreign host, a non-file scheme, or a decoded NUL byte gives an empty path.
    EXPECT_EQ(localPathFromFileUri("file://other/tmp/a.wav", "box"), "");
    EXPECT_EQ(localPathFromFileUri("smb://server/share/a.wav", "box"), "");
    EXPECT_EQ(localPathFromFileUri("file:///tmp/nul%00name", "box"), "");
    // The literal query and fragment are cut off before decoding, so an encoded %3F stays in the
    // name as '?'.
    EXPECT_EQ(localPathFromFileUri("file:///tmp/q%3F.wav?x#y", "box"), "/tmp/q?.wav");
}

TEST(UriList, ListsSkipCommentsBlankLinesAndRemoteUris)
{
    std::string list = "# comment\r\n"
                       "file:///a/one.wav\r\n"
                       "\r\n"
                       "   \r\n"
                       "https://example.com/x.wav\r\n"
                       "file:///b/two%20.wav\n"
                       "file:///c/three.wav";
    // The list mixes CRLF and LF endings, ends without a newline, and carries a trailing NUL byte.
    list.push_back('\0');
    auto paths = localPathsFromUriList(list, "box");
    // The comment line, the blank and whitespace-only lines, and the https URI are all skipped.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/a/one.wav");
    EXPECT_EQ(paths[1], "/b/two .wav");
    EXPECT_EQ(paths[2], "/c/three.wav");
    EXPECT_TRUE(localPathsFromUriList("", "box").empty());
}

} // namespace
