/*
 * A reference-counted, C-callable set of value types (strings, numbers, booleans, byte data,
 * arrays, dictionaries, file-system URLs and errors), with property-list reading and writing built
 * on libplist. Every value begins with a CFBase header. Its magic and type fields let base() and
 * the typed casts turn foreign, freed or mistyped pointers into null, so public functions answer
 * with null, zero or false instead of touching them. Containers store raw pointers and call their
 * callback tables to retain, release, compare and hash; the kCFType tables make them own CF
 * values. Writing and deep copies go through validPlist first, and reading goes through parse,
 * which bounds size, depth and (for binary input) the expanded object graph before libplist sees
 * the bytes. Every final release funnels into freeValue, which turns nested frees into a loop.
 */
#include "cf/CoreFoundation.h"

#include "cf/Files.h"

#include "cf/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Set in every header and cleared by the destructor; base() accepts a pointer only while its
// header holds this value.
constexpr std::uint32_t kMagic = 0x56434631; // tells our values from stray pointers
// Containers nested deeper than this are neither copied, compared, written
// nor read: an XML file of this depth plus its root and leaf elements is
// exactly as deep as the parser is allowed to go.
constexpr int kMaxNesting = cf::Dictionary::kMaxDepth - 2;

// Type IDs reported by CFGetTypeID and the *GetTypeID functions. None is 0, so 0 can mean "not one
// of our values".
enum : CFTypeID {
    kStringType = 7,
    kErrorType = 17,
    kDictionaryType = 18,
    kArrayType = 19,
    kDataType = 20,
    kBooleanType = 21,
    kNumberType = 22,
    kURLType = 29,
};

// Tally of counted (non-immortal) headers alive right now, read by CFLiveObjectCount. Relaxed
// ordering is enough because nothing else is synchronised through it.
std::atomic<CFIndex> liveObjects{0};

} // namespace

// Common header of every value. It is the first and only base of each value struct, so a CFTypeRef
// can be cast straight to it. Its destructor is not virtual, so destroy() must delete through the
// real type.
struct CFBase
{
    std::uint32_t magic = kMagic;
    CFTypeID type;
    // Immortal headers are never counted, retained, released or freed, and CFGetRetainCount
    // reports LONG_MAX for them.
    bool immortal;
    // The creator owns the first reference; CFRelease frees the value when the count drops from 1
    // to 0.
    std::atomic<CFIndex> refs{1};

    // Each counted value adds one to liveObjects here and takes it off again in the destructor.
    explicit CFBase(CFTypeID t) : type(t), immortal(false) { liveObjects.fetch_add(1, std::memory_order_relaxed); }
    // Constants: built before any code runs, never counted or freed.
    struct Immortal {};
    // Constexpr and uncounted, so the boolean constants are built during constant initialisation
    // and cannot be missing when another static's constructor uses them.
    constexpr CFBase(CFTypeID t, Immortal) : type(t), immortal(true) {}
    // From here on base() rejects this header. Only counted headers give their tally back.
    ~CFBase()
    {
        magic = 0;
        if (!immortal)
            liveObjects.fetch_sub(1, std::memory_order_relaxed);
    }
    // A copied header would carry the same identity and reference count as its source, so copying
    // is forbidden.
    CFBase(const CFBase&) = delete;
    CFBase& operator=(const CFBase&) = delete;
};

// A string value kept as UTF-8 bytes. isMutable gates CFStringAppend and CFStringAppendCString;
// the Immortal constructor is used only by constant strings.
struct __CFString : CFBase
{
    std::string text; // valid UTF-8, NULs allowed
    bool isMutable;
    __CFString(std::string s, bool m) : CFBase(kStringType), text(std::move(s)), isMutable(m) {}
    __CFString(std::string s, Immortal i) : CFBase(kStringType, i), text(std::move(s)), isMutable(false) {}
};

// A number keeps either i or d, chosen by isFloat. kind is the canonical type from numberType, so
// a number made as kCFNumberIntType reports kCFNumberSInt32Type.
struct __CFNumber : CFBase
{
    CFNumberType kind; // the fixed-size type it was made as
    bool isFloat;
    std::int64_t i = 0;
    double d = 0;
    __CFNumber(CFNumberType k, bool f) : CFBase(kNumberType), kind(k), isFloat(f) {}
};

// Only the two instances trueValue and falseValue exist. Equal booleans are therefore the same
// pointer.
struct __CFBoolean : CFBase
{
    bool value;
    constexpr explicit __CFBoolean(bool v) : CFBase(kBooleanType, Immortal{}), value(v) {}
};

// capacity is a fixed upper bound on length, checked by append and set-length; 0 means no bound.
struct __CFData : CFBase
{
    std::vector<UInt8> bytes;
    bool isMutable;
    CFIndex capacity; // 0: unlimited
    __CFData(bool m, CFIndex c) : CFBase(kDataType), isMutable(m), capacity(c) {}
};

// values are raw pointers whose ownership depends on cb; with the kCFType callbacks the array
// holds one reference to each. capacity 0 means no bound.
struct __CFArray : CFBase
{
    std::vector<const void*> values;
    CFArrayCallBacks cb;
    bool isMutable;
    CFIndex capacity;
    __CFArray(const CFArrayCallBacks* c, bool m, CFIndex cap);
    ~__CFArray();
};

// hash is computed once, when the entry is inserted, so findKey can skip entries whose hash
// differs without calling the equal callback.
struct DictEntry
{
    CFHashCode hash;
    const void* key;
    const void* value;
};

// Entries sit in a plain vector searched linearly. Insertion order is what
// CFDictionaryGetKeysAndValues reports; toNode sorts by key when writing.
struct __CFDictionary : CFBase
{
    std::vector<DictEntry> entries; // insertion order
    CFDictionaryKeyCallBacks keyCb;
    CFDictionaryValueCallBacks valueCb;
    bool isMutable;
    CFIndex capacity;
    __CFDictionary(const CFDictionaryKeyCallBacks* k, const CFDictionaryValueCallBacks* v, bool m, CFIndex cap);
    ~__CFDictionary();
};

// isDirectory is stored as given and is not checked against the file system.
struct __CFURL : CFBase
{
    std::string path; // a file-system path, without a trailing "/" but for the root
    bool isDirectory;
    __CFURL(std::string p, bool d) : CFBase(kURLType), path(std::move(p)), isDirectory(d) {}
};

struct __CFError : CFBase
{
    CFIndex code;
    std::string description;
    __CFError(CFIndex c, std::string d) : CFBase(kErrorType), code(c), description(std::move(d)) {}
};

namespace {

// Returns the header only when cf is non-null and its magic matches. It reads through the pointer,
// so cf must at least point to readable memory of header size.
const CFBase* base(CFTypeRef cf)
{
    const CFBase* b = static_cast<const CFBase*>(cf);
    return b && b->magic == kMagic ? b : nullptr;
}

// Checks both the magic and the type. The const_cast lets the mutating public functions, which
// receive const refs, reach the stored fields.
template <class T>
T* as(CFTypeRef cf, CFTypeID type)
{
    const CFBase* b = base(cf);
    return b && b->type == type ? static_cast<T*>(const_cast<CFBase*>(b)) : nullptr;
}

// Each shorthand yields nullptr for null, foreign or wrongly typed values; that is why every
// public function can treat a mismatched argument as a no-op.
__CFString* str(CFTypeRef cf) { return as<__CFString>(cf, kStringType); }
__CFNumber* num(CFTypeRef cf) { return as<__CFNumber>(cf, kNumberType); }
__CFBoolean* boo(CFTypeRef cf) { return as<__CFBoolean>(cf, kBooleanType); }
__CFData* dat(CFTypeRef cf) { return as<__CFData>(cf, kDataType); }
__CFArray* arr(CFTypeRef cf) { return as<__CFArray>(cf, kArrayType); }
__CFDictionary* dic(CFTypeRef cf) { return as<__CFDictionary>(cf, kDictionaryType); }
__CFError* err(CFTypeRef cf) { return as<__CFError>(cf, kErrorType); }
__CFURL* url(CFTypeRef cf) { return as<__CFURL>(cf, kURLType); }

// ---- Freeing. A value freed while another is being freed on this thread
// waits in a list, so that releasing a long chain never recurses deeply.

thread_local std::vector<CFBase*>* pendingFrees = nullptr;

// Deletes through the concrete type so the right destructor runs. Array and dictionary destructors
// release their contents, which can call back into CFRelease and freeValue.
void destroy(CFBase* b)
{
    switch (b->type) {
    case kStringType: delete static_cast<__CFString*>(b); break;
    case kNumberType: delete static_cast<__CFNumber*>(b); break;
    case kDataType: delete static_cast<__CFData*>(b); break;
    case kArrayType: delete static_cast<__CFArray*>(b); break;
    case kDictionaryType: delete static_cast<__CFDictionary*>(b); break;
    case kErrorType: delete static_cast<__CFError*>(b); break;
    case kURLType: delete static_cast<__CFURL*>(b); break;
    default: break; // booleans are immortal
    }
}

// The first free on a thread owns a local worklist, and frees that happen during it only queue.
// For example, releasing array A that holds the last reference to array B, which holds the last
// reference to a string: destroying A queues B, the loop then destroys B, which queues the string,
// and so on. Stack depth stays the same however long the chain is.
void freeValue(CFBase* b)
{
    if (pendingFrees) {
        pendingFrees->push_back(b);
        return;
    }
    std::vector<CFBase*> list{b};
    // The list lives on this frame. The pointer is reset once the loop has drained it, so the next
    // release on this thread starts a new list.
    pendingFrees = &list;
    while (!list.empty()) {
        CFBase* next = list.back();
        list.pop_back();
        destroy(next);
    }
    pendingFrees = nullptr;
}

// Adapters from the callback signature to CFRetain and CFRelease. Their addresses also mark
// containers of CF values: cfTypedArray and cfTypedDictionary compare function pointers against
// them.
const void* typeRetain(CFAllocatorRef, const void* value) { return CFRetain(value); }
void typeRelease(CFAllocatorRef, const void* value) { CFRelease(value); }

// ---- UTF-8

bool validUtf8(const unsigned char* s, std::size_t n)
{
    // Walks one encoded sequence at a time; the lead byte fixes its length. For example E2 82 AC:
    // length 3, cp starts at 0x2, becomes 0x82 and then 0x20AC, which is at least 0x800 and
    // outside the surrogate range, so it is accepted.
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned cp;
        // Two-byte leads start at 0xC2 because C0 and C1 could only encode values below 0x80.
        // Other bytes from 0x80 upward are stray continuations or leads past F4, and are rejected.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        // Rejects a sequence cut off by the end of the input. Because i < n here, the subtraction
        // cannot wrap.
        if (n - i < len)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// All three encodings are handled as UTF-8: decode validates the bytes and copies them, and encode
// copies the text unchanged.
bool utf8Like(CFStringEncoding e)
{
    return e == kCFStringEncodingUTF8 || e == kCFStringEncodingASCII || e == kCFStringEncodingMacRoman;
}

// Bytes in `encoding` to UTF-8; false when invalid or unsupported.
bool decode(const char* bytes, std::size_t n, CFStringEncoding encoding, std::string& out)
{
    if (utf8Like(encoding)) {
        if (!validUtf8(reinterpret_cast<const unsigned char*>(bytes), n))
            return false;
        out.assign(bytes, n);
        return true;
    }
    // Latin-1 never fails to decode. Each byte of 0x80 or more becomes two bytes; for example 0xE9
    // becomes 0xC0|3 = C3 followed by 0x80|0x29 = A9.
    if (encoding == kCFStringEncodingISOLatin1) {
        out.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = (unsigned char)bytes[i];
            if (c < 0x80) {
                out += (char)c;
            } else {
                out += (char)(0xC0 | (c >> 6));
                out += (char)(0x80 | (c & 0x3F));
            }
        }
        return true;
    }
    // Any other encoding is unsupported, so creation and append calls using it fail.
    return false;
}

// Reverses decode. For Latin-1 only code points up to U+00FF fit, and those are exactly the
// two-byte sequences with lead C2 or C3: C3 A9 gives (3<<6)|0x29 = 0xE9. Any other non-ASCII byte
// fails the whole conversion.
bool encode(const std::string& text, CFStringEncoding encoding, std::string& out)
{
    if (utf8Like(encoding)) {
        out = text;
        return true;
    }
    if (encoding != kCFStringEncodingISOLatin1)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out += (char)c;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            out += (char)(((c & 0x03) << 6) | ((unsigned char)text[++i] & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

// 64-bit FNV-1a over raw bytes. The cast truncates it to the width of CFHashCode.
CFHashCode fnv(const void* data, std::size_t n)
{
    std::uint64_t h = 1469598103934665603ull;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return (CFHashCode)h;
}

// ---- Numbers

constexpr long double kTwo63 = 9223372036854775808.0L;

// A double that holds a whole number in the 64-bit range, as that number.
bool wholeInt64(double d, std::int64_t& v)
{
    // Accepts exactly [-2^63, 2^63) with no fractional part. NaN fails the range test because
    // comparisons with NaN are false, and infinities fall outside it. 2^63 itself is excluded
    // because it does not fit in int64.
    if (!(d >= -(double)kTwo63 && d < (double)kTwo63) || std::trunc(d) != d)
        return false;
    // The conversion is exact here, because the value is whole and in range.
    v = (std::int64_t)d;
    return true;
}

// The canonical type, byte width and kind that numberType gives for a requested CFNumberType.
struct NumberType
{
    CFNumberType canonical;
    std::size_t size;
    bool isFloat;
};

// Folds every accepted alias to a fixed-size type; for example kCFNumberLongType with an 8-byte
// long becomes SInt64 with size 8. An unknown type returns false, and then CFNumberCreate and
// CFNumberGetValue fail.
bool numberType(CFNumberType type, NumberType& t)
{
    switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: t = {kCFNumberSInt8Type, 1, false}; return true;
    case kCFNumberSInt16Type: case kCFNumberShortType: t = {kCFNumberSInt16Type, 2, false}; return true;
    case kCFNumberSInt32Type: case kCFNumberIntType: t = {kCFNumberSInt32Type, 4, false}; return true;
    case kCFNumberSInt64Type: case kCFNumberLongLongType: t = {kCFNumberSInt64Type, 8, false}; return true;
    case kCFNumberLongType: t = {sizeof(long) == 8 ? kCFNumberSInt64Type : kCFNumberSInt32Type, sizeof(long), false}; return true;
    case kCFNumberCFIndexType: t = {sizeof(CFIndex) == 8 ? kCFNumberSInt64Type : kCFNumberSInt32Type, sizeof(CFIndex), false}; return true;
    case kCFNumberFloat32Type: case kCFNumberFloatType: t = {kCFNumberFloat32Type, 4, true}; return true;
    case kCFNumberFloat64Type: case kCFNumberDoubleType: t = {kCFNumberFloat64Type, 8, true}; return true;
    }
    return false;
}

// Narrows v by plain casts. CFNumberGetValue clamps it into the target range first, so nothing is
// lost there. Any size other than 1, 2 or 4 writes all 8 bytes.
void storeInt(void* out, std::size_t size, std::int64_t v)
{
    switch (size) {
    case 1: { const std::int8_t x = (std::int8_t)v; std::memcpy(out, &x, 1); break; }
    case 2: { const std::int16_t x = (std::int16_t)v; std::memcpy(out, &x, 2); break; }
    case 4: { const std::int32_t x = (std::int32_t)v; std::memcpy(out, &x, 4); break; }
    default: std::memcpy(out, &v, 8); break;
    }
}

// ---- Containers: callbacks

bool cfTypedArray(const __CFArray* a) { return a->cb.retain == typeRetain && a->cb.release == typeRelease; }
// All four callbacks must be the CF ones. A dictionary with CF keys but custom value callbacks
// does not count as typed.
bool cfTypedDictionary(const __CFDictionary* d)
{
    return d->keyCb.retain == typeRetain && d->keyCb.release == typeRelease && d->valueCb.retain == typeRetain &&
           d->valueCb.release == typeRelease;
}

// A missing retain callback stores the raw pointer unowned, and a missing release leaves it
// untouched on removal.
const void* retainArrayValue(const __CFArray* a, const void* v) { return a->cb.retain ? a->cb.retain(nullptr, v) : v; }
void releaseArrayValue(const __CFArray* a, const void* v)
{
    if (a->cb.release)
        a->cb.release(nullptr, v);
}
// Without an equal callback, values match only by address.
bool arrayValuesEqual(const __CFArray* a, const void* x, const void* y) { return a->cb.equal ? a->cb.equal(x, y) != 0 : x == y; }

// Without a hash callback the key's address is its hash, so lookups then find only keys with the
// same address, whatever the equal callback says.
CFHashCode keyHash(const __CFDictionary* d, const void* key)
{
    return d->keyCb.hash ? d->keyCb.hash(key) : (CFHashCode)(std::uintptr_t)key;
}
// Identity is checked first, so equal is not called for the same pointer; with no equal callback
// only identity matches.
bool keysEqual(const __CFDictionary* d, const void* x, const void* y) { return x == y || (d->keyCb.equal && d->keyCb.equal(x, y)); }
bool dictValuesEqual(const __CFDictionary* d, const void* x, const void* y)
{
    return d->valueCb.equal ? d->valueCb.equal(x, y) != 0 : x == y;
}

// Linear scan that compares cached hashes before keys. It returns the entry's index, or -1 when
// the key is absent.
std::ptrdiff_t findKey(const __CFDictionary* d, const void* key)
{
    const CFHashCode h = keyHash(d, key);
    for (std::size_t i = 0; i < d->entries.size(); ++i)
        if (d->entries[i].hash == h && keysEqual(d, d->entries[i].key, key))
            return (std::ptrdiff_t)i;
    return -1;
}

// Null values and keys cannot be retained as values.
bool acceptsArrayValue(const __CFArray* a, const void* v) { return v || !cfTypedArray(a); }
// With typeRetain as the retain callback, a key or value must be one of our values: CFRetain
// returns null for anything base() rejects, so such an entry would be stored as null.
bool acceptsEntry(const __CFDictionary* d, const void* k, const void* v)
{
    if (cfTypedDictionary(d))
        return base(k) && base(v);
    if (d->keyCb.retain == typeRetain && !base(k))
        return false;
    return !(d->valueCb.retain == typeRetain && !base(v));
}

// kAdd only inserts new keys, kReplace only changes existing ones, and kSet does either.
enum Mode { kAdd, kReplace, kSet };

// Single write path for all three modes. It does nothing on immutable dictionaries, on entries
// acceptsEntry refuses, and on new keys once capacity is reached.
void putValue(__CFDictionary* d, const void* key, const void* value, Mode mode)
{
    if (!d->isMutable || !acceptsEntry(d, key, value))
        return;
    const std::ptrdiff_t at = findKey(d, key);
    if (at < 0) {
        // A full dictionary refuses only new keys; replacing the value of an existing key still
        // works.
        if (mode == kReplace || (d->capacity > 0 && (CFIndex)d->entries.size() >= d->capacity))
            return;
        const void* k = d->keyCb.retain ? d->keyCb.retain(nullptr, key) : key;
        const void* v = d->valueCb.retain ? d->valueCb.retain(nullptr, value) : value;
        // The hash comes from the caller's key; with the CF callbacks the retained key is the same
        // pointer.
        d->entries.push_back({keyHash(d, key), k, v});
        return;
    }
    if (mode == kAdd)
        return;
    // The new value is retained before the old one is released. If both are the same object with
    // one reference, releasing first would free it.
    const void* v = d->valueCb.retain ? d->valueCb.retain(nullptr, value) : value;
    const void* old = d->entries[(std::size_t)at].value;
    d->entries[(std::size_t)at].value = v;
    if (d->valueCb.release)
        d->valueCb.release(nullptr, old);
}

// How deeply CFEqual is nested on this thread; it grows as CFEqual recurses through container
// equal callbacks.
thread_local int equalDepth = 0;

// Counts one level for as long as it lives, and gives it back on every exit, even when the limit
// was passed. ok is false past kMaxNesting, and CFEqual then reports the containers as unequal.
struct DepthGuard
{
    bool ok;
    DepthGuard() : ok(++equalDepth <= kMaxNesting) {}
    ~DepthGuard() { --equalDepth; }
};

// Tables used when a caller passes no callbacks: raw pointers, stored unowned, compared by address
// and hashed by address.
const CFDictionaryKeyCallBacks noKeyCallBacks = {0, nullptr, nullptr, nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks noValueCallBacks = {0, nullptr, nullptr, nullptr, nullptr};
const CFArrayCallBacks noArrayCallBacks = {0, nullptr, nullptr, nullptr, nullptr};

} // namespace

// The callback table is copied, so the caller's table need not outlive the array. A negative
// capacity becomes 0, meaning no bound.
__CFArray::__CFArray(const CFArrayCallBacks* c, bool m, CFIndex cap)
    : CFBase(kArrayType), cb(c ? *c : noArrayCallBacks), isMutable(m), capacity(cap > 0 ? cap : 0)
{
}

// Releases every element. When this runs inside freeValue, elements whose last reference goes here
// are queued rather than freed recursively.
__CFArray::~__CFArray()
{
    for (const void* v : values)
        releaseArrayValue(this, v);
}

// Both tables are copied by value; a null pointer selects the empty table.
__CFDictionary::__CFDictionary(const CFDictionaryKeyCallBacks* k, const CFDictionaryValueCallBacks* v, bool m, CFIndex cap)
    : CFBase(kDictionaryType), keyCb(k ? *k : noKeyCallBacks), valueCb(v ? *v : noValueCallBacks), isMutable(m),
      capacity(cap > 0 ? cap : 0)
{
}

// Releases each key and value with its own callback. As with arrays, frees that follow are queued
// by freeValue.
__CFDictionary::~__CFDictionary()
{
    for (const DictEntry& e : entries) {
        if (keyCb.release)
            keyCb.release(nullptr, e.key);
        if (valueCb.release)
            valueCb.release(nullptr, e.value);
    }
}

extern "C" {

// These tables make a container own CF values and compare them with CFEqual, and dictionary keys
// hash with CFHash. Their retain and release addresses are what cfTypedArray and cfTypedDictionary
// look for.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, typeRetain, typeRelease, nullptr, CFEqual};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, typeRetain, typeRelease, nullptr, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, typeRetain, typeRelease, nullptr, CFEqual};

// ---- Any value

CFTypeRef CFRetain(CFTypeRef cf)
{
    // Returns null for anything base() rejects. Immortal values are handed back without counting.
    // Relaxed ordering suffices because a caller adding a reference already holds one.
    const CFBase* b = base(cf);
    if (!b)
        return nullptr;
    if (!b->immortal)
        const_cast<CFBase*>(b)->refs.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    CFBase* b = const_cast<CFBase*>(base(cf));
    if (!b || b->immortal)
        return;
    // Acquire-release ordering makes every holder's earlier writes visible to the thread whose
    // decrement takes the count from 1 to 0, and only that thread frees.
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        freeValue(b);
}

// 0 for non-values and LONG_MAX for immortal constants.
CFIndex CFGetRetainCount(CFTypeRef cf)
{
    const CFBase* b = base(cf);
    if (!b)
        return 0;
    return b->immortal ? LONG_MAX : b->refs.load(std::memory_order_relaxed);
}

// 0 for null or foreign pointers.
CFTypeID CFGetTypeID(CFTypeRef cf)
{
    const CFBase* b = base(cf);
    return b ? b->type : 0;
}

CFTypeID CFStringGetTypeID(void) { return kStringType; }
CFTypeID CFNumberGetTypeID(void) { return kNumberType; }
CFTypeID CFBooleanGetTypeID(void) { return kBooleanType; }
CFTypeID CFDataGetTypeID(void) { return kDataType; }
CFTypeID CFArrayGetTypeID(void) { return kArrayType; }
CFTypeID CFDictionaryGetTypeID(void) { return kDictionaryType; }
CFTypeID CFErrorGetTypeID(void) { return kErrorType; }
CFTypeID CFURLGetTypeID(void) { return kURLType; }

CFIndex CFLiveObjectCount(void) { return liveObjects.load(); }

// Same object first, then same type, then compares by content. An integer and a float are equal
// only when the float is whole and matches: 3.0 equals 3, while 3.5 does not. Floats compare with
// ==, so two distinct NaN numbers are unequal.
Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    const CFBase* x = base(a);
    const CFBase* y = base(b);
    if (!x || !y)
        return false;
    if (x == y)
        return true;
    if (x->type != y->type)
        return false;
    switch (x->type) {
    case kStringType:
        return str(a)->text == str(b)->text;
    case kNumberType: {
        const __CFNumber* p = num(a);
        const __CFNumber* q = num(b);
        if (!p->isFloat && !q->isFloat)
            return p->i == q->i;
        if (p->isFloat && q->isFloat)
            return p->d == q->d;
        const __CFNumber* f = p->isFloat ? p : q;
        const __CFNumber* n = p->isFloat ? q : p;
        std::int64_t whole;
        return wholeInt64(f->d, whole) && whole == n->i;
    }
    // Only two boolean objects exist, so equal booleans already matched as the same pointer above.
    case kBooleanType:
        return false; // two booleans, not the same one
    case kDataType:
        return dat(a)->bytes == dat(b)->bytes;
    case kErrorType:
        return err(a)->code == err(b)->code && err(a)->description == err(b)->description;
    case kURLType:
        return url(a)->path == url(b)->path;
    case kArrayType: {
        // The guard is built before any early return so its level is always given back. Elements
        // are compared in order, using the first array's equal callback.
        const DepthGuard guard;
        const __CFArray* p = arr(a);
        const __CFArray* q = arr(b);
        if (!guard.ok || p->values.size() != q->values.size())
            return false;
        for (std::size_t i = 0; i < p->values.size(); ++i)
            if (!arrayValuesEqual(p, p->values[i], q->values[i]))
                return false;
        return true;
    }
    // Order is ignored. Each key of p is looked up in q with q's callbacks, and values are
    // compared with p's callback. Equal sizes plus every key found means the key sets match, since
    // keys in one dictionary are unique.
    case kDictionaryType: {
        const DepthGuard guard;
        const __CFDictionary* p = dic(a);
        const __CFDictionary* q = dic(b);
        if (!guard.ok || p->entries.size() != q->entries.size())
            return false;
        for (const DictEntry& e : p->entries) {
            const std::ptrdiff_t at = findKey(q, e.key);
            if (at < 0 || !dictValuesEqual(p, e.value, q->entries[(std::size_t)at].value))
                return false;
        }
        return true;
    }
    }
    return false;
}

// Hashes agree with CFEqual. Strings, data and URLs hash their bytes. Containers hash only their
// count, so equal containers hash alike without recursing. Errors hash by code alone, and anything
// else gives 0.
CFHashCode CFHash(CFTypeRef cf)
{
    const CFBase* b = base(cf);
    if (!b)
        return 0;
    switch (b->type) {
    case kStringType: return fnv(str(cf)->text.data(), str(cf)->text.size());
    case kDataType: return fnv(dat(cf)->bytes.data(), dat(cf)->bytes.size());
    case kBooleanType: return boo(cf)->value ? 1 : 0;
    case kNumberType: {
        // Equal numbers of either kind hash alike.
        const __CFNumber* n = num(cf);
        std::int64_t whole = n->i;
        // A whole float hashes as the integer it equals. For example, 2.0 and 2 both hash the 8
        // bytes of int64 2, matching CFEqual's rule for mixed numbers.
        if (!n->isFloat || wholeInt64(n->d, whole))
            return fnv(&whole, sizeof whole);
        const double d = n->d == 0 ? 0.0 : n->d;
        return fnv(&d, sizeof d);
    }
    case kArrayType: return (CFHashCode)arr(cf)->values.size();
    case kDictionaryType: return (CFHashCode)dic(cf)->entries.size();
    case kErrorType: return (CFHashCode)err(cf)->code;
    case kURLType: return fnv(url(cf)->path.data(), url(cf)->path.size());
    }
    return 0;
}

// ---- Strings

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding, Boolean)
{
    // A negative length, or null bytes with a non-zero length, yields null, as does text invalid
    // in the encoding. The trailing Boolean is ignored.
    if ((!bytes && numBytes != 0) || numBytes < 0)
        return nullptr;
    std::string text;
    if (!decode(reinterpret_cast<const char*>(bytes), (std::size_t)numBytes, encoding, text))
        return nullptr;
    return new __CFString(std::move(text), false);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding)
{
    if (!cStr)
        return nullptr;
    // strlen stops at the first NUL, so a C string can never carry an embedded NUL into the value.
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), (CFIndex)std::strlen(cStr), encoding, false);
}

// A mutable source gets a fresh immutable string, so later appends to the source do not show up in
// the copy.
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef s)
{
    const __CFString* p = str(s);
    if (!p)
        return nullptr;
    // Immutable strings never change, so the copy can be the same value.
    if (!p->isMutable)
        return static_cast<CFStringRef>(CFRetain(s));
    return new __CFString(p->text, false);
}

// The capacity argument is ignored; the string grows as needed.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) { return new __CFString(std::string(), true); }

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef s)
{
    const __CFString* p = str(s);
    return p ? new __CFString(p->text, true) : nullptr;
}

// Appends only when the target is a mutable string and the source is a string; otherwise nothing
// changes.
void CFStringAppend(CFMutableStringRef s, CFStringRef appended)
{
    __CFString* p = str(s);
    const __CFString* q = str(appended);
    if (p && q && p->isMutable)
        p->text += std::string(q->text); // a copy, in case both are the same string
}

// The C string is decoded first; text invalid in the encoding leaves the target unchanged.
void CFStringAppendCString(CFMutableStringRef s, const char* cStr, CFStringEncoding encoding)
{
    __CFString* p = str(s);
    std::string text;
    if (p && p->isMutable && cStr && decode(cStr, std::strlen(cStr), encoding, text))
        p->text += text;
}

// Counts UTF-16 units from the UTF-8 bytes: each byte that is not a continuation counts one, and
// four-byte leads count one more for the surrogate pair. For "aé😀" that gives 1 + 1 + 2 = 4.
CFIndex CFStringGetLength(CFStringRef s)
{
    const __CFString* p = str(s);
    if (!p)
        return 0;
    CFIndex units = 0;
    for (const unsigned char c : p->text) {
        if ((c & 0xC0) != 0x80)
            ++units; // a lead byte or ASCII
        if (c >= 0xF0)
            ++units; // outside the basic plane: a surrogate pair
    }
    return units;
}

// The buffer is emptied first, so a failed call leaves an empty string. The result needs room for
// its NUL: "abc" needs a bufferSize of at least 4.
Boolean CFStringGetCString(CFStringRef s, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (!buffer || bufferSize <= 0)
        return false;
    buffer[0] = '\0';
    const __CFString* p = str(s);
    std::string out;
    if (!p || !encode(p->text, encoding, out) || (CFIndex)out.size() >= bufferSize)
        return false;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return true;
}

// Points into the string's own storage. It stays valid while the string lives and is not appended
// to, and is null for Latin-1, which needs conversion.
const char* CFStringGetCStringPtr(CFStringRef s, CFStringEncoding encoding)
{
    const __CFString* p = str(s);
    return p && utf8Like(encoding) ? p->text.c_str() : nullptr;
}

// Worst-case bytes per UTF-16 unit: 1 for Latin-1 and 3 otherwise, so a length of 10 gives 30. A
// negative length, or a product that would overflow, gives kCFNotFound.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    const CFIndex perUnit = encoding == kCFStringEncodingISOLatin1 ? 1 : 3;
    if (length < 0 || length > LONG_MAX / perUnit)
        return kCFNotFound;
    return length * perUnit;
}

// A null argument sorts before a string, and two nulls are equal. Bytes compare as unsigned, which
// for UTF-8 follows code-point order. The case-insensitive option folds only ASCII letters. A
// proper prefix sorts first, so "ab" is less than "abc".
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options)
{
    const __CFString* p = str(a);
    const __CFString* q = str(b);
    if (!p || !q)
        return p ? kCFCompareGreaterThan : q ? kCFCompareLessThan : kCFCompareEqualTo;
    const std::string& x = p->text;
    const std::string& y = q->text;
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)x[i], d = (unsigned char)y[i];
        if (options & kCFCompareCaseInsensitive) {
            if (c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
            if (d >= 'A' && d <= 'Z') d = (unsigned char)(d - 'A' + 'a');
        }
        if (c != d)
            return c < d ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    if (x.size() == y.size())
        return kCFCompareEqualTo;
    return x.size() < y.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

// Returns one immortal string per distinct literal text, so repeated literals share a pointer and
// CFEqual matches them by identity. The lock is held while creating, so two threads never build
// two strings for the same text, and the reference into the map stays valid while other keys are
// added.
CFStringRef __CFStringMakeConstantString(const char* cStr)
{
    if (!cStr)
        return nullptr;
    // Never freed: the strings must outlive every static that holds one.
    static std::mutex* lock = new std::mutex;
    static auto* cache = new std::unordered_map<std::string, __CFString*>;
    const std::lock_guard<std::mutex> hold(*lock);
    __CFString*& entry = (*cache)[cStr];
    if (!entry) {
        std::string text(cStr);
        // A literal that is not UTF-8 keeps its bytes read as Latin-1.
        if (!validUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
            decode(cStr, text.size(), kCFStringEncodingISOLatin1, text);
        entry = new __CFString(std::move(text), CFBase::Immortal{});
    }
    return entry;
}

// ---- Numbers

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr)
{
    // Reads exactly the width of the requested type through memcpy, so valuePtr needs no
    // particular alignment. Integers are sign-extended to int64, and a float32 is widened to
    // double.
    NumberType t;
    if (!valuePtr || !numberType(type, t))
        return nullptr;
    __CFNumber* n = new __CFNumber(t.canonical, t.isFloat);
    if (t.isFloat) {
        if (t.size == 4) {
            float f;
            std::memcpy(&f, valuePtr, 4);
            n->d = f;
        } else {
            std::memcpy(&n->d, valuePtr, 8);
        }
    } else {
        switch (t.size) {
        case 1: { std::int8_t x; std::memcpy(&x, valuePtr, 1); n->i = x; break; }
        case 2: { std::int16_t x; std::memcpy(&x, valuePtr, 2); n->i = x; break; }
        case 4: { std::int32_t x; std::memcpy(&x, valuePtr, 4); n->i = x; break; }
        default: std::memcpy(&n->i, valuePtr, 8); break;
        }
    }
    return n;
}

// Always writes a value of the requested type, and returns whether the conversion was exact.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr)
{
    const __CFNumber* n = num(number);
    NumberType t;
    if (!n || !valuePtr || !numberType(type, t))
        return false;
    if (t.isFloat) {
        double d;
        bool exact;
        if (n->isFloat) {
            d = n->d;
            exact = true;
        } else {
            // Integer to float can round: 2^53 + 1 becomes 2^53, and the long double comparison
            // reports that as inexact.
            d = (double)n->i;
            exact = (long double)d == (long double)n->i;
        }
        if (t.size == 8) {
            std::memcpy(valuePtr, &d, 8);
            return exact;
        }
        float f;
        if (std::isnan(d)) {
            f = NAN;
        } else if (std::fabs(d) > FLT_MAX && std::isfinite(d)) {
            f = d > 0 ? HUGE_VALF : -HUGE_VALF;
            exact = false;
        } else {
            f = (float)d;
            exact = exact && (double)f == d;
        }
        std::memcpy(valuePtr, &f, 4);
        return exact;
    }
    // Range of the target width: 16 bits gives -32768..32767. Width 64 is special-cased because
    // shifting 1 by 63 would overflow the signed type.
    const int bits = (int)t.size * 8;
    const std::int64_t lo = bits == 64 ? INT64_MIN : -(std::int64_t(1) << (bits - 1));
    const std::int64_t hi = bits == 64 ? INT64_MAX : (std::int64_t(1) << (bits - 1)) - 1;
    std::int64_t v;
    bool exact = true;
    if (!n->isFloat) {
        v = n->i;
    } else if (std::isnan(n->d)) {
        v = 0;
        exact = false;
    } else if (n->d <= -(double)kTwo63) {
        v = INT64_MIN;
        exact = n->d == -(double)kTwo63;
    } else if (n->d >= (double)kTwo63) {
        v = INT64_MAX;
        exact = false;
    } else {
        v = (std::int64_t)n->d; // toward zero
        exact = (double)v == n->d;
    }
    // Narrows to the target width by clamping. For example, 300.7 read as SInt8 first becomes 300
    // (inexact), then clamps to 127.
    if (v < lo || v > hi) {
        v = v < lo ? lo : hi;
        exact = false;
    }
    storeInt(valuePtr, t.size, v);
    return exact;
}

// The canonical fixed-size type, or 0 for non-numbers.
CFNumberType CFNumberGetType(CFNumberRef number)
{
    const __CFNumber* n = num(number);
    return n ? n->kind : (CFNumberType)0;
}

Boolean CFNumberIsFloatType(CFNumberRef number)
{
    const __CFNumber* n = num(number);
    return n && n->isFloat;
}

// ---- Booleans

} // extern "C"

namespace {
// The only two boolean objects; constexpr construction makes them ready before any dynamic
// initialiser runs.
__CFBoolean trueValue(true);
__CFBoolean falseValue(false);
} // namespace

extern "C" {

const CFBooleanRef kCFBooleanTrue = &trueValue;
const CFBooleanRef kCFBooleanFalse = &falseValue;

// False for null or for anything that is not a boolean.
Boolean CFBooleanGetValue(CFBooleanRef boolean)
{
    const __CFBoolean* b = boo(boolean);
    return b && b->value;
}

// ---- Data

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    // A negative length, or null bytes with a non-zero length, yields null. The bytes are copied,
    // so the caller's buffer can be reused at once.
    if (length < 0 || (!bytes && length != 0))
        return nullptr;
    __CFData* d = new __CFData(false, 0);
    d->bytes.assign(bytes, bytes + length);
    return d;
}

CFDataRef CFDataCreateCopy(CFAllocatorRef alloc, CFDataRef data)
{
    const __CFData* d = dat(data);
    return d ? CFDataCreate(alloc, d->bytes.data(), (CFIndex)d->bytes.size()) : nullptr;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity)
{
    // A positive capacity is a hard limit on length; 0 or a negative value means no limit.
    return new __CFData(true, capacity > 0 ? capacity : 0);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDataRef data)
{
    const __CFData* d = dat(data);
    // Fails when the source is longer than a positive capacity, rather than truncating it.
    if (!d || (capacity > 0 && (CFIndex)d->bytes.size() > capacity))
        return nullptr;
    __CFData* copy = new __CFData(true, capacity > 0 ? capacity : 0);
    copy->bytes = d->bytes;
    return copy;
}

CFIndex CFDataGetLength(CFDataRef data)
{
    const __CFData* d = dat(data);
    return d ? (CFIndex)d->bytes.size() : 0;
}

// Empty data answers with the address of a static byte, so callers always get a non-null pointer
// for real data; null means the argument was not data.
const UInt8* CFDataGetBytePtr(CFDataRef data)
{
    static const UInt8 none = 0; // empty data still has an address
    const __CFData* d = dat(data);
    if (!d)
        return nullptr;
    return d->bytes.empty() ? &none : d->bytes.data();
}

// Only mutable data hands out a writable pointer. reserve(1) gives an empty vector an address; any
// append or length change may move the storage and invalidate the pointer.
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data)
{
    __CFData* d = dat(data);
    if (!d || !d->isMutable)
        return nullptr;
    if (d->bytes.capacity() == 0)
        d->bytes.reserve(1); // an address even while empty
    return d->bytes.data();
}

// The range must lie wholly inside the data; otherwise the buffer is left untouched. Writing the
// length test as a subtraction keeps location + length from overflowing.
void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer)
{
    const __CFData* d = dat(data);
    if (!d || !buffer || range.location < 0 || range.length < 0 || range.location > (CFIndex)d->bytes.size() ||
        range.length > (CFIndex)d->bytes.size() - range.location)
        return;
    if (range.length > 0)
        std::memcpy(buffer, d->bytes.data() + range.location, (std::size_t)range.length);
}

// All or nothing: bytes that would pass a positive capacity are refused entirely. The subtraction
// form of the test cannot overflow.
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length)
{
    __CFData* d = dat(data);
    if (!d || !d->isMutable || !bytes || length <= 0)
        return;
    if (d->capacity > 0 && length > d->capacity - (CFIndex)d->bytes.size())
        return;
    // The bytes may lie inside this data, which the insertion may move.
    const std::vector<UInt8> copy(bytes, bytes + length);
    d->bytes.insert(d->bytes.end(), copy.begin(), copy.end());
}

// Growing fills new bytes with zeros; a length past a positive capacity is ignored.
void CFDataSetLength(CFMutableDataRef data, CFIndex length)
{
    __CFData* d = dat(data);
    if (!d || !d->isMutable || length < 0 || (d->capacity > 0 && length > d->capacity))
        return;
    d->bytes.resize((std::size_t)length, 0);
}

// ---- Arrays

CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex count, const CFArrayCallBacks* callBacks)
{
    // Built through the mutable path, so every value is retained by the callbacks, then frozen. If
    // any value is refused, releasing the array releases the values already added, and null is
    // returned.
    if (count < 0 || (!values && count != 0))
        return nullptr;
    __CFArray* a = CFArrayCreateMutable(alloc, 0, callBacks);
    for (CFIndex i = 0; i < count; ++i) {
        if (!acceptsArrayValue(a, values[i])) {
            CFRelease(a);
            return nullptr;
        }
        CFArrayAppendValue(a, values[i]);
    }
    a->isMutable = false;
    return a;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks)
{
    return new __CFArray(callBacks, true, capacity);
}

// The copy shares the source's callback table, and every value is retained again, so both arrays
// own their elements. It fails when the source does not fit a positive capacity.
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFArrayRef array)
{
    const __CFArray* a = arr(array);
    if (!a || (capacity > 0 && (CFIndex)a->values.size() > capacity))
        return nullptr;
    __CFArray* copy = CFArrayCreateMutable(alloc, capacity, &a->cb);
    for (const void* v : a->values)
        copy->values.push_back(retainArrayValue(copy, v));
    return copy;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef array)
{
    // Frozen after copying, because the mutable copy path is the one that fills the values.
    __CFArray* copy = CFArrayCreateMutableCopy(alloc, 0, array);
    if (copy)
        copy->isMutable = false;
    return copy;
}

CFIndex CFArrayGetCount(CFArrayRef array)
{
    const __CFArray* a = arr(array);
    return a ? (CFIndex)a->values.size() : 0;
}

// The value is returned without a retain; the caller borrows it for as long as the array keeps it.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
{
    const __CFArray* a = arr(array);
    if (!a || index < 0 || index >= (CFIndex)a->values.size())
        return nullptr;
    return a->values[(std::size_t)index];
}

// index may equal the count, which appends. Refused values, immutable arrays and full arrays are
// left unchanged.
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value)
{
    __CFArray* a = arr(array);
    if (!a || !a->isMutable || index < 0 || index > (CFIndex)a->values.size() || !acceptsArrayValue(a, value) ||
        (a->capacity > 0 && (CFIndex)a->values.size() >= a->capacity))
        return;
    a->values.insert(a->values.begin() + index, retainArrayValue(a, value));
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value)
{
    CFArrayInsertValueAtIndex(array, CFArrayGetCount(array), value);
}

// Setting at the count appends. Otherwise the new value is retained before the old one is
// released, in case they are the same object.
void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value)
{
    __CFArray* a = arr(array);
    if (!a || !a->isMutable || index < 0 || index > (CFIndex)a->values.size() || !acceptsArrayValue(a, value))
        return;
    if (index == (CFIndex)a->values.size()) {
        CFArrayAppendValue(array, value);
        return;
    }
    const void* old = a->values[(std::size_t)index];
    a->values[(std::size_t)index] = retainArrayValue(a, value);
    releaseArrayValue(a, old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index)
{
    __CFArray* a = arr(array);
    if (!a || !a->isMutable || index < 0 || index >= (CFIndex)a->values.size())
        return;
    const void* old = a->values[(std::size_t)index];
    // Erased before release, so the array never lists a pointer whose release is in progress.
    a->values.erase(a->values.begin() + index);
    releaseArrayValue(a, old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array)
{
    __CFArray* a = arr(array);
    if (!a || !a->isMutable)
        return;
    // Swapped out first, so the array is already empty while releases run.
    std::vector<const void*> old;
    old.swap(a->values);
    for (const void* v : old)
        releaseArrayValue(a, v);
}

// Checks the range the same overflow-safe way as CFDataGetBytes. A value matches by address or by
// the array's equal callback, and the first match in the range wins.
CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void* value)
{
    const __CFArray* a = arr(array);
    if (!a || range.location < 0 || range.length < 0 || range.location > (CFIndex)a->values.size() ||
        range.length > (CFIndex)a->values.size() - range.location)
        return kCFNotFound;
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        if (a->values[(std::size_t)i] == value || arrayValuesEqual(a, a->values[(std::size_t)i], value))
            return i;
    return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value)
{
    return CFArrayGetFirstIndexOfValue(array, range, value) != kCFNotFound;
}

// ---- Dictionaries

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    return new __CFDictionary(keyCallBacks, valueCallBacks, true, capacity);
}

// Entries go in through kSet, so for repeated keys the last value wins: keys {a, a} with values
// {1, 2} give one entry a → 2. A refused entry releases the partly built dictionary and yields
// null.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks)
{
    if (count < 0 || ((!keys || !values) && count != 0))
        return nullptr;
    __CFDictionary* d = CFDictionaryCreateMutable(alloc, 0, keyCallBacks, valueCallBacks);
    for (CFIndex i = 0; i < count; ++i) {
        if (!acceptsEntry(d, keys[i], values[i])) {
            CFRelease(d);
            return nullptr;
        }
        putValue(d, keys[i], values[i], kSet);
    }
    d->isMutable = false;
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDictionaryRef dict)
{
    const __CFDictionary* d = dic(dict);
    if (!d || (capacity > 0 && (CFIndex)d->entries.size() > capacity))
        return nullptr;
    // Entries are pushed directly, keeping their cached hashes and order; the source's keys are
    // already unique, so no lookup is needed. Each key and value is retained again for the copy.
    __CFDictionary* copy = CFDictionaryCreateMutable(alloc, capacity, &d->keyCb, &d->valueCb);
    for (const DictEntry& e : d->entries) {
        const void* k = copy->keyCb.retain ? copy->keyCb.retain(nullptr, e.key) : e.key;
        const void* v = copy->valueCb.retain ? copy->valueCb.retain(nullptr, e.value) : e.value;
        copy->entries.push_back({e.hash, k, v});
    }
    return copy;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef dict)
{
    __CFDictionary* copy = CFDictionaryCreateMutableCopy(alloc, 0, dict);
    if (copy)
        copy->isMutable = false;
    return copy;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict)
{
    const __CFDictionary* d = dic(dict);
    return d ? (CFIndex)d->entries.size() : 0;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value)
{
    const __CFDictionary* d = dic(dict);
    // A typed dictionary cannot hold a foreign key, because acceptsEntry refused it, so such a key
    // is reported absent without hashing it.
    if (!d || (d->keyCb.retain == typeRetain && !base(key)))
        return false;
    const std::ptrdiff_t at = findKey(d, key);
    if (at < 0)
        return false;
    if (value)
        *value = d->entries[(std::size_t)at].value;
    return true;
}

// A stored null value and a missing key both give null here; CFDictionaryGetValueIfPresent tells
// them apart.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key)
{
    const void* value = nullptr;
    return CFDictionaryGetValueIfPresent(dict, key, &value) ? value : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) { return CFDictionaryGetValueIfPresent(dict, key, nullptr); }

// Fills the caller's arrays in insertion order, so each needs room for CFDictionaryGetCount
// entries; either may be null.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values)
{
    const __CFDictionary* d = dic(dict);
    if (!d)
        return;
    for (std::size_t i = 0; i < d->entries.size(); ++i) {
        if (keys)
            keys[i] = d->entries[i].key;
        if (values)
            values[i] = d->entries[i].value;
    }
}

// Adds only when the key is absent; an existing value stays as it is.
void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value)
{
    if (__CFDictionary* d = dic(dict))
        putValue(d, key, value, kAdd);
}

// Changes only an existing key; an absent key is not added.
void CFDictionaryReplaceValue(CFMutableDictionaryRef dict, const void* key, const void* value)
{
    if (__CFDictionary* d = dic(dict))
        putValue(d, key, value, kReplace);
}

// Adds the key or replaces its value.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value)
{
    if (__CFDictionary* d = dic(dict))
        putValue(d, key, value, kSet);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key)
{
    __CFDictionary* d = dic(dict);
    if (!d || !d->isMutable || (d->keyCb.retain == typeRetain && !base(key)))
        return;
    const std::ptrdiff_t at = findKey(d, key);
    if (at < 0)
        return;
    // The entry is copied out before erase shifts the vector. Releasing after erasing keeps the
    // dictionary free of pointers whose release is in progress.
    const DictEntry old = d->entries[(std::size_t)at];
    d->entries.erase(d->entries.begin() + at);
    if (d->keyCb.release)
        d->keyCb.release(nullptr, old.key);
    if (d->valueCb.release)
        d->valueCb.release(nullptr, old.value);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict)
{
    __CFDictionary* d = dic(dict);
    if (!d || !d->isMutable)
        return;
    // Swapped out first, so the dictionary is already empty while keys and values are released.
    std::vector<DictEntry> old;
    old.swap(d->entries);
    for (const DictEntry& e : old) {
        if (d->keyCb.release)
            d->keyCb.release(nullptr, e.key);
        if (d->valueCb.release)
            d->valueCb.release(nullptr, e.value);
    }
}

// ---- Errors

// ---- URLs: file-system locations only

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex length, Boolean isDirectory)
{
    // Builds a URL from a path. length counts bytes without a terminator, and embedded NULs are
    // refused because the path is handed back as a C string. Trailing slashes are dropped, except
    // that the root stays: "/a/b//" becomes "/a/b", and "///" becomes "/".
    if (!buffer || length <= 0)
        return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), (std::size_t)length);
    if (path.find('\0') != std::string::npos)
        return nullptr;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return new __CFURL(std::move(path), isDirectory != 0);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef u)
{
    const __CFURL* p = url(u);
    if (!p)
        return nullptr;
    // The parent is everything before the last slash: "/a/b" gives "/a" and "/a" gives "/". The
    // root, or a path with no slash, has no parent and gives null. The result is always marked as
    // a directory.
    const std::size_t cut = p->path.rfind('/');
    if (cut == std::string::npos || p->path == "/")
        return nullptr;
    return new __CFURL(cut == 0 ? std::string("/") : p->path.substr(0, cut), true);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef u, Boolean, UInt8* buffer, CFIndex maxLength)
{
    const __CFURL* p = url(u);
    // The buffer needs room for the path and its NUL. The Boolean argument is ignored.
    if (!p || !buffer || maxLength <= 0 || (CFIndex)p->path.size() >= maxLength)
        return false;
    std::memcpy(buffer, p->path.c_str(), p->path.size() + 1);
    return true;
}

CFIndex CFErrorGetCode(CFErrorRef error)
{
    const __CFError* e = err(error);
    return e ? e->code : 0;
}

CFStringRef CFErrorCopyDescription(CFErrorRef error)
{
    const __CFError* e = err(error);
    // A new string the caller owns and must release.
    return e ? new __CFString(e->description, false) : nullptr;
}

} // extern "C"

// ---- Property lists

namespace {

// Makes an error only when the caller passed somewhere to put it; the caller then owns it.
void fail(CFErrorRef* error, CFIndex code, const char* message)
{
    if (error)
        *error = new __CFError(code, message);
}

// A value is a property list when it is one of the six kinds, its
// containers hold our values, and dictionary keys are strings.
bool validPlist(CFTypeRef cf, int depth, bool forXml)
{
    // Accepts strings, numbers, booleans and data, plus arrays and dictionaries that use the CF
    // callbacks and have only string keys, checked recursively to kMaxNesting levels. Errors and
    // URLs are not property-list values. forXml additionally refuses strings that contain NUL.
    const CFBase* b = base(cf);
    if (!b)
        return false;
    switch (b->type) {
    case kStringType: return !forXml || str(cf)->text.find('\0') == std::string::npos;
    case kNumberType: case kBooleanType: case kDataType: return true;
    case kArrayType: {
        const __CFArray* a = arr(cf);
        if (depth >= kMaxNesting || !cfTypedArray(a))
            return false;
        for (const void* v : a->values)
            if (!validPlist(v, depth + 1, forXml))
                return false;
        return true;
    }
    case kDictionaryType: {
        const __CFDictionary* d = dic(cf);
        if (depth >= kMaxNesting || !cfTypedDictionary(d))
            return false;
        for (const DictEntry& e : d->entries)
            if (!str(e.key) || !validPlist(e.key, depth + 1, forXml) || !validPlist(e.value, depth + 1, forXml))
                return false;
        return true;
    }
    }
    return false;
}

// Expects a value that validPlist has accepted, so base() is non-null and the type is one of those
// handled. Numbers and booleans are shared by retaining them. Every new child already carries the
// one reference the container takes over, so the containers are filled without retaining again.
// Copied keys have the same text, so their cached hashes still hold.
CFTypeRef deepCopy(CFTypeRef cf, CFOptionFlags mutability, int depth)
{
    // Immutable copies everything read-only, and mutable containers leave strings and data
    // read-only. Only the containers-and-leaves option makes leaves mutable.
    const bool mutableLeaves = mutability == kCFPropertyListMutableContainersAndLeaves;
    const bool mutableContainers = mutability != kCFPropertyListImmutable;
    const CFBase* b = base(cf);
    switch (b->type) {
    case kStringType: return new __CFString(str(cf)->text, mutableLeaves);
    case kDataType: {
        __CFData* d = new __CFData(mutableLeaves, 0);
        d->bytes = dat(cf)->bytes;
        return d;
    }
    case kNumberType: case kBooleanType: return CFRetain(cf);
    case kArrayType: {
        __CFArray* a = new __CFArray(&kCFTypeArrayCallBacks, mutableContainers, 0);
        for (const void* v : arr(cf)->values)
            a->values.push_back(deepCopy(v, mutability, depth + 1));
        return a;
    }
    case kDictionaryType: {
        __CFDictionary* d =
            new __CFDictionary(&kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks, mutableContainers, 0);
        for (const DictEntry& e : dic(cf)->entries)
            d->entries.push_back({e.hash, deepCopy(e.key, mutability, depth + 1), deepCopy(e.value, mutability, depth + 1)});
        return d;
    }
    }
    return nullptr;
}

// ---- To libplist

plist_t toNode(CFTypeRef cf)
{
    // Expects a value that validPlist has accepted. It builds a libplist tree that the caller
    // frees with plist_free.
    const CFBase* b = base(cf);
    switch (b->type) {
    // c_str ends at the first NUL; validPlist's forXml check keeps NULs out of strings before
    // either format is written.
    case kStringType: return plist_new_string(str(cf)->text.c_str());
    case kBooleanType: return plist_new_bool(boo(cf)->value ? 1 : 0);
    case kDataType: {
        const std::vector<UInt8>& bytes = dat(cf)->bytes;
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case kNumberType: {
        const __CFNumber* n = num(cf);
        // The library keeps signed integers as their 64-bit pattern.
        return n->isFloat ? plist_new_real(n->d) : plist_new_uint((std::uint64_t)n->i);
    }
    case kArrayType: {
        plist_t node = plist_new_array();
        for (const void* v : arr(cf)->values)
            plist_array_append_item(node, toNode(v));
        return node;
    }
    case kDictionaryType: {
        // Keys in byte order, so that equal dictionaries write equal bytes.
        std::vector<const DictEntry*> sorted;
        for (const DictEntry& e : dic(cf)->entries)
            sorted.push_back(&e);
        // std::string's < compares bytes, giving the same order for any insertion order.
        std::sort(sorted.begin(), sorted.end(),
                  [](const DictEntry* x, const DictEntry* y) { return str(x->key)->text < str(y->key)->text; });
        plist_t node = plist_new_dict();
        for (const DictEntry* e : sorted)
            plist_dict_set_item(node, str(e->key)->text.c_str(), toNode(e->value));
        return node;
    }
    }
    return nullptr;
}

// ---- From libplist

CFTypeRef fromNode(plist_t node, CFOptionFlags mutability, int depth)
{
    // Turns a libplist node into our value with the requested mutability, or null if any part
    // cannot be read. A failure releases the partly built container, which releases what it
    // already held. Containers deeper than kMaxNesting are refused.
    const bool mutableLeaves = mutability == kCFPropertyListMutableContainersAndLeaves;
    const bool mutableContainers = mutability != kCFPropertyListImmutable;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        // Booleans map to the two constants, so nothing is allocated.
        return v ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // The unsigned value is read back as the signed pattern toNode wrote; above INT64_MAX it
        // comes back negative.
        const std::int64_t i = (std::int64_t)v;
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &i);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // Strings longer than the input size limit, or not valid UTF-8, make the whole read fail.
        if (!text || length > (std::uint64_t)cf::kMaxPropertyListBytes ||
            !validUtf8(reinterpret_cast<const unsigned char*>(text), (std::size_t)length))
            return nullptr;
        return new __CFString(std::string(text, (std::size_t)length), mutableLeaves);
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (!bytes && length != 0)
            return nullptr;
        __CFData* d = new __CFData(mutableLeaves, 0);
        d->bytes.assign(reinterpret_cast<const UInt8*>(bytes), reinterpret_cast<const UInt8*>(bytes) + length);
        return d;
    }
    case PLIST_ARRAY: {
        // Depth is checked before allocating, so a refused level costs nothing.
        if (depth >= kMaxNesting)
            return nullptr;
        __CFArray* a = new __CFArray(&kCFTypeArrayCallBacks, mutableContainers, 0);
        const std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            CFTypeRef v = fromNode(plist_array_get_item(node, i), mutability, depth + 1);
            if (!v) {
                CFRelease(a);
                return nullptr;
            }
            // v comes with its one reference, which the array now owns; no extra retain.
            a->values.push_back(v);
        }
        return a;
    }
    case PLIST_DICT: {
        if (depth >= kMaxNesting)
            return nullptr;
        // Built mutable so putValue accepts entries, and frozen to the requested mutability at the
        // end. Repeated keys keep the last value.
        __CFDictionary* d = new __CFDictionary(&kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks, true, 0);
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = it != nullptr;
        while (ok) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item ends the iteration; the key, if any, is still freed.
            if (!item) {
                std::free(key);
                break;
            }
            CFStringRef k = key && validUtf8(reinterpret_cast<const unsigned char*>(key), std::strlen(key))
                                ? new __CFString(key, mutableLeaves)
                                : nullptr;
            std::free(key);
            CFTypeRef v = k ? fromNode(item, mutability, depth + 1) : nullptr;
            if (k && v) {
                putValue(d, k, v, kSet);
            } else {
                ok = false;
            }
            // putValue retained both, so the local references are dropped here; CFRelease ignores
            // a null left by a failed step.
            CFRelease(k);
            CFRelease(v);
        }
        std::free(it);
        if (!ok) {
            CFRelease(d);
            return nullptr;
        }
        d->isMutable = mutableContainers;
        return d;
    }
    default:
        return nullptr; // dates, UIDs: no value of ours holds them
    }
}

// Reads size bytes, most significant first: {0x01, 0x02} gives 0x0102.
std::uint64_t bigEndian(const UInt8* p, unsigned size)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The binary parser recurses per level and expands shared objects into
// copies; check the object graph first: well formed, acyclic, no deeper than
// the XML reader allows and not too large once expanded.
bool binaryShapeOk(const UInt8* p, std::size_t n)
{
    // Bound on both the declared object count and the number of nodes the graph expands to.
    constexpr std::uint64_t kMaxObjects = 1u << 22;
    // The eight-byte header plus the 32-byte trailer is the smallest possible input.
    if (n < 8 + 32)
        return false;
    const UInt8* trailer = p + n - 32;
    // Fixed trailer fields: offset and reference widths, object count, top object and offset table
    // position, all big-endian.
    const unsigned offsetSize = trailer[6], refSize = trailer[7];
    const std::uint64_t objects = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    const std::uint64_t end = n - 32;
    // Widths must be 1 to 8 bytes, the top object must exist, and the offset table must sit
    // between the header and the trailer with room for every entry. The division form keeps the
    // size test from overflowing.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objects == 0 || objects > kMaxObjects ||
        top >= objects || table < 8 || table >= end || objects > (end - table) / offsetSize)
        return false;
    // Where a container's references start and how many there are; none for
    // other objects.
    auto references = [&](std::uint64_t object, std::uint64_t& first, std::uint64_t& count) {
        // The object's offset must land after the header and before the offset table.
        const std::uint64_t at = bigEndian(p + table + object * offsetSize, offsetSize);
        if (at < 8 || at >= table)
            return false;
        // The high nibble is the object's type and the low nibble its inline size. Only three
        // types hold references, and the one counted twice stores keys and then values, hence size
        // * 2.
        const unsigned type = p[at] >> 4;
        std::uint64_t size = p[at] & 0x0F, pos = at + 1;
        count = 0;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true;
        // An inline size of 0x0F means the size follows as an integer object of 1, 2, 4 or 8
        // bytes, which must itself fit before the table.
        if (size == 0x0F) {
            if (pos >= table || (p[pos] >> 4) != 1 || (p[pos] & 0x0F) > 3)
                return false;
            const unsigned bytes = 1u << (p[pos] & 0x0F);
            if (pos + 1 + bytes > table)
                return false;
            size = bigEndian(p + pos + 1, bytes);
            pos += 1 + bytes;
        }
        // No size can exceed the input length; this also keeps size * 2 from overflowing.
        if (size > n)
            return false;
        count = type == 0xD ? size * 2 : size;
        // All references must fit between their start and the offset table.
        if (count > (table - pos) / refSize)
            return false;
        first = pos;
        return true;
    };
    // Per object: containers nested in it (itself included) and the nodes it
    // expands to, both known once it is done.
    enum : UInt8 { kUnseen, kOnPath, kDone };
    // Per object: visit state, container height in levels, and the number of nodes it expands to.
    std::vector<UInt8> state((std::size_t)objects, kUnseen), height((std::size_t)objects, 0);
    std::vector<std::uint64_t> nodes((std::size_t)objects, 0);
    // A container on the current path: where its references start, how many there are, which one
    // is next, plus the node and height totals of its children so far.
    struct Frame { std::uint64_t object, first, count, next, nodes; int deepest; };
    std::vector<Frame> path;
    // False when the object cannot be part of a readable graph.
    auto enter = [&](std::uint64_t object) {
        // Reaching an object that is still on the path means a cycle; a finished object is reused
        // without being walked again.
        if (state[object] == kOnPath)
            return false; // a cycle
        if (state[object] == kDone)
            return true;
        Frame f{object, 0, 0, 0, 1, 0};
        if (!references(object, f.first, f.count))
            return false;
        // Objects without references are leaves: one node, height 0, finished at once.
        if (f.count == 0) {
            state[object] = kDone;
            nodes[object] = 1;
            return true;
        }
        // The path length bounds the depth of the walk before any height is known.
        if ((int)path.size() >= kMaxNesting)
            return false;
        state[object] = kOnPath;
        path.push_back(f);
        return true;
    };
    // A shared child adds its full node count once per reference, because expansion copies it each
    // time: an object referenced by three parents counts three times.
    auto addChild = [&](Frame& parent, std::uint64_t child) {
        parent.deepest = std::max(parent.deepest, (int)height[child]);
        parent.nodes += nodes[child];
        return parent.nodes <= kMaxObjects;
    };
    if (!enter(top))
        return false;
    // Iterative depth-first walk with an explicit stack, so the check itself never recurses.
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next == f.count) {
            // Finished when every reference has been visited. Its height is the deepest child plus
            // one, and must stay within kMaxNesting.
            if (f.deepest + 1 > kMaxNesting)
                return false;
            state[f.object] = kDone;
            height[f.object] = (UInt8)(f.deepest + 1);
            nodes[f.object] = f.nodes;
            const std::uint64_t done = f.object;
            path.pop_back();
            if (!path.empty() && !addChild(path.back(), done))
                return false;
            continue;
        }
        // Reads the next reference and moves past it before entering the child, so the frame is
        // never visited at the same position twice.
        const std::uint64_t child = bigEndian(p + f.first + f.next * refSize, refSize);
        ++f.next;
        if (child >= objects || !enter(child))
            return false;
        // A container just entered is added to its parent when it is done.
        if (state[child] == kDone && !addChild(path.back(), child))
            return false;
    }
    return true;
}

// Bounds the input size, picks the format from the header, runs the format-specific checks, lets
// libplist parse, and converts the tree with fromNode. Every failure reports a read-corrupt error
// through fail and returns null.
CFPropertyListRef parse(CFDataRef data, CFOptionFlags options, CFPropertyListFormat* format, CFErrorRef* error)
{
    const __CFData* d = dat(data);
    if (!d || d->bytes.empty()) {
        fail(error, kCFPropertyListReadCorruptError, "no property list data");
        return nullptr;
    }
    const std::vector<UInt8>& bytes = d->bytes;
    if ((CFIndex)bytes.size() > cf::kMaxPropertyListBytes) {
        fail(error, kCFPropertyListReadCorruptError, "property list too large");
        return nullptr;
    }
    plist_t root = nullptr;
    CFPropertyListFormat found;
    // Input starting with "bplist00" is read as binary; anything else is read as XML.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) {
        found = kCFPropertyListBinaryFormat_v1_0;
        if (!binaryShapeOk(bytes.data(), bytes.size())) {
            fail(error, kCFPropertyListReadCorruptError, "malformed or too deep binary property list");
            return nullptr;
        }
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), (std::uint32_t)bytes.size(), &root);
    } else {
        found = kCFPropertyListXMLFormat_v1_0;
        const char* text = reinterpret_cast<const char*>(bytes.data());
        // XML text never holds NUL; the parser would let one into a string.
        if (std::memchr(text, '\0', bytes.size()) || cf::xmlNestingDepth(text, bytes.size()) > cf::Dictionary::kMaxDepth) {
            fail(error, kCFPropertyListReadCorruptError, "malformed or too deep XML property list");
            return nullptr;
        }
        // The copy ends in NULs past the given length, in case the parser peeks.
        std::string padded(text, bytes.size());
        padded.append(16, '\0');
        // The length passed excludes the padding, which is only there to read past the end.
        plist_from_xml(padded.data(), (std::uint32_t)bytes.size(), &root);
    }
    if (!root) {
        fail(error, kCFPropertyListReadCorruptError, "malformed property list");
        return nullptr;
    }
    // options serve as the mutability of the result.
    CFPropertyListRef result = fromNode(root, options, 0);
    // The tree is freed whether or not conversion worked; fromNode copied what it needed.
    plist_free(root);
    if (!result) {
        fail(error, kCFPropertyListReadCorruptError, "property list holds values that cannot be read");
        return nullptr;
    }
    // The format is reported only on success.
    if (format)
        *format = found;
    return result;
}

} // namespace

extern "C" {

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef plist, CFOptionFlags mutabilityOption)
{
    // deepCopy relies on this check; an invalid value gives null.
    if (!validPlist(plist, 0, false))
        return nullptr;
    return deepCopy(plist, mutabilityOption, 0);
}

Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format)
{
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0)
        return false;
    // Both formats use the stricter NUL check, because toNode writes strings as C strings for
    // either.
    return validPlist(plist, 0, true);
}

// The options argument is ignored. The library's buffer is copied into a new data value and then
// freed with the free function that matches its format.
CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef plist, CFPropertyListFormat format, CFOptionFlags,
                                   CFErrorRef* error)
{
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) {
        fail(error, kCFPropertyListWriteStreamError, "unsupported property list format");
        return nullptr;
    }
    if (!validPlist(plist, 0, true)) {
        fail(error, kCFPropertyListWriteStreamError, "not a property list");
        return nullptr;
    }
    plist_t node = toNode(plist);
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == kCFPropertyListXMLFormat_v1_0)
        plist_to_xml(node, &out, &length);
    else
        plist_to_bin(node, &out, &length);
    plist_free(node);
    if (!out) {
        fail(error, kCFPropertyListWriteStreamError, "property list could not be written");
        return nullptr;
    }
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(out), (CFIndex)length);
    if (format == kCFPropertyListXMLFormat_v1_0)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return data;
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error)
{
    return parse(data, options, format, error);
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef plist)
{
    return CFPropertyListCreateData(alloc, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
}

// Reports failure as a description string the caller owns, made from the error, which is then
// dropped; CFRelease ignores a null error.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString)
{
    CFErrorRef error = nullptr;
    CFPropertyListRef result = parse(xmlData, mutabilityOption, nullptr, errorString ? &error : nullptr);
    if (errorString)
        *errorString = error ? CFErrorCopyDescription(error) : nullptr;
    CFRelease(error);
    return result;
}

} // extern "C"

namespace cf {

CFPropertyListRef createPropertyListFromFile(const std::string& file, CFErrorRef* error)
{
    std::string bytes;
    // Files larger than the property-list size limit are not read.
    if (!readSmallFile(file, (std::size_t)kMaxPropertyListBytes, bytes)) {
        fail(error, kCFPropertyListReadCorruptError, "property list file cannot be read");
        return nullptr;
    }
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), (CFIndex)bytes.size());
    // Always read immutable; the caller owns the result.
    CFPropertyListRef result = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, error);
    CFRelease(data);
    return result;
}

bool writePropertyListToFile(CFPropertyListRef plist, const std::string& file, CFErrorRef* error)
{
    // An empty name, or one containing NUL, cannot name a file.
    if (file.empty() || file.find('\0') != std::string::npos) {
        fail(error, kCFPropertyListWriteStreamError, "no file name");
        return false;
    }
    // Always written as XML. A failure here has already filled in the error.
    CFDataRef data = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, error);
    if (!data)
        return false;
    // The bytes are handed to writeFileAtomically, and the data is released whether or not the
    // write worked.
    const bool ok = writeFileAtomically(file, CFDataGetBytePtr(data), (std::size_t)CFDataGetLength(data));
    CFRelease(data);
    if (!ok)
        fail(error, kCFPropertyListWriteStreamError, "property list file cannot be written");
    return ok;
}

} // namespace cf
