/*
 * Tests a CoreFoundation-style value library: reference counts, equality and hashing, number
 * conversion, strings, byte data, arrays, dictionaries, property-list copying and reading and
 * writing (XML, binary and files), file URLs, and how calls behave on wrong types and null. A
 * fixture records the live object count before each test and compares it afterwards. Every test
 * must therefore release exactly what it creates, and a leak or double release shows up as a
 * mismatch. Small helpers build owned strings, numbers and data, and read text and bytes back.
 * makeNested supplies one shared nested dictionary to the copy, serialisation, file and corruption
 * tests. binaryPlist hand-assembles binary lists for the malformed-graph cases.
 */
#include "cf/CoreFoundation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Every test ends with as many live values as it began with.
class CF : public ::testing::Test
{
protected:
    // Snapshot of the live count taken before the test body runs.
    void SetUp() override { live = CFLiveObjectCount(); }
    // A count higher than the snapshot means a value was never released; a lower one means
    // something was freed too often.
    void TearDown() override { EXPECT_EQ(CFLiveObjectCount(), live) << "values leaked or freed twice"; }
    CFIndex live = 0;
};

// Returns a new string owned by the caller (count 1). Invalid UTF-8 yields null, as the
// bad-encoding test checks.
CFStringRef S(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

// Integer numbers are always stored as signed 64-bit; the caller owns the result.
CFNumberRef I(std::int64_t v) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v); }
CFNumberRef D(double v) { return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v); }

// When no direct UTF-8 pointer is available, this yields the marker "<null>", so a comparison
// fails visibly instead of dereferencing null.
std::string text(CFStringRef s)
{
    const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8);
    return p ? std::string(p) : std::string("<null>");
}

// Copies by explicit length so embedded zero bytes survive into the std::string.
std::string bytes(CFDataRef d)
{
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), (std::size_t)CFDataGetLength(d));
}

CFDataRef dataOf(const std::string& s)
{
    // Uses the string's size rather than a terminator, so dataOf can carry zero bytes and empty
    // input.
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(s.data()), (CFIndex)s.size());
}

// ---- Reference counts

TEST_F(CF, RetainReleaseCountsAndFrees)
{
    CFStringRef s = S("x");
    EXPECT_EQ(CFGetRetainCount(s), 1);
    // CFRetain returns its argument, which lets it be used inline, as the URL test does.
    EXPECT_EQ(CFRetain(s), s);
    EXPECT_EQ(CFGetRetainCount(s), 2);
    EXPECT_EQ(CFLiveObjectCount(), live + 1);
    CFRelease(s);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
    EXPECT_EQ(CFLiveObjectCount(), live);

    // Null is accepted by retain and release and reports a count of zero.
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);
    EXPECT_EQ(CFGetRetainCount(nullptr), 0);
}

TEST_F(CF, EveryKindIsFreed)
{
    const UInt8 b[] = {1, 2, 3};
    const std::vector<CFTypeRef> values = {
        S("s"), I(1), D(0.5), CFDataCreate(nullptr, b, 3), CFDataCreateMutable(nullptr, 0),
        CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks),
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks),
        CFStringCreateMutable(nullptr, 0)};
    // Each freshly created value adds one to the live count. The loop then releases each one once,
    // so TearDown sees the starting count again.
    EXPECT_EQ(CFLiveObjectCount(), live + (CFIndex)values.size());
    for (CFTypeRef v : values) {
        EXPECT_NE(CFGetTypeID(v), 0u);
        CFRelease(v);
    }
}

TEST_F(CF, ConstantsAreImmortal)
{
    // Two releases followed by one retain would drive a normal count down by one. These constants
    // must ignore both and keep their count.
    for (CFTypeRef c : {(CFTypeRef)kCFBooleanTrue, (CFTypeRef)kCFBooleanFalse, (CFTypeRef)CFSTR("immortal")}) {
        const CFIndex count = CFGetRetainCount(c);
        CFRelease(c);
        CFRelease(c);
        CFRetain(c);
        EXPECT_EQ(CFGetRetainCount(c), count);
    }
    // CFSTR interns its literal: the same text yields the same pointer and different text yields a
    // different one.
    EXPECT_EQ(CFSTR("same"), CFSTR("same"));
    EXPECT_NE(CFSTR("same"), CFSTR("other"));
    EXPECT_EQ(text(CFSTR("h\xC3\xA9")), "h\xC3\xA9");
}

TEST_F(CF, CountsAndConstantsAcrossThreads)
{
    CFStringRef s = S("shared");
    std::vector<std::thread> threads;
    // Pre-sized so each thread writes its own element without any reallocation racing with the
    // others.
    std::vector<CFStringRef> constants(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            constants[(std::size_t)t] = CFSTR("made by many threads");
            // 8 threads × 10000 retain/release pairs on one string; the count must end at exactly
            // 1, which needs atomic increments and decrements.
            for (int i = 0; i < 10000; ++i) {
                CFRetain(s);
                CFRelease(s);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(CFGetRetainCount(s), 1);
    // Every thread asked for the same CFSTR literal concurrently, so all eight results must be the
    // one interned pointer.
    for (CFStringRef c : constants)
        EXPECT_EQ(c, constants[0]);
    CFRelease(s);
}

TEST_F(CF, LongChainsReleaseWithoutDeepRecursion)
{
    CFMutableArrayRef outer = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // Each new array retains the previous one, and the local reference is dropped at once. Only
    // the chain keeps the older arrays alive, 200000 levels deep.
    for (int i = 0; i < 200000; ++i) {
        CFMutableArrayRef next = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        CFArrayAppendValue(next, outer);
        CFRelease(outer);
        outer = next;
    }
    // Releasing the head must free the whole chain without using one stack frame per level.
    CFRelease(outer);
}

// ---- Equality and hashing

TEST_F(CF, EqualityAndHashAcrossTypes)
{
    // 0.5 is exact in both float and double, which is why the float32 case compares equal to
    // D(0.5).
    const float f = 0.5f;
    struct Case { CFTypeRef a, b; bool equal; };
    // Every value here is owned by the test. The booleans are retained so that the two releases
    // per case stay balanced.
    const std::vector<Case> cases = {
        {S("abc"), S("abc"), true},
        {S("abc"), S("abd"), false},
        {S("abc"), dataOf("abc"), false},
        {I(3), D(3.0), true},
        {I(3), D(3.5), false},
        {CFNumberCreate(nullptr, kCFNumberFloat32Type, &f), D(0.5), true},
        {I(1), CFRetain(kCFBooleanTrue), false},
        {CFRetain(kCFBooleanTrue), CFRetain(kCFBooleanFalse), false},
        {dataOf("\x01\x02"), dataOf("\x01\x02"), true},
        {dataOf("\x01\x02"), dataOf("\x01"), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Checked in both argument orders because equality must be symmetric.
        EXPECT_EQ((bool)CFEqual(c.a, c.b), c.equal) << "case " << i;
        EXPECT_EQ((bool)CFEqual(c.b, c.a), c.equal) << "case " << i;
        EXPECT_TRUE(CFEqual(c.a, c.a)) << "case " << i;
        if (c.equal) {
            // Equal hashes are only required for equal pairs; unequal pairs may collide.
            EXPECT_EQ(CFHash(c.a), CFHash(c.b)) << "case " << i;
        }
        CFRelease(c.a);
        CFRelease(c.b);
    }
    // CFEqual with a null argument reports false, even when both arguments are null.
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
    EXPECT_FALSE(CFEqual(CFSTR("a"), nullptr));
}

TEST_F(CF, ContainersCompareDeeplyAndDictionariesIgnoreOrder)
{
    // Keys are CFSTR constants, so they are left out of the release loop.
    CFTypeRef k1 = CFSTR("one"), k2 = CFSTR("two");
    CFNumberRef v1 = I(1), v2 = D(2.0), v2i = I(2);
    const void* keysA[] = {k1, k2};
    const void* valsA[] = {v1, v2};
    const void* keysB[] = {k2, k1};
    const void* valsB[] = {v2i, v1};
    CFDictionaryRef a = CFDictionaryCreate(nullptr, keysA, valsA, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionaryRef b = CFDictionaryCreate(nullptr, keysB, valsB, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Keys are given in a different order and the values differ in kind (2.0 against integer 2),
    // yet the dictionaries compare equal, and so must their hashes.
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_EQ(CFHash(a), CFHash(b));

    const void* items[] = {a, k1};
    const void* itemsSwapped[] = {k1, a};
    CFArrayRef x = CFArrayCreate(nullptr, items, 2, &kCFTypeArrayCallBacks);
    CFArrayRef y = CFArrayCreate(nullptr, items, 2, &kCFTypeArrayCallBacks);
    CFArrayRef z = CFArrayCreate(nullptr, itemsSwapped, 2, &kCFTypeArrayCallBacks);
    EXPECT_TRUE(CFEqual(x, y));
    // Arrays compare element by element in order, so the same two items swapped make a different
    // array.
    EXPECT_FALSE(CFEqual(x, z));
    for (CFTypeRef v : {(CFTypeRef)v1, (CFTypeRef)v2, (CFTypeRef)v2i, (CFTypeRef)a, (CFTypeRef)b, (CFTypeRef)x, (CFTypeRef)y, (CFTypeRef)z})
        CFRelease(v);
}

// ---- Numbers

struct Conversion
{
    // Type the value is created as.
    CFNumberType from;
    // Source value, cast to the width of `from` by makeNumber.
    long double value;
    // Type the value is read back as.
    CFNumberType to;
    // Value expected after reading it back as `to`.
    long double expected;
    // Whether CFNumberGetValue should report the conversion as lossless.
    bool exact;
};

// Narrows v into the union member whose width matches the requested type and hands the union's
// address to CFNumberCreate. The default branch covers the 64-bit float and double types.
CFNumberRef makeNumber(CFNumberType type, long double v)
{
    union { std::int8_t i8; std::int16_t i16; std::int32_t i32; std::int64_t i64; long l; float f; double d; } u;
    switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: u.i8 = (std::int8_t)v; break;
    case kCFNumberSInt16Type: case kCFNumberShortType: u.i16 = (std::int16_t)v; break;
    case kCFNumberSInt32Type: case kCFNumberIntType: u.i32 = (std::int32_t)v; break;
    case kCFNumberLongType: case kCFNumberCFIndexType: u.l = (long)v; break;
    case kCFNumberSInt64Type: case kCFNumberLongLongType: u.i64 = (std::int64_t)v; break;
    case kCFNumberFloat32Type: case kCFNumberFloatType: u.f = (float)v; break;
    default: u.d = (double)v; break;
    }
    return CFNumberCreate(nullptr, type, &u);
}

// Reads the number back as the requested type, widens the result to long double for comparison,
// and returns the exactness flag from CFNumberGetValue.
bool readNumber(CFNumberRef n, CFNumberType type, long double& v)
{
    union { std::int8_t i8; std::int16_t i16; std::int32_t i32; std::int64_t i64; long l; float f; double d; } u;
    const bool exact = CFNumberGetValue(n, type, &u);
    switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: v = u.i8; break;
    case kCFNumberSInt16Type: case kCFNumberShortType: v = u.i16; break;
    case kCFNumberSInt32Type: case kCFNumberIntType: v = u.i32; break;
    case kCFNumberLongType: case kCFNumberCFIndexType: v = u.l; break;
    case kCFNumberSInt64Type: case kCFNumberLongLongType: v = u.i64; break;
    case kCFNumberFloat32Type: case kCFNumberFloatType: v = u.f; break;
    default: v = u.d; break;
    }
    return exact;
}

TEST_F(CF, EveryNumberConversion)
{
    const CFNumberType all[] = {kCFNumberSInt8Type, kCFNumberSInt16Type, kCFNumberSInt32Type, kCFNumberSInt64Type,
                                kCFNumberFloat32Type, kCFNumberFloat64Type, kCFNumberCharType, kCFNumberShortType,
                                kCFNumberIntType, kCFNumberLongType, kCFNumberLongLongType, kCFNumberFloatType,
                                kCFNumberDoubleType, kCFNumberCFIndexType};
    // A small whole number survives every pair of types.
    for (CFNumberType from : all)
        for (CFNumberType to : all) {
            // -42 fits every signed integer width and both float widths exactly, so all 14 × 14 =
            // 196 pairs must succeed with the same value.
            CFNumberRef n = makeNumber(from, -42);
            long double v = 0;
            EXPECT_TRUE(readNumber(n, to, v)) << from << " -> " << to;
            EXPECT_EQ(v, -42) << from << " -> " << to;
            CFRelease(n);
        }

    // 2^53 is where doubles stop holding every integer: 2^53 + 1 rounds to 2^53, in float as well,
    // since 2^53 is a power of two.
    const long double two53 = 9007199254740992.0L;
    // Out-of-range integers saturate rather than wrap: 300 read as SInt8 gives 127, not 300 mod
    // 256 = 44. Floats truncate toward zero (2.5 → 2, -2.5 → -2). 16777217 = 2^24 + 1 has no float
    // form while 2^24 does. 1e20 clamps to INT64_MAX, and 1e300 becomes infinity in float. NaN
    // reads as 0. Widening float 0.1 to double is exact, but narrowing double 0.1 to float is not.
    const std::vector<Conversion> cases = {
        {kCFNumberSInt32Type, 300, kCFNumberSInt8Type, 127, false},
        {kCFNumberSInt32Type, -300, kCFNumberCharType, -128, false},
        {kCFNumberSInt32Type, -70000, kCFNumberSInt16Type, -32768, false},
        {kCFNumberSInt64Type, 9223372036854775807.0L, kCFNumberSInt32Type, 2147483647, false},
        {kCFNumberSInt64Type, two53 + 1, kCFNumberFloat64Type, two53, false},
        {kCFNumberSInt64Type, two53 + 1, kCFNumberFloat32Type, two53, false},
        {kCFNumberSInt32Type, 16777217, kCFNumberFloatType, 16777216, false},
        {kCFNumberSInt32Type, 16777216, kCFNumberFloatType, 16777216, true},
        {kCFNumberFloat64Type, 2.5, kCFNumberSInt32Type, 2, false},
        {kCFNumberFloat64Type, -2.5, kCFNumberIntType, -2, false},
        {kCFNumberDoubleType, 3.0, kCFNumberSInt32Type, 3, true},
        {kCFNumberFloat64Type, 1e20, kCFNumberSInt64Type, 9223372036854775807.0L, false},
        {kCFNumberFloat64Type, -1e20, kCFNumberLongType, -9223372036854775807.0L - 1, false},
        {kCFNumberFloat64Type, 0.1, kCFNumberFloat32Type, (long double)0.1f, false},
        {kCFNumberFloat32Type, 0.1f, kCFNumberFloat64Type, (long double)0.1f, true},
        {kCFNumberFloat64Type, 0.5, kCFNumberFloatType, 0.5, true},
        {kCFNumberFloat64Type, 1e300, kCFNumberFloat32Type, HUGE_VALL, false},
        {kCFNumberFloat64Type, NAN, kCFNumberSInt32Type, 0, false},
        {kCFNumberFloat32Type, 1e10, kCFNumberSInt32Type, 2147483647, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Conversion& c = cases[i];
        CFNumberRef n = makeNumber(c.from, c.value);
        long double v = 0;
        EXPECT_EQ(readNumber(n, c.to, v), c.exact) << "case " << i;
        EXPECT_EQ(v, c.expected) << "case " << i;
        CFRelease(n);
    }

    // Pairs of the type a number is created as and the canonical type it then reports, for example
    // Int → SInt32 and Double → Float64.
    struct Kind { CFNumberType made, reported; bool isFloat; };
    for (const Kind& k : {Kind{kCFNumberIntType, kCFNumberSInt32Type, false}, Kind{kCFNumberCharType, kCFNumberSInt8Type, false},
                          Kind{kCFNumberLongType, kCFNumberSInt64Type, false}, Kind{kCFNumberFloatType, kCFNumberFloat32Type, true},
                          Kind{kCFNumberDoubleType, kCFNumberFloat64Type, true}}) {
        CFNumberRef n = makeNumber(k.made, 1);
        EXPECT_EQ(CFNumberGetType(n), k.reported);
        EXPECT_EQ((bool)CFNumberIsFloatType(n), k.isFloat);
        CFRelease(n);
    }
    int x = 1;
    // An unknown type code or a null value pointer makes creation return null.
    EXPECT_EQ(CFNumberCreate(nullptr, (CFNumberType)99, &x), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberIntType, nullptr), nullptr);
}

// ---- Strings

TEST_F(CF, Utf8RoundTripAndLength)
{
    // h é l l o space € and a character outside the basic plane (two units).
    const char* sample = "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9D\x84\x9E";
    CFStringRef s = S(sample);
    ASSERT_NE(s, nullptr);
    // Length counts UTF-16 units: seven for the basic-plane characters and two for the last one,
    // giving 9.
    EXPECT_EQ(CFStringGetLength(s), 9);
    char buffer[64];
    ASSERT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, sample);
    // A buffer exactly strlen bytes long has no room for the terminator. The call fails and leaves
    // an empty string in the buffer.
    EXPECT_FALSE(CFStringGetCString(s, buffer, (CFIndex)std::strlen(sample), kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(CFStringGetCString(s, buffer, (CFIndex)std::strlen(sample) + 1, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingISOLatin1)); // the euro sign
    EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), sample);
    // The size estimate plus one must cover every encoded byte and the terminator.
    EXPECT_GE(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1, (CFIndex)std::strlen(sample) + 1);

    CFStringRef copy = CFStringCreateCopy(nullptr, s);
    EXPECT_TRUE(CFEqual(copy, s));
    CFMutableStringRef m = CFStringCreateMutableCopy(nullptr, 0, s);
    // Appending a string to itself must double its content, so the append has to cope with its
    // source being its own storage.
    CFStringAppend(m, m);
    CFStringAppendCString(m, "!", kCFStringEncodingASCII);
    EXPECT_EQ(text(m), std::string(sample) + sample + "!");
    for (CFTypeRef v : {(CFTypeRef)s, (CFTypeRef)copy, (CFTypeRef)m})
        CFRelease(v);

    // Latin-1 input is converted on creation; the text helper reads it back as UTF-8, and the next
    // lines convert it back to Latin-1.
    CFStringRef latin = CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingISOLatin1);
    EXPECT_EQ(text(latin), "caf\xC3\xA9");
    ASSERT_TRUE(CFStringGetCString(latin, buffer, sizeof buffer, kCFStringEncodingISOLatin1));
    EXPECT_STREQ(buffer, "caf\xE9");
    CFRelease(latin);
    CFStringRef roman = CFStringCreateWithCString(nullptr, "plain", kCFStringEncodingMacRoman);
    EXPECT_EQ(text(roman), "plain");
    CFRelease(roman);
}

TEST_F(CF, BadEncodingsGiveNull)
{
    const char* bad[] = {
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xF5\x80\x80\x80", // never a lead byte
        "\xE2\x82",         // cut short
        "a\x80",            // a lone continuation byte
        "\xFF",
    };
    for (const char* b : bad) {
        // ASCII refuses these too, since each sample contains at least one byte of 0x80 or above.
        EXPECT_EQ(CFStringCreateWithCString(nullptr, b, kCFStringEncodingUTF8), nullptr) << b;
        EXPECT_EQ(CFStringCreateWithCString(nullptr, b, kCFStringEncodingASCII), nullptr) << b;
    }
    // An encoding value the library does not know is refused, as are null text and null bytes
    // given with a nonzero length.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "ok", 0x1234), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, nullptr, 3, kCFStringEncodingUTF8, false), nullptr);
    char buffer[4] = "xyz";
    // CFStringGetCString fails on a null string, a null buffer, a zero size or an unknown
    // encoding. Test 386 shows that a failing call with a usable buffer writes an empty string
    // into it.
    EXPECT_FALSE(CFStringGetCString(nullptr, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(CFSTR("a"), nullptr, 4, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(CFSTR("a"), buffer, 0, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(CFSTR("a"), buffer, sizeof buffer, 0x1234));
}

TEST_F(CF, Compare)
{
    struct Case { const char* a; const char* b; CFOptionFlags options; CFComparisonResult result; };
    // Without options uppercase sorts before lowercase and a prefix sorts before the longer
    // string; case-insensitive comparison makes "ABC" equal "abc".
    const Case cases[] = {
        {"a", "b", 0, kCFCompareLessThan},
        {"b", "a", 0, kCFCompareGreaterThan},
        {"abc", "abc", 0, kCFCompareEqualTo},
        {"ab", "abc", 0, kCFCompareLessThan},
        {"ABC", "abc", 0, kCFCompareLessThan},
        {"ABC", "abc", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"z", "\xC3\xA9", 0, kCFCompareLessThan},
    };
    for (const Case& c : cases) {
        CFStringRef a = S(c.a), b = S(c.b);
        EXPECT_EQ(CFStringCompare(a, b, c.options), c.result) << c.a << " " << c.b;
        CFRelease(a);
        CFRelease(b);
    }
}

// ---- Data

TEST_F(CF, DataAppendAndCapacity)
{
    CFMutableDataRef d = CFDataCreateMutable(nullptr, 0);
    EXPECT_EQ(CFDataGetLength(d), 0);
    // An empty mutable data still hands out a non-null byte pointer.
    EXPECT_NE(CFDataGetBytePtr(d), nullptr);
    const UInt8 b[] = {1, 2, 3};
    CFDataAppendBytes(d, b, 3);
    // The source pointer lies inside the buffer being grown, so the append must read those bytes
    // safely even if storage moves; the result is the 3 bytes repeated.
    CFDataAppendBytes(d, CFDataGetBytePtr(d), 3); // its own bytes
    EXPECT_EQ(bytes(d), std::string("\x01\x02\x03\x01\x02\x03", 6));
    CFDataGetMutableBytePtr(d)[0] = 9;
    EXPECT_EQ(CFDataGetBytePtr(d)[0], 9);
    UInt8 out[2] = {0, 0};
    // Range (1, 2) copies the bytes at indexes 1 and 2.
    CFDataGetBytes(d, CFRangeMake(1, 2), out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    // Growing the length zero-fills the new bytes, so index 7 reads 0.
    CFDataSetLength(d, 8);
    EXPECT_EQ(CFDataGetLength(d), 8);
    EXPECT_EQ(CFDataGetBytePtr(d)[7], 0);

    // A capacity of 2 is a hard limit: an append that would exceed it is refused whole (length
    // stays 0) rather than truncated, while a 2-byte append fits.
    CFMutableDataRef small = CFDataCreateMutable(nullptr, 2);
    CFDataAppendBytes(small, b, 3);
    EXPECT_EQ(CFDataGetLength(small), 0);
    CFDataAppendBytes(small, b, 2);
    EXPECT_EQ(CFDataGetLength(small), 2);

    CFDataRef fixed = CFDataCreate(nullptr, b, 3);
    // Appending through a cast to an immutable data is ignored, and it hands out no mutable
    // pointer.
    CFDataAppendBytes((CFMutableDataRef)fixed, b, 3); // immutable: unchanged
    EXPECT_EQ(CFDataGetLength(fixed), 3);
    EXPECT_EQ(CFDataGetMutableBytePtr((CFMutableDataRef)fixed), nullptr);
    for (CFTypeRef v : {(CFTypeRef)d, (CFTypeRef)small, (CFTypeRef)fixed})
        CFRelease(v);
}

// ---- Arrays and dictionaries

TEST_F(CF, ArraysRetainTheirValues)
{
    CFStringRef s = S("value");
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(a, s);
    CFArrayAppendValue(a, s);
    // Count 3 = the test's own reference plus one retain per append.
    EXPECT_EQ(CFGetRetainCount(s), 3);
    CFArrayAppendValue(a, nullptr); // refused
    EXPECT_EQ(CFArrayGetCount(a), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(a, 1), s);
    // Indexes past the end or below zero return null instead of failing.
    EXPECT_EQ(CFArrayGetValueAtIndex(a, 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(a, -1), nullptr);
    CFStringRef probe = S("value");
    // The search matches by equality, not identity: probe is a separate object with equal text and
    // is found at index 0.
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(a, CFRangeMake(0, 2), probe), 0);
    CFRelease(probe);
    CFArrayRemoveValueAtIndex(a, 0);
    // Index 5 is out of range and is ignored, so only the first removal released a retain: 3 → 2.
    CFArrayRemoveValueAtIndex(a, 5);
    EXPECT_EQ(CFGetRetainCount(s), 2);

    const void* values[] = {s, s, s};
    CFArrayRef fixed = CFArrayCreate(nullptr, values, 3, &kCFTypeArrayCallBacks);
    // Three more retains from the immutable array: 2 + 3 = 5.
    EXPECT_EQ(CFGetRetainCount(s), 5);
    CFArrayAppendValue((CFMutableArrayRef)fixed, s); // immutable: unchanged
    EXPECT_EQ(CFArrayGetCount(fixed), 3);
    // With null callbacks the array takes no retains, so the count stays 5.
    CFArrayRef plain = CFArrayCreate(nullptr, values, 3, nullptr);
    EXPECT_EQ(CFGetRetainCount(s), 5);
    CFRelease(plain);
    CFRelease(fixed);
    CFRelease(a);
    // Releasing all three arrays returns the retains they took, leaving only the test's own
    // reference.
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
}

TEST_F(CF, DictionaryReplaceAndRemove)
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef key = S("name");
    CFStringRef first = S("first"), second = S("second"), third = S("third");
    CFDictionarySetValue(d, key, first);
    // The dictionary retains the key object it is given, which raises the key's count to 2.
    EXPECT_EQ(CFGetRetainCount(key), 2);
    EXPECT_EQ(CFGetRetainCount(first), 2);
    // AddValue never replaces: the key is already present, so `first` stays.
    CFDictionaryAddValue(d, CFSTR("name"), second); // present: kept
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("name")), first);
    // An equal but distinct key object still replaces the value, and the old value's retain is
    // released (first back to 1).
    CFDictionarySetValue(d, CFSTR("name"), second); // an equal key replaces
    EXPECT_EQ(CFGetRetainCount(first), 1);
    EXPECT_EQ(CFDictionaryGetValue(d, key), second);
    // ReplaceValue only acts on present keys, so "absent" is not added.
    CFDictionaryReplaceValue(d, CFSTR("absent"), third); // absent: not added
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    CFDictionaryReplaceValue(d, key, third);
    EXPECT_EQ(CFDictionaryGetValue(d, key), third);
    EXPECT_EQ(CFGetRetainCount(second), 1);

    // Numbers key by value: 7 and 7.0 are the same key.
    CFNumberRef seven = I(7), sevenReal = D(7.0);
    // 7 and 7.0 are equal numbers, so the second set replaces the value under the same key: the
    // count rises from 1 to 2, not 3.
    CFDictionarySetValue(d, seven, first);
    CFDictionarySetValue(d, sevenReal, second);
    EXPECT_EQ(CFDictionaryGetCount(d), 2);
    const void* found = nullptr;
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(d, sevenReal, &found));
    EXPECT_EQ(found, second);
    EXPECT_TRUE(CFDictionaryContainsKey(d, seven));
    EXPECT_FALSE(CFDictionaryContainsKey(d, CFSTR("absent")));
    EXPECT_EQ(CFDictionaryGetValue(d, nullptr), nullptr);
    CFDictionarySetValue(d, CFSTR("null"), nullptr); // refused
    EXPECT_EQ(CFDictionaryGetCount(d), 2);

    const void* keys[2];
    const void* values[2];
    // Entries come out in insertion order. keys[1] is `seven`, the key object stored first,
    // because setting under sevenReal replaced only the value.
    CFDictionaryGetKeysAndValues(d, keys, values);
    EXPECT_EQ(keys[0], key);
    EXPECT_EQ(values[0], third);
    EXPECT_EQ(keys[1], seven);

    CFDictionaryRemoveValue(d, CFSTR("name"));
    // Removing an entry releases both its key and its value.
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFGetRetainCount(third), 1);
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    // Removing a key that is already gone is harmless.
    CFDictionaryRemoveValue(d, CFSTR("name"));
    CFDictionaryRemoveAllValues(d);
    EXPECT_EQ(CFDictionaryGetCount(d), 0);
    // RemoveAllValues released the dictionary's retain on `seven`.
    EXPECT_EQ(CFGetRetainCount(seven), 1);
    for (CFTypeRef v : {(CFTypeRef)d, (CFTypeRef)key, (CFTypeRef)first, (CFTypeRef)second, (CFTypeRef)third,
                        (CFTypeRef)seven, (CFTypeRef)sevenReal})
        CFRelease(v);
}

// ---- Property lists

// A preset-like nested dictionary of every kind of value.
CFMutableDictionaryRef makeNested()
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The name mixes markup characters with non-ASCII text, so writers must escape it and keep
    // multi-byte text intact.
    CFStringRef name = S("Pad <&> \xC3\xA9t\xC3\xA9");
    CFDictionarySetValue(d, CFSTR("name"), name);
    CFRelease(name);
    const std::int32_t version = 1, negative = -7;
    const float gain = 0.1f;
    const std::int64_t big = 1LL << 40;
    // Each value is created owned and is released right after the dictionary retains it, so the
    // dictionary ends up the only owner.
    for (auto [key, value] : {std::pair<const char*, CFTypeRef>{"version", CFNumberCreate(nullptr, kCFNumberSInt32Type, &version)},
                              {"negative", CFNumberCreate(nullptr, kCFNumberSInt32Type, &negative)},
                              {"big", CFNumberCreate(nullptr, kCFNumberSInt64Type, &big)},
                              {"gain", CFNumberCreate(nullptr, kCFNumberFloat32Type, &gain)},
                              {"ratio", D(1.0 / 3.0)},
                              {"whole", D(3.0)},
                              {"vstdata", dataOf(std::string("CcnK\0\x01\xFF", 7))},
                              {"empty", dataOf("")}}) {
        CFStringRef k = S(key);
        CFDictionarySetValue(d, k, value);
        CFRelease(k);
        CFRelease(value);
    }
    CFDictionarySetValue(d, CFSTR("on"), kCFBooleanTrue);
    CFDictionarySetValue(d, CFSTR("off"), kCFBooleanFalse);
    // The list holds a dictionary, a string and an empty array, covering nesting and empty
    // containers.
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFMutableDictionaryRef inner = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(inner, CFSTR("deep"), CFSTR("value"));
    CFArrayAppendValue(list, inner);
    CFArrayAppendValue(list, CFSTR("second"));
    CFMutableArrayRef emptyList = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(list, emptyList);
    CFDictionarySetValue(d, CFSTR("list"), list);
    // After these releases the list and its contents are owned only through d.
    for (CFTypeRef v : {(CFTypeRef)list, (CFTypeRef)inner, (CFTypeRef)emptyList})
        CFRelease(v);
    return d;
}

TEST_F(CF, DeepCopyIsIndependent)
{
    CFMutableDictionaryRef original = makeNested();
    CFMutableDictionaryRef copy =
        (CFMutableDictionaryRef)CFPropertyListCreateDeepCopy(nullptr, original, kCFPropertyListMutableContainersAndLeaves);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(CFEqual(copy, original));
    EXPECT_NE(CFDictionaryGetValue(copy, CFSTR("name")), CFDictionaryGetValue(original, CFSTR("name")));
    EXPECT_NE(CFDictionaryGetValue(copy, CFSTR("list")), CFDictionaryGetValue(original, CFSTR("list")));

    CFMutableArrayRef copiedList = (CFMutableArrayRef)CFDictionaryGetValue(copy, CFSTR("list"));
    CFArrayRemoveValueAtIndex(copiedList, 0);
    CFStringAppendCString((CFMutableStringRef)CFDictionaryGetValue(copy, CFSTR("name")), "!", kCFStringEncodingUTF8);
    CFDictionaryRemoveValue(copy, CFSTR("on"));
    // Changes made through the copy leave the original's list, name and keys unchanged.
    EXPECT_EQ(CFArrayGetCount((CFArrayRef)CFDictionaryGetValue(original, CFSTR("list"))), 3);
    EXPECT_EQ(text((CFStringRef)CFDictionaryGetValue(original, CFSTR("name"))), "Pad <&> \xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(CFDictionaryContainsKey(original, CFSTR("on")));
    EXPECT_FALSE(CFEqual(copy, original));

    // Immutable copies refuse changes.
    CFMutableArrayRef frozen = (CFMutableArrayRef)CFPropertyListCreateDeepCopy(
        nullptr, CFDictionaryGetValue(original, CFSTR("list")), kCFPropertyListImmutable);
    // An immutable deep copy ignores removal, so all three items remain.
    CFArrayRemoveValueAtIndex(frozen, 0);
    EXPECT_EQ(CFArrayGetCount(frozen), 3);

    // Raw pointers are no property list.
    int raw = 0;
    const void* pointers[] = {&raw};
    // With null callbacks the array holds a plain pointer that is no property-list value, so deep
    // copy returns null.
    CFArrayRef plain = CFArrayCreate(nullptr, pointers, 1, nullptr);
    EXPECT_EQ(CFPropertyListCreateDeepCopy(nullptr, plain, kCFPropertyListImmutable), nullptr);
    EXPECT_EQ(CFPropertyListCreateDeepCopy(nullptr, nullptr, kCFPropertyListImmutable), nullptr);
    for (CFTypeRef v : {(CFTypeRef)original, (CFTypeRef)copy, (CFTypeRef)frozen, (CFTypeRef)plain})
        CFRelease(v);
}

TEST_F(CF, XmlRoundTripIsByteStable)
{
    CFMutableDictionaryRef original = makeNested();
    CFErrorRef error = nullptr;
    CFDataRef xml = CFPropertyListCreateData(nullptr, original, kCFPropertyListXMLFormat_v1_0, 0, &error);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(error, nullptr);
    const std::string first = bytes(xml);
    // Integers are written in decimal, booleans as empty tags, and markup characters as entities.
    // Each top-level entry is indented by one tab.
    for (const char* piece : {"<key>negative</key>\n\t<integer>-7</integer>", "<key>big</key>\n\t<integer>1099511627776</integer>",
                              "<true/>", "<false/>", "&lt;&amp;&gt;", "<key>name</key>"})
        EXPECT_NE(first.find(piece), std::string::npos) << piece << "\n" << first;
    // Keys in byte order.
    EXPECT_LT(first.find("<key>big</key>"), first.find("<key>version</key>"));

    // Preset to binary so the test proves the reader overwrites it with the format it detected.
    CFPropertyListFormat format = kCFPropertyListBinaryFormat_v1_0;
    CFPropertyListRef read = CFPropertyListCreateWithData(nullptr, xml, kCFPropertyListImmutable, &format, &error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
    EXPECT_TRUE(CFEqual(read, original));
    std::int32_t version = 0;
    // A number created as SInt32 reads back exactly as SInt32.
    EXPECT_TRUE(CFNumberGetValue((CFNumberRef)CFDictionaryGetValue((CFDictionaryRef)read, CFSTR("version")), kCFNumberSInt32Type, &version));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(bytes((CFDataRef)CFDictionaryGetValue((CFDictionaryRef)read, CFSTR("vstdata"))), std::string("CcnK\0\x01\xFF", 7));

    CFDataRef again = CFPropertyListCreateXMLData(nullptr, read);
    ASSERT_NE(again, nullptr);
    // Re-serialising what was read must reproduce the first output byte for byte, so writing is
    // deterministic (keys are sorted and the formatting is fixed).
    EXPECT_EQ(bytes(again), first);

    // Binary too.
    CFDataRef binary = CFPropertyListCreateData(nullptr, original, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
    ASSERT_NE(binary, nullptr);
    // Options 0 asks for an immutable result; format is again overwritten, now with binary.
    CFPropertyListRef fromBinary = CFPropertyListCreateWithData(nullptr, binary, 0, &format, nullptr);
    EXPECT_EQ(format, kCFPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(CFEqual(fromBinary, original));

    // The older reader.
    CFStringRef errorString = nullptr;
    // The older reader with mutable containers returns a dictionary that accepts new keys.
    CFPropertyListRef old = CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListMutableContainers, &errorString);
    EXPECT_EQ(errorString, nullptr);
    EXPECT_TRUE(CFEqual(old, original));
    CFDictionarySetValue((CFMutableDictionaryRef)old, CFSTR("added"), kCFBooleanTrue);
    EXPECT_TRUE(CFDictionaryContainsKey((CFDictionaryRef)old, CFSTR("added")));
    for (CFTypeRef v : {(CFTypeRef)original, (CFTypeRef)xml, (CFTypeRef)read, (CFTypeRef)again, (CFTypeRef)binary,
                        (CFTypeRef)fromBinary, (CFTypeRef)old})
        CFRelease(v);
}

TEST_F(CF, FileRoundTrip)
{
    // mkdtemp replaces the trailing XXXXXX in place and creates a fresh directory.
    char folder[] = "/tmp/vlt2-cf-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/preset.aupreset";
    CFMutableDictionaryRef original = makeNested();
    EXPECT_TRUE(cf::writePropertyListToFile(original, file));
    CFPropertyListRef read = cf::createPropertyListFromFile(file);
    EXPECT_TRUE(CFEqual(read, original));
    CFErrorRef error = nullptr;
    // A missing file yields null and an error that the caller owns and later releases.
    EXPECT_EQ(cf::createPropertyListFromFile(std::string(folder) + "/missing", &error), nullptr);
    EXPECT_NE(error, nullptr);
    // Writing into a directory that does not exist fails.
    EXPECT_FALSE(cf::writePropertyListToFile(original, std::string(folder) + "/no/such/folder/x"));
    for (CFTypeRef v : {(CFTypeRef)original, (CFTypeRef)read, (CFTypeRef)error})
        CFRelease(v);
    ::unlink(file.c_str());
    ::rmdir(folder);
}

// Parses raw bytes and releases the temporary data. The caller owns the result, which is null on
// refusal.
CFPropertyListRef parseText(const std::string& s, CFErrorRef* error = nullptr)
{
    CFDataRef d = dataOf(s);
    CFPropertyListRef p = CFPropertyListCreateWithData(nullptr, d, 0, nullptr, error);
    CFRelease(d);
    return p;
}

TEST_F(CF, MalformedInputIsRefused)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    std::string deep = head;
    // A thousand opening array tags, deeper than the XML reader allows and never closed.
    for (int i = 0; i < 1000; ++i)
        deep += "<array>";
    const std::string cases[] = {
        "",
        "not a property list",
        "<plist",
        head + "<dict><key>a</key><integer>1</integer>",
        head + "<date>2020-01-01T00:00:00Z</date></plist>",
        head + "<string>a\xFF</string></plist>",
        deep,
        std::string("<plist>\0</plist>", 16),
        "bplist00",
        "bplist00garbage-garbage-garbage-garbage-garbage",
    };
    for (const std::string& c : cases) {
        CFErrorRef error = nullptr;
        EXPECT_EQ(parseText(c, &error), nullptr) << c.substr(0, 80);
        // Every refusal sets the corrupt-read code and a description that is not empty.
        EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListReadCorruptError);
        CFStringRef description = CFErrorCopyDescription(error);
        EXPECT_GT(CFStringGetLength(description), 0);
        CFRelease(description);
        CFRelease(error);
    }
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, nullptr, 0, nullptr, nullptr), nullptr);
    // A string passed where data is expected is refused.
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, (CFDataRef)CFSTR("<plist/>"), 0, nullptr, nullptr), nullptr);
    CFStringRef errorString = nullptr;
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, nullptr, 0, &errorString), nullptr);
    // The older reader reports failure through an error string the caller must release.
    EXPECT_NE(errorString, nullptr);
    CFRelease(errorString);

    // Every prefix and every one-byte corruption of valid data, XML and
    // binary: refused or read, never a crash or a leak.
    CFMutableDictionaryRef nested = makeNested();
    for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
        CFDataRef whole = CFPropertyListCreateData(nullptr, nested, format, 0, nullptr);
        const std::string good = bytes(whole);
        CFRelease(whole);
        // For every n: the first n bytes, then the whole input with byte n changed. Results are
        // released whether read or refused, which relies on CFRelease accepting null; the fixture
        // then catches any leak in the partial parses.
        for (std::size_t n = 0; n < good.size(); ++n) {
            CFRelease(parseText(good.substr(0, n)));
            std::string flipped = good;
            // XOR with a nonzero mask always changes the byte.
            flipped[n] = (char)(flipped[n] ^ 0x5A);
            CFRelease(parseText(flipped));
        }
    }
    CFRelease(nested);
}

// A binary property list of `count` objects, each given as its bytes; one
// byte per offset and per reference.
std::string binaryPlist(const std::vector<std::string>& objects, unsigned top = 0)
{
    // Each object's offset is the output size before it is appended, so the first object starts
    // right after the 8-byte header.
    std::string out = "bplist00";
    std::string table;
    for (const std::string& o : objects) {
        table += (char)out.size();
        out += o;
    }
    const std::size_t tableAt = out.size();
    out += table;
    // The 32-byte trailer stores each width, count, root index and table offset in a single byte.
    // Object count, top and table position must therefore each stay below 256, or the char casts
    // truncate them.
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = (char)objects.size();
    trailer[23] = (char)top;
    trailer[31] = (char)tableAt;
    return out + trailer;
}

TEST_F(CF, HostileBinaryGraphsAreRefused)
{
    // An array holding a string: read.
    CFPropertyListRef ok = parseText(binaryPlist({"\xA1\x01", "\x51x"}));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(CFArrayGetCount((CFArrayRef)ok), 1);
    CFRelease(ok);
    // An array holding itself.
    EXPECT_EQ(parseText(binaryPlist({std::string("\xA1\x00", 2)})), nullptr);
    // A reference past the objects.
    EXPECT_EQ(parseText(binaryPlist({"\xA1\x05"})), nullptr);
    // Arrays that each hold the next twice: 2^40 nodes once expanded.
    std::vector<std::string> bomb;
    // Each array references the next one twice, so the file stays small while full expansion
    // doubles at every one of the 40 levels. Refusal is expected instead of building the expanded
    // tree.
    for (int i = 0; i < 40; ++i)
        bomb.push_back(std::string("\xA2") + (char)(i + 1) + (char)(i + 1));
    bomb.push_back("\x51x");
    EXPECT_EQ(parseText(binaryPlist(bomb)), nullptr);
    // Arrays nested 10 deep read; 100 deep is more than the XML reader allows.
    auto chain = [](int depth) {
        std::vector<std::string> objects;
        for (int i = 0; i < depth; ++i)
            objects.push_back(std::string("\xA1") + (char)(i + 1));
        objects.push_back("\x51x");
        return binaryPlist(objects);
    };
    EXPECT_EQ(parseText(chain(100)), nullptr);
    CFPropertyListRef shallow = parseText(chain(10));
    EXPECT_NE(shallow, nullptr);
    CFRelease(shallow);
}

TEST_F(CF, WhatCannotBeWrittenIsRefused)
{
    CFMutableDictionaryRef numberKey = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFNumberRef one = I(1);
    // A number used as a key cannot be written as a property list.
    CFDictionarySetValue(numberKey, one, one);
    int raw = 0;
    const void* pointers[] = {&raw};
    CFArrayRef plain = CFArrayCreate(nullptr, pointers, 1, nullptr);
    // An explicit length of 3 keeps the embedded zero inside the string.
    CFStringRef withNul = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("a\0b"), 3, kCFStringEncodingUTF8, false);
    CFMutableArrayRef tooDeep = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // 100 wrappings around the initial array give 101 levels of nesting.
    for (int i = 0; i < 100; ++i) {
        CFMutableArrayRef next = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        CFArrayAppendValue(next, tooDeep);
        CFRelease(tooDeep);
        tooDeep = next;
    }
    // Each value must fail to serialise with an error returned to the caller and fail the validity
    // check; the null entry covers a missing value.
    for (CFTypeRef bad : {(CFTypeRef)numberKey, (CFTypeRef)plain, (CFTypeRef)withNul, (CFTypeRef)tooDeep, (CFTypeRef) nullptr}) {
        CFErrorRef error = nullptr;
        EXPECT_EQ(CFPropertyListCreateData(nullptr, bad, kCFPropertyListXMLFormat_v1_0, 0, &error), nullptr);
        EXPECT_NE(error, nullptr);
        CFRelease(error);
        EXPECT_FALSE(CFPropertyListIsValid(bad, kCFPropertyListXMLFormat_v1_0));
    }
    // Writing in OpenStep format is refused even for a plain string, which the next line shows is
    // otherwise valid.
    EXPECT_EQ(CFPropertyListCreateData(nullptr, CFSTR("x"), kCFPropertyListOpenStepFormat, 0, nullptr), nullptr);
    EXPECT_TRUE(CFPropertyListIsValid(CFSTR("x"), kCFPropertyListXMLFormat_v1_0));
    for (CFTypeRef v : {(CFTypeRef)numberKey, (CFTypeRef)one, (CFTypeRef)plain, (CFTypeRef)withNul, (CFTypeRef)tooDeep})
        CFRelease(v);
}

// ---- Wrong types and null arguments

TEST_F(CF, TypeMismatchesAreHarmless)
{
    CFStringRef s = S("12");
    CFNumberRef n = I(12);
    std::int32_t v = 5;
    // A wrong-typed value makes the read fail without touching the output, so v keeps 5.
    EXPECT_FALSE(CFNumberGetValue((CFNumberRef)s, kCFNumberSInt32Type, &v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, nullptr));
    EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberSInt32Type, &v));
    // Getters given the wrong type return zero, null or false instead of reading foreign fields.
    EXPECT_EQ(CFStringGetLength((CFStringRef)n), 0);
    EXPECT_EQ(CFStringGetCStringPtr((CFStringRef)n, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFArrayGetCount((CFArrayRef)s), 0);
    EXPECT_EQ(CFArrayGetValueAtIndex((CFArrayRef)s, 0), nullptr);
    EXPECT_EQ(CFDictionaryGetValue((CFDictionaryRef)s, s), nullptr);
    EXPECT_EQ(CFDictionaryGetCount(nullptr), 0);
    EXPECT_FALSE(CFBooleanGetValue((CFBooleanRef)n));
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_EQ(CFDataGetLength((CFDataRef)s), 0);
    EXPECT_EQ(CFDataGetBytePtr((CFDataRef)s), nullptr);
    // Mutators aimed at the wrong type, or at an immutable string, change nothing. The unchanged
    // retain counts show that no refused append took a retain.
    CFArrayAppendValue((CFMutableArrayRef)s, n);
    CFDictionarySetValue((CFMutableDictionaryRef)n, s, s);
    CFDataAppendBytes((CFMutableDataRef)s, reinterpret_cast<const UInt8*>("x"), 1);
    CFStringAppend((CFMutableStringRef)n, s);
    CFStringAppend((CFMutableStringRef)s, s); // immutable: unchanged
    EXPECT_EQ(text(s), "12");
    EXPECT_EQ(CFGetRetainCount(s), 1);
    EXPECT_EQ(CFGetRetainCount(n), 1);

    struct Id { CFTypeRef value; CFTypeID id; };
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDataRef data = dataOf("x");
    for (const Id& i : {Id{s, CFStringGetTypeID()}, Id{n, CFNumberGetTypeID()}, Id{kCFBooleanTrue, CFBooleanGetTypeID()},
                        Id{data, CFDataGetTypeID()}, Id{a, CFArrayGetTypeID()}, Id{d, CFDictionaryGetTypeID()},
                        Id{nullptr, 0}})
        EXPECT_EQ(CFGetTypeID(i.value), i.id);
    const int notOurs[8] = {};
    // Zeroed memory that the library did not create reports type 0.
    EXPECT_EQ(CFGetTypeID(notOurs), 0u);
    for (CFTypeRef v : {(CFTypeRef)s, (CFTypeRef)n, (CFTypeRef)a, (CFTypeRef)d, (CFTypeRef)data})
        CFRelease(v);
}

} // namespace

// ---- URLs

TEST_F(CF, FileUrlsCutTheirLastComponentDownToTheRoot)
{
    // The path ends with a slash although isDirectory is passed as false.
    const std::string path = "/opt/audio/Volantor2.vst/Contents/x86_64-linux/";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                           (CFIndex)path.size(), false);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(CFGetTypeID(url), CFURLGetTypeID());
    const char* const expected[] = {"/opt/audio/Volantor2.vst/Contents/x86_64-linux", "/opt/audio/Volantor2.vst/Contents",
                                    "/opt/audio/Volantor2.vst", "/opt/audio", "/opt", "/"};
    // CFRetain returns url, so current starts as url with an extra reference that the loop owns
    // and releases.
    CFURLRef current = CFRetain(url) ? url : nullptr;
    for (const char* want : expected) {
        char text[128];
        ASSERT_TRUE(CFURLGetFileSystemRepresentation(current, true, reinterpret_cast<UInt8*>(text), sizeof text));
        EXPECT_STREQ(text, want);
        // Each step drops one component; deleting from "/" returns null, and the loop's final
        // release on the root is balanced.
        CFURLRef up = CFURLCreateCopyDeletingLastPathComponent(nullptr, current);
        CFRelease(current);
        current = up;
    }
    EXPECT_EQ(current, nullptr); // nothing above the root

    char tiny[8];
    // The 8-byte buffer cannot hold the path, so conversion fails.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(tiny), sizeof tiny));
    // The same directory written without the trailing slash but with isDirectory true compares
    // equal and hashes alike.
    CFURLRef same = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(expected[0]), (CFIndex)std::strlen(expected[0]), true);
    EXPECT_TRUE(CFEqual(url, same));
    EXPECT_EQ(CFHash(url), CFHash(same));
    CFRelease(same);
    CFRelease(url);
    // An embedded zero byte in the path, or null bytes, make URL creation return null.
    const char withNul[] = {'/', 'a', 0, 'b'};
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(withNul), 4, false),
              nullptr);
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, nullptr, 3, false), nullptr);
}
