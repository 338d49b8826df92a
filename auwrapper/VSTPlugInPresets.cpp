// FXP/FXB data of the hosted plug-in: the writer and the reader of the four
// forms. Data to load comes from strangers (host sessions, preset files), so
// it is read whole once without touching the plug-in (checkFXPOrFXB) and only
// then given to it: refused data changes nothing.
#include "auwrapper/VSTPlugIn.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// CcnK begins every header; the form word that follows decides what the body holds.
constexpr VstInt32 kChunkMagic = vstFourCC('C', 'c', 'n', 'K');
constexpr VstInt32 kProgramForm = vstFourCC('F', 'x', 'C', 'k');
constexpr VstInt32 kProgramChunkForm = vstFourCC('F', 'P', 'C', 'h');
constexpr VstInt32 kBankForm = vstFourCC('F', 'x', 'B', 'k');
constexpr VstInt32 kBankChunkForm = vstFourCC('F', 'B', 'C', 'h');

// Byte offsets of the fields.
constexpr std::size_t kHeaderBytes = 24; // six words: magic .. plug-in version
// The program count of a bank, or the parameter count of a program record.
constexpr std::size_t kCountOffset = 24;
// The name follows the count and takes 28 bytes, zero-padded.
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kNameBytes = 28;
// Seven words (28 bytes) plus the 28-byte name.
constexpr std::size_t kProgramValuesOffset = 56; // also the program chunk's size
constexpr std::size_t kBankReservedBytes = 128;
// Seven header words (28 bytes) plus 128 reserved bytes give 156.
constexpr std::size_t kBankBodyOffset = 156; // first record, or the bank chunk's size

const char kInvalidFormat[] = "Invalid format of FXP / FXB data";

// The byte size field is 32 bits: larger data cannot be described.
constexpr std::uint64_t kMaxFxBytes = std::uint64_t(std::numeric_limits<VstInt32>::max());

// The fields in their file order, as readHeader fills them.
struct Header
{
    VstInt32 magic, byteSize, form, version, plugInID, plugInVersion;
};

std::uint32_t bigEndian(const unsigned char* p)
{
    // Most significant byte first, so 00 00 01 02 reads as 258.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void appendBigInt32(std::vector<unsigned char>& out, std::uint32_t value)
{
    const unsigned char bytes[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16),
                                    (unsigned char)(value >> 8), (unsigned char)value};
    out.insert(out.end(), bytes, bytes + 4);
}

void appendZeros(std::vector<unsigned char>& out, std::size_t count) { out.insert(out.end(), count, 0); }

// The 28-byte name field: at most 24 characters, zero-filled.
void appendName(std::vector<unsigned char>& out, const char* name)
{
    // A 24-character name leaves 4 zero bytes, and a shorter name leaves more.
    const std::size_t length = strnlen(name, kVstMaxProgNameLen);
    out.insert(out.end(), name, name + length);
    appendZeros(out, kNameBytes - length);
}

const unsigned char* readHeader(const unsigned char* p, const unsigned char* end, Header& header)
{
    // Each read checks that 4 bytes remain, so data shorter than 24 bytes throws EOFException.
    VstInt32* fields[] = {&header.magic,   &header.byteSize, &header.form,
                          &header.version, &header.plugInID, &header.plugInVersion};
    for (VstInt32* field : fields)
        p = VSTPlugIn::readBigInt32(p, end, *field);
    return p;
}

// The bytes left from `p`, as a 64-bit count so that sums cannot wrap.
std::uint64_t left(const unsigned char* p, const unsigned char* end) { return std::uint64_t(end - p); }

// One 'FxCk' record as readFxCk reads it; returns the position after it.
// Every value the record claims must be present.
const unsigned char* checkFxCk(const unsigned char* p, const unsigned char* end, VstInt32 plugInID)
{
    Header header;
    readHeader(p, end, header);
    // A record needs version 1 and the open plug-in's ID, which is 0 when there is no plug-in.
    if (header.magic != kChunkMagic || header.version != 1 || header.plugInID != plugInID)
        throw FormatException(kInvalidFormat);
    VstInt32 count = 0;
    VSTPlugIn::readBigInt32(p + kCountOffset, end, count);
    if (count < 0)
        throw FormatException(kInvalidFormat);
    // A count of 10 needs 56 + 40 = 96 bytes from p. Working in 64 bits keeps a huge count from
    // wrapping around to a small one.
    if (left(p, end) < kProgramValuesOffset + 4 * std::uint64_t(count))
        throw EOFException("End of file error");
    return p + kProgramValuesOffset + 4 * std::size_t(count);
}

// A chunk's size at `at` and its bytes after it, within `end`.
std::size_t checkChunk(const unsigned char* at, const unsigned char* end, const char* message)
{
    VstInt32 size = 0;
    const unsigned char* chunk = VSTPlugIn::readBigInt32(at, end, size);
    // The size is read unsigned, so a negative stored value becomes a huge count and fails as too
    // long.
    if (std::uint64_t(std::uint32_t(size)) > left(chunk, end))
        throw EOFException(message);
    return std::size_t(std::uint32_t(size));
}

// effEndSetProgram follows effBeginSetProgram however the scope is left.
class ProgramLoad
{
public:
    explicit ProgramLoad(VSTPlugIn& plugIn) : plugIn(plugIn)
    {
        // effBeginSetProgram is sent on construction; the destructor sends the matching end.
        plugIn.dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
    }
    ~ProgramLoad() { plugIn.dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f); }
    ProgramLoad(const ProgramLoad&) = delete;
    ProgramLoad& operator=(const ProgramLoad&) = delete;

private:
    VSTPlugIn& plugIn;
};

void setProgramNameFrom(VSTPlugIn& plugIn, const unsigned char* field)
{
    char name[kVstMaxProgNameLen + 1] = {};
    // Exactly 24 bytes are copied, and the zeroed last byte ends the name. A shorter name stops at
    // its first padding zero.
    std::memcpy(name, field, kVstMaxProgNameLen);
    plugIn.setCurrentProgramName(name);
}

// The field at `offset`, or the end when the data is shorter (reading there
// then fails as the end of the data).
const unsigned char* fieldAt(const unsigned char* bytes, std::size_t size, std::size_t offset)
{
    // With 40 bytes of data and offset 56 this gives bytes + 40, the end, so the next read throws
    // EOFException.
    return bytes + (offset <= size ? offset : size);
}

// A negative count from the plug-in is taken as 0.
VstInt32 countOf(VstInt32 count) { return count > 0 ? count : 0; }

} // namespace

const unsigned char* VSTPlugIn::readBigInt32(const unsigned char* bytes, const unsigned char* end, VstInt32& value)
{
    // A null pointer, a reversed range or fewer than 4 bytes all throw.
    if (!bytes || !end || end < bytes || end - bytes < 4)
        throw EOFException("End of file error");
    // The bits are taken as signed, so FF FF FF FF gives -1.
    value = VstInt32(bigEndian(bytes));
    return bytes + 4;
}

// ---- Writing

std::size_t VSTPlugIn::writeFxCk(std::vector<unsigned char>& bytes)
{
    const VstInt32 count = countOf(getParameterCount());
    char name[kVstMaxProgNameLen + 1] = {};
    getCurrentProgramName(name);
    appendBigInt32(bytes, std::uint32_t(kChunkMagic));
    // The byte size leaves out the magic and size words. With 10 parameters it is 56 + 40 - 8 =
    // 88, for a 96-byte record.
    appendBigInt32(bytes, std::uint32_t(kProgramValuesOffset + 4 * std::size_t(count) - 8));
    appendBigInt32(bytes, std::uint32_t(kProgramForm));
    appendBigInt32(bytes, 1);
    appendBigInt32(bytes, std::uint32_t(effect ? effect->uniqueID : 0));
    appendBigInt32(bytes, std::uint32_t(effect ? effect->version : 0));
    appendBigInt32(bytes, std::uint32_t(count));
    appendName(bytes, name);
    // Each float's bit pattern is written big-endian.
    for (VstInt32 i = 0; i < count; ++i) {
        const float value = getParameter(i);
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        appendBigInt32(bytes, bits);
    }
    // This is the length of the whole vector, so in a bank it grows record by record.
    return bytes.size();
}

std::vector<unsigned char> VSTPlugIn::createFXP()
{
    std::vector<unsigned char> bytes;
    if (!hasProgramChunks()) {
        // Refuses a record whose size would not fit the 32-bit size field.
        if (kProgramValuesOffset + 4 * std::uint64_t(countOf(getParameterCount())) > kMaxFxBytes)
            throw TandemException("VST has too many parameters for FXP data");
        writeFxCk(bytes);
        return bytes;
    }
    void* chunk = nullptr;
    // Index 1 asks for the current program's chunk; createFXB asks with 0 for the bank's.
    const VstIntPtr size = dispatch(effGetChunk, 1, 0, &chunk, 0.0f);
    if (size <= 0 || !chunk || std::uint64_t(size) > kMaxFxBytes - kProgramValuesOffset - 4)
        throw TandemException("VST could not create chunk for FXP");
    char name[kVstMaxProgNameLen + 1] = {};
    // The chunk stays valid only until the plug-in is called again.
    const std::vector<unsigned char> copy(static_cast<unsigned char*>(chunk),
                                          static_cast<unsigned char*>(chunk) + size);
    // The name is fetched only after the copy, because fetching it is a further call into the
    // plug-in.
    getCurrentProgramName(name);
    bytes.reserve(kProgramValuesOffset + 4 + copy.size());
    appendBigInt32(bytes, std::uint32_t(kChunkMagic));
    // A 100-byte chunk gives 56 + 4 + 100 - 8 = 152, for 160 bytes in all.
    appendBigInt32(bytes, std::uint32_t(kProgramValuesOffset + 4 + copy.size() - 8));
    appendBigInt32(bytes, std::uint32_t(kProgramChunkForm));
    appendBigInt32(bytes, 1);
    appendBigInt32(bytes, std::uint32_t(effect->uniqueID));
    appendBigInt32(bytes, std::uint32_t(effect->version));
    // In this form the count word holds the parameter count.
    appendBigInt32(bytes, std::uint32_t(countOf(getParameterCount())));
    appendName(bytes, name);
    // The chunk's size word sits at offset 56, ahead of its bytes.
    appendBigInt32(bytes, std::uint32_t(copy.size()));
    bytes.insert(bytes.end(), copy.begin(), copy.end());
    return bytes;
}

std::vector<unsigned char> VSTPlugIn::createFXB()
{
    std::vector<unsigned char> bytes;
    const VstInt32 programs = countOf(getProgramCount());
    if (!hasProgramChunks()) {
        // With 4 programs of 10 parameters the bank is 156 + 4 × 96 = 540 bytes.
        const std::uint64_t record = kProgramValuesOffset + 4 * std::uint64_t(countOf(getParameterCount()));
        if (kBankBodyOffset + std::uint64_t(programs) * record > kMaxFxBytes)
            throw TandemException("VST has too many programs for FXB data");
        bytes.reserve(std::size_t(kBankBodyOffset + std::uint64_t(programs) * record));
    }
    appendBigInt32(bytes, std::uint32_t(kChunkMagic));
    // Patched once the body is written.
    appendBigInt32(bytes, 0); // byte size, below
    appendBigInt32(bytes, std::uint32_t(hasProgramChunks() ? kBankChunkForm : kBankForm));
    appendBigInt32(bytes, 1);
    appendBigInt32(bytes, std::uint32_t(effect ? effect->uniqueID : 0));
    appendBigInt32(bytes, std::uint32_t(effect ? effect->version : 0));
    appendBigInt32(bytes, std::uint32_t(programs));
    // The reserved zeros bring the first record, or the chunk size, to offset 156.
    appendZeros(bytes, kBankReservedBytes);
    if (hasProgramChunks()) {
        void* chunk = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, 0, 0, &chunk, 0.0f);
        if (size <= 0 || !chunk || std::uint64_t(size) > kMaxFxBytes - kBankBodyOffset - 4)
            throw TandemException("VST could not create chunk for FXB");
        appendBigInt32(bytes, std::uint32_t(size));
        bytes.insert(bytes.end(), static_cast<unsigned char*>(chunk), static_cast<unsigned char*>(chunk) + size);
    } else {
        // The selected program is restored after the loop, even when a call throws.
        ProgramKeeper keeper(*this);
        for (VstInt32 i = 0; i < programs; ++i) {
            setCurrentProgram(i);
            writeFxCk(bytes);
        }
    }
    // 540 bytes give 532, written big-endian at offsets 4 to 7.
    const std::uint32_t byteSize = std::uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (unsigned char)(byteSize >> (24 - 8 * i));
    return bytes;
}

// ---- Reading

VstInt32 VSTPlugIn::checkFXPOrFXB(std::size_t size, const unsigned char* bytes)
{
    // A null pointer is read as empty data, so readHeader throws EOFException.
    if (!bytes)
        size = 0;
    const unsigned char* end = bytes + size;
    Header header;
    readHeader(bytes, end, header);
    const VstInt32 plugInID = effect ? effect->uniqueID : 0;
    // The stated byte size must fit within the data, though data longer than byteSize + 8 is
    // accepted. Versions 1 and 2 pass here.
    if (header.magic != kChunkMagic || std::uint64_t(std::uint32_t(header.byteSize)) + 8 > size ||
        (header.version != 1 && header.version != 2) || header.plugInID != plugInID)
        throw FormatException(kInvalidFormat);

    switch (header.form) {
    case kBankChunkForm:
        // The size word sits at 156 for a bank chunk and at 56 for a program chunk. fieldAt turns
        // data that is too short into an end-of-data error.
        checkChunk(fieldAt(bytes, size, kBankBodyOffset), end, "Unexpected end of file in FXB data");
        break;
    case kProgramChunkForm:
        checkChunk(fieldAt(bytes, size, kProgramValuesOffset), end, "Unexpected end of file in FXP / FXB data");
        break;
    case kBankForm: {
        VstInt32 programs = 0;
        readBigInt32(bytes + kCountOffset, end, programs);
        if (programs < 0)
            throw FormatException(kInvalidFormat);
        // Even a bank of 0 programs needs its 156-byte head.
        if (size < kBankBodyOffset)
            throw EOFException("End of file error");
        // Every record the bank claims is there and well formed; a claim
        // larger than the data ends at the first missing record.
        const unsigned char* p = bytes + kBankBodyOffset;
        // Records are checked one after another; bytes after the claimed records are ignored.
        for (VstInt32 i = 0; i < programs; ++i)
            p = checkFxCk(p, end, plugInID);
        break;
    }
    case kProgramForm: checkFxCk(bytes, end, plugInID); break;
    // An unknown form is refused.
    default: throw FormatException(kInvalidFormat);
    }
    return header.form;
}

bool VSTPlugIn::loadFXPOrFXB(std::size_t size, const unsigned char* bytes)
{
    // Every check runs before the plug-in is touched, and a throw leaves it unchanged.
    const VstInt32 form = checkFXPOrFXB(size, bytes);
    const unsigned char* end = bytes + size;
    switch (form) {
    case kBankChunkForm:
    case kProgramChunkForm: {
        const bool isBank = form == kBankChunkForm;
        const std::size_t at = isBank ? kBankBodyOffset : kProgramValuesOffset;
        // checkFXPOrFXB has already confirmed that this size and its bytes lie within the data.
        const std::size_t chunkSize = std::size_t(bigEndian(bytes + at));
        // The plug-in gets a copy: it may not write into the caller's data.
        std::vector<unsigned char> chunk(bytes + at + 4, bytes + at + 4 + chunkSize);
        // The bank chunk goes in with index 0 and carries no name.
        if (isBank)
            return dispatch(effSetChunk, 0, VstIntPtr(chunkSize), chunk.data(), 0.0f) != 0;
        // A program's name is set before its chunk, which goes in with index 1.
        setProgramNameFrom(*this, bytes + kNameOffset);
        return dispatch(effSetChunk, 1, VstIntPtr(chunkSize), chunk.data(), 0.0f) != 0;
    }
    case kBankForm: {
        bool fits = true;
        VstInt32 programs = 0;
        readBigInt32(bytes + kCountOffset, end, programs);
        // Differing counts make the result false, but as many programs as both sides have are
        // still loaded. A 16-program file on an 8-program plug-in loads 8; a 4-program file leaves
        // programs 4 to 7 untouched.
        if (programs != getProgramCount())
            fits = false;
        const VstInt32 count = programs < countOf(getProgramCount()) ? programs : countOf(getProgramCount());
        ProgramKeeper keeper(*this);
        const unsigned char* p = bytes + kBankBodyOffset;
        for (VstInt32 i = 0; i < count; ++i) {
            setCurrentProgram(i);
            // readFxCk returns the position past every value of the record, so p lands on the next
            // record.
            p = readFxCk(p, end, fits);
        }
        return fits;
    }
    default: {
        bool fits = true;
        // Only the FxCk form reaches this branch, since checkFXPOrFXB returns nothing but the four
        // known forms.
        readFxCk(bytes, end, fits);
        return fits;
    }
    }
}

const unsigned char* VSTPlugIn::readFxCk(const unsigned char* bytes, const unsigned char* end, bool& fits)
{
    // The record is checked again, including version 1, before anything in it is applied.
    const unsigned char* after = checkFxCk(bytes, end, effect ? effect->uniqueID : 0);
    const VstInt32 count = VstInt32(bigEndian(bytes + kCountOffset));
    const VstInt32 parameters = countOf(getParameterCount());
    if (count != parameters)
        fits = false;
    // The name is set before ProgramLoad sends effBeginSetProgram.
    setProgramNameFrom(*this, bytes + kNameOffset);
    ProgramLoad load(*this);
    const unsigned char* p = bytes + kProgramValuesOffset;
    // The loop runs over the plug-in's parameters. Those beyond the record's count get 0, and
    // values past the plug-in's count are skipped.
    for (VstInt32 i = 0; i < parameters; ++i) {
        float value = 0.0f;
        if (i < count) {
            const std::uint32_t bits = bigEndian(p);
            p += 4;
            std::memcpy(&value, &bits, sizeof value);
            // Not a number is no value at all: the parameter gets 0.
            if (!(value >= 0.0f) || !(value <= 1.0f)) {
                // 1.5 becomes 1 and -0.2 becomes 0. NaN fails both comparisons, and since NaN > 1
                // is false it becomes 0.
                value = value > 1.0f ? 1.0f : 0.0f;
                fits = false;
            }
        }
        setParameter(i, value);
    }
    return after;
}
