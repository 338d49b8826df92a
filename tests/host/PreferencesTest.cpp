// Preferences: where the store lives, string values written and read back,
// other keys kept, and missing or corrupt stores reading as nothing.
#include "cf/Preferences.h"
#include "cf/PropertyList.h"
#include "host/BundleServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The store file expected for it is this identifier plus ".plist" inside the config directory.
const char kId[] = "com.example.PreferencesTest";

// Reads the whole file as bytes; a missing file only fails the stream and gives an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent directories first so tests can plant a store, or a file at the config path,
// that the code under test did not make.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Saves and restores an environment variable.
class SavedVariable
{
public:
    // Records whether the variable existed as well as its value, because an unset variable and an
    // empty one are restored differently.
    explicit SavedVariable(const char* name) : name(name)
    {
        const char* value = std::getenv(name);
        if (value)
            saved = value;
        wasSet = value != nullptr;
    }
    // Puts the variable back as found at construction; the tests change XDG_CONFIG_HOME and HOME
    // freely and rely on this to leave the process environment as it was.
    ~SavedVariable()
    {
        if (wasSet)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::string saved;
    bool wasSet = false;
};

// XDG_CONFIG_HOME points at a directory not yet made inside a temporary one.
class PreferencesTest : public testing::Test
{
protected:
    // mkdtemp replaces the Xs in place and creates the directory; config lies two levels below it
    // and is not created, so tests can check that a read does not make it and a write does.
    void SetUp() override
    {
        char pattern[] = "/tmp/vlt2-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp = pattern;
        config = temp / "config" / "home";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        store = config / (std::string(kId) + ".plist");
    }
    // Errors are ignored because a test may leave a file where a directory was or remove parts of
    // the tree itself.
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }
    // Lists only the direct entries of the config directory, so a temporary file left beside the
    // store would show up.
    std::vector<std::string> configFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(config))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Constructed with the fixture before SetUp changes XDG_CONFIG_HOME and destroyed after
    // TearDown, so both variables are restored after each test.
    SavedVariable xdg{"XDG_CONFIG_HOME"}, home{"HOME"};
    fs::path temp, config, store;
};

} // namespace

TEST_F(PreferencesTest, StoreLivesInTheConfigDirectory)
{
    // A trailing slash on XDG_CONFIG_HOME must not change the resulting path.
    EXPECT_EQ(cf::preferencesFile(kId), store.string());
    setenv("XDG_CONFIG_HOME", (config.string() + "/").c_str(), 1);
    EXPECT_EQ(cf::preferencesFile(kId), store.string());

    // An empty or relative XDG_CONFIG_HOME is ignored, and the store falls back to HOME plus
    // .config, as it does when the variable is unset.
    setenv("HOME", "/home/someone", 1);
    for (const char* ignored : {"", "relative/dir"}) {
        setenv("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ(cf::preferencesFile(kId), "/home/someone/.config/com.example.PreferencesTest.plist");
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(cf::preferencesFile(kId), "/home/someone/.config/com.example.PreferencesTest.plist");
    // With neither variable usable the path is empty, and both reading and writing fail without
    // touching value.
    unsetenv("HOME");
    EXPECT_EQ(cf::preferencesFile(kId), "");
    std::string value = "unchanged";
    EXPECT_FALSE(cf::copyPreferenceString(kId, "User Path", value));
    EXPECT_FALSE(cf::setPreferenceString(kId, "User Path", "/x"));
    EXPECT_EQ(value, "unchanged");

    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Identifiers that are empty, dot names, contain a separator or hold an embedded NUL give no
    // path and no write; the NUL case needs the length-taking string constructor to keep its third
    // byte.
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "../escape", std::string("a\0b", 3)}) {
        EXPECT_EQ(cf::preferencesFile(bad), "");
        EXPECT_FALSE(cf::setPreferenceString(bad, "User Path", "/x"));
    }
}

TEST_F(PreferencesTest, ValuesRoundTrip)
{
    // Covers XML special characters and sequences, multibyte UTF-8, tabs and line ends, bytes that
    // are not UTF-8, a control character and a long value; each must come back byte for byte.
    const std::vector<std::string> values = {
        "/home/someone/Samples",
        "",
        "  spaces at both ends  ",
        "a & b < c > d \"quoted\" 'single' ]]> <!-- -->",
        "Klänge/音色/🎹",
        "line one\nline two\ttabbed\r\n",
        "\xff\xfe not UTF-8, \x01 control",
        std::string(4000, 'x'),
        "/last",
    };
    std::string value;
    // Reading before any write fails and must not create the config directory.
    EXPECT_FALSE(cf::copyPreferenceString(kId, "User Path", value)); // no store yet
    EXPECT_FALSE(fs::exists(config));
    for (const std::string& written : values) {
        // Only the first 60 characters are traced so the 4000-character value does not flood the
        // failure output.
        SCOPED_TRACE(written.substr(0, 60));
        ASSERT_TRUE(cf::setPreferenceString(kId, "User Path", written));
        value = "unchanged";
        ASSERT_TRUE(cf::copyPreferenceString(kId, "User Path", value));
        EXPECT_EQ(value, written);
        // Each write replaces the file whole; no temporary file stays.
        EXPECT_EQ(configFiles(), std::vector<std::string>{store.filename().string()});
    }
    // The config directory the first write created has owner read, write and execute and no group
    // or other permission bits.
    EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_all);

    // Values and keys with NUL bytes cannot be stored and change nothing.
    EXPECT_FALSE(cf::setPreferenceString(kId, "User Path", std::string("a\0b", 3)));
    // Both writes fail, and the read afterwards shows the last good value, /last, still in place.
    EXPECT_FALSE(cf::setPreferenceString(kId, std::string("User\0Path", 9), "x"));
    ASSERT_TRUE(cf::copyPreferenceString(kId, "User Path", value));
    EXPECT_EQ(value, "/last");
}

TEST_F(PreferencesTest, OtherKeysAreKept)
{
    // A store holding a string, an integer, an array and the target key, to check that rewriting
    // one key keeps the others.
    writeText(store, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<plist version=\"1.0\"><dict>\n"
                     "<key>Window</key><string>left</string>\n"
                     "<key>Count</key><integer>7</integer>\n"
                     "<key>Recent</key><array><string>/a</string><string>/b</string></array>\n"
                     "<key>User Path</key><string>/old</string>\n"
                     "</dict></plist>\n");
    std::string value;
    ASSERT_TRUE(cf::copyPreferenceString(kId, "User Path", value));
    EXPECT_EQ(value, "/old");
    // Count holds an integer, so reading it as a string fails just as a missing key does.
    EXPECT_FALSE(cf::copyPreferenceString(kId, "Count", value)); // not a string
    EXPECT_FALSE(cf::copyPreferenceString(kId, "Missing", value));

    ASSERT_TRUE(cf::setPreferenceString(kId, "User Path", "/new"));
    ASSERT_TRUE(cf::setPreferenceString(kId, "Theme", ""));
    cf::Dictionary written;
    ASSERT_TRUE(written.load(store.string()));
    // Five keys: the four written by hand plus Theme, added with an empty value.
    EXPECT_EQ(written.size(), 5u);
    ASSERT_TRUE(written.getString("User Path", value));
    EXPECT_EQ(value, "/new");
    ASSERT_TRUE(written.getString("Window", value));
    EXPECT_EQ(value, "left");
    ASSERT_TRUE(written.getString("Theme", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(written.contains("Recent"));
    // The raw text is searched so the integer and the array items are shown written back with
    // their own types, not as strings.
    const std::string text = readText(store);
    EXPECT_NE(text.find("<integer>7</integer>"), std::string::npos);
    EXPECT_NE(text.find("<string>/b</string>"), std::string::npos);
}

TEST_F(PreferencesTest, CorruptStoresReadAsNothingAndAWriteRecovers)
{
    // After a valid User Path entry come 100000 nested dicts; the read must still fail rather than
    // return /x from the part before the nesting.
    std::string deep = "<plist><dict><key>User Path</key><string>/x</string><key>k</key>";
    for (int i = 0; i < 100000; ++i)
        deep += "<dict><key>k</key>";
    // Each store is unreadable in its own way, the last by holding a string of kMaxFileBytes
    // characters, so the file is larger than that bound; reading must fail and leave value alone,
    // and a write must then replace the store so the next read works.
    const std::vector<std::pair<const char*, std::string>> stores = {
        {"empty", ""},
        {"garbage", "\x89PNG\r\n\x1a\n\0\0\0"},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>User Path</key><string>/x"},
        {"unbalanced", "<plist><dict><key>User Path</key><string>/x</string></array></plist>"},
        {"array at the root", "<plist><array><string>/x</string></array></plist>"},
        {"deeply nested", deep},
        {"too large", "<plist><dict><key>User Path</key><string>" +
                          std::string(cf::Dictionary::kMaxFileBytes, 'x') + "</string></dict></plist>"},
    };
    for (const auto& [what, text] : stores) {
        SCOPED_TRACE(what);
        writeText(store, text);
        std::string value = "unchanged";
        EXPECT_FALSE(cf::copyPreferenceString(kId, "User Path", value));
        EXPECT_EQ(value, "unchanged");
        ASSERT_TRUE(cf::setPreferenceString(kId, "User Path", "/recovered"));
        ASSERT_TRUE(cf::copyPreferenceString(kId, "User Path", value));
        EXPECT_EQ(value, "/recovered");
    }

    // A directory where the store belongs cannot be replaced: the write fails.
    fs::remove(store);
    // A non-empty directory sits at the store path, so reading fails and the write cannot put a
    // file there.
    fs::create_directories(store / "inside");
    std::string value = "unchanged";
    EXPECT_FALSE(cf::copyPreferenceString(kId, "User Path", value));
    EXPECT_FALSE(cf::setPreferenceString(kId, "User Path", "/x"));
    EXPECT_EQ(value, "unchanged");
    // So does a file where the configuration directory belongs.
    fs::remove_all(config);
    // With a plain file where the config directory should be, writing and reading both fail.
    writeText(config, "not a directory");
    EXPECT_FALSE(cf::setPreferenceString(kId, "User Path", "/x"));
    EXPECT_FALSE(cf::copyPreferenceString(kId, "User Path", value));
}

TEST_F(PreferencesTest, UserPathUnderThePlugInsIdentifier)
{
    std::string path = "unchanged";
    // readUserPath and writeUserPath use the store of kBundleIdentifier; before any write the read
    // fails and leaves path unchanged.
    EXPECT_FALSE(readUserPath(path));
    EXPECT_EQ(path, "unchanged");
    // An empty path round-trips as well, and reads as success, unlike a missing store.
    for (const std::string written : {"/home/someone/Samples", ""}) {
        ASSERT_TRUE(writeUserPath(written));
        ASSERT_TRUE(readUserPath(path));
        EXPECT_EQ(path, written);
    }
    std::string value;
    // Reading under kBundleIdentifier directly shows which identifier the helpers write under.
    ASSERT_TRUE(cf::copyPreferenceString(kBundleIdentifier, "User Path", value));
    EXPECT_EQ(value, "");
    // The file name is the identifier plus .plist, in the config directory SetUp chose.
    EXPECT_TRUE(fs::exists(config / "com.tindalo-quorrel.Volantor2.plist"));
}
