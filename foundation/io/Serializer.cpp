#include "foundation/io/Serializer.h"

#include "foundation/base/QZException.h"
#include "foundation/data/Data.h"
#include "foundation/data/List.h"
#include "foundation/data/Map.h"
#include "foundation/data/Scalars.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/Builders.h"
#include "foundation/util/Date.h"
#include "foundation/util/Encoding.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qzfoundation::io {
namespace {

using namespace base;
using namespace data;

enum TypeId : uint32_t { kNull, kInt32, kBool, kDouble, kString, kData, kList, kMap, kInt64, kDate };

/// A string of up to this many bytes passes through the stack.
constexpr uint32_t kScratchSize = 512;

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kExponentOne = uint64_t{1} << 52;
constexpr uint64_t kExponentBits = 0x7FF * kExponentOne;

/// IEEE 754, but without subnormal numbers: exponent 0 has the implicit 1 too, and what is smaller still becomes zero.
uint64_t BitsOf(double value)
{
    if (std::fabs(value) < 0x1p-1023)
        return 0;
    if (std::fabs(value) < 0x1p-1022)
        return std::bit_cast<uint64_t>(value * 2) - kExponentOne;
    return std::bit_cast<uint64_t>(value);
}

/// The highest exponent is an infinity, whatever the fraction.
double DoubleOf(uint64_t bits)
{
    if (bits == 0)
        return 0;
    if ((bits & kExponentBits) == 0)
        return std::bit_cast<double>(bits + kExponentOne) / 2;
    if ((bits & kExponentBits) == kExponentBits)
        return std::bit_cast<double>(bits & (kSignBit | kExponentBits));
    return std::bit_cast<double>(bits);
}

uint32_t PaddingOf(uint32_t length)
{
    return (0 - length) % 4;
}

/// In one write.
void WriteWords(IQZChannel* writer, std::initializer_list<uint32_t> words)
{
    uint8_t bytes[12];
    int32_t count = 0;
    for (const uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes[count++] = static_cast<uint8_t>(word >> shift);
    }
    writer->Write(bytes, count);
}

void WriteWide(IQZChannel* writer, TypeId type, uint64_t value)
{
    WriteWords(writer, {type, static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)});
}

using Payload = impl::UTF8BuilderT<kScratchSize>;

/// The bytes go out with their padding, in one write.
void WritePayload(IQZChannel* writer, TypeId type, Payload& payload)
{
    WriteWords(writer, {type, payload.Length()});
    payload.AppendASCII("\0\0\0", PaddingOf(payload.Length()));
    if (payload.Length() > 0)
        writer->Write(payload.Text(), payload.Length());
}

void WriteString(IQZChannel* writer, const IQZString& string)
{
    Payload payload;
    payload.AppendString(&string, 0, string.Length());
    WritePayload(writer, kString, payload);
}

void WriteData(IQZChannel* writer, const IQZData& bytes)
{
    Payload payload;
    payload.AppendASCII(reinterpret_cast<const char*>(bytes.Bytes()), bytes.Length());
    WritePayload(writer, kData, payload);
}

void WriteNumber(IQZChannel* writer, const IQZNumber& number)
{
    if (number.IsFloat())
        WriteWide(writer, kDouble, BitsOf(number.DoubleValue()));
    else if (number.IsUnsigned() ? number.Uint64Value() > INT32_MAX : number.Is64Bit())
        WriteWide(writer, kInt64, number.Uint64Value());
    else
        WriteWords(writer, {kInt32, number.Uint32Value()});
}

uint32_t ReadWord(IQZChannel* reader)
{
    uint8_t bytes[4];
    ReadFully(reader, bytes, sizeof bytes);
    return uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

uint64_t ReadWide(IQZChannel* reader)
{
    const uint64_t high = ReadWord(reader);
    return high << 32 | ReadWord(reader);
}

int32_t ReadCount(IQZChannel* reader)
{
    const auto count = static_cast<int32_t>(ReadWord(reader));
    CheckSize(count);
    return count;
}

/// The bytes and their padding, behind `header` free bytes. The block never runs far ahead of what has arrived.
HeapBlock ReadBlock(IQZChannel* reader, size_t header, uint32_t length)
{
    constexpr uint32_t kFirstPiece = 16 * 1024;
    if (length > kMaxBlockSize)
        ThrowOutOfMemory();
    const uint32_t padded = length + PaddingOf(length);

    HeapBlock block;
    uint32_t done = 0;
    do {
        const uint32_t piece = std::min(padded - done, std::max(done, kFirstPiece));
        block.Resize(header + done + piece);
        ReadFully(reader, block.Bytes() + header + done, piece);
        done += piece;
    } while (done < padded);
    return block;
}

Ref<IQZType> ReadString(IQZChannel* reader)
{
    const uint32_t length = ReadWord(reader);
    if (length > kScratchSize) {
        const HeapBlock block = ReadBlock(reader, 0, length);
        return UTF16String::New(reinterpret_cast<const char*>(block.Bytes()), length, util::GetUTF8());
    }
    char scratch[kScratchSize];
    ReadFully(reader, scratch, length + PaddingOf(length));
    return UTF16String::New(scratch, length, util::GetUTF8());
}

Ref<IQZType> ReadData(IQZChannel* reader)
{
    const uint32_t length = ReadWord(reader);
    return Data::New(ReadBlock(reader, sizeof(Data), length), length);
}

} // namespace

Ref<IQZSerializer> Serializer::New(IQZChannel* reader, IQZChannel* writer)
{
    return Adopt(new Serializer(NotNull(reader), NotNull(writer)));
}

IQZSerializer* Serializer::Serialize(const IQZType* value)
{
    IQZChannel* writer = m_writer.get();
    if (const auto* string = dynamic_cast<const IQZString*>(NotNull(value))) {
        WriteString(writer, *string);
    } else if (const auto* bytes = dynamic_cast<const IQZData*>(value)) {
        WriteData(writer, *bytes);
    } else if (const auto* number = dynamic_cast<const IQZNumber*>(value)) {
        WriteNumber(writer, *number);
    } else if (const auto* boolean = dynamic_cast<const IQZBool*>(value)) {
        WriteWords(writer, {kBool, boolean->BoolValue()});
    } else if (const auto* date = dynamic_cast<const util::IQZDate*>(value)) {
        WriteWide(writer, kDate, date->Milliseconds());
    } else if (const auto* list = dynamic_cast<const IQZList*>(value)) {
        WriteWords(writer, {kList, list->Count()});
        for (uint32_t index = 0; index < list->Count(); ++index)
            Serialize(list->ObjectAt(index));
    } else if (const auto* map = dynamic_cast<const IQZMap*>(value)) {
        WriteWords(writer, {kMap, map->Count()});
        map->ForEach([this](const IQZType* key, const IQZType* stored) { Serialize(key)->Serialize(stored); });
    } else if (dynamic_cast<const IQZNull*>(value)) {
        WriteWords(writer, {kNull});
    } else {
        ThrowIllegalArgument("QZSerialize unknown Type: %@", value);
    }
    return this;
}

Ref<IQZType> Serializer::InternalDeserialize(int nesting)
{
    constexpr char kFunction[] = "qzfoundation::io::Serializer::InternalDeserialize";
    if (nesting > kMaxNesting)
        ThrowIllegalArgument("%s: Nested deeper than %d levels", kFunction, kMaxNesting);

    IQZChannel* reader = m_reader.get();
    switch (const uint32_t type = ReadWord(reader)) {
    case kNull:
        return Share(GetNil());
    case kInt32:
        return Int::New(static_cast<int32_t>(ReadWord(reader)));
    case kBool:
        return Share(GetBool(ReadWord(reader) != 0));
    case kDouble:
        return Double::New(DoubleOf(ReadWide(reader)));
    case kString:
        return ReadString(reader);
    case kData:
        return ReadData(reader);
    case kList:
        return ReadList(nesting + 1);
    case kMap:
        return ReadMap(nesting + 1);
    case kInt64:
        return Int::New(static_cast<int64_t>(ReadWide(reader)));
    case kDate:
        return util::Date::New(static_cast<double>(static_cast<int64_t>(ReadWide(reader))) / 1000.0);
    default:
        ThrowException("%s: Unknown type id: %d", kFunction, type);
    }
}

Ref<IQZType> Serializer::ReadList(int nesting)
{
    Ref<MutableList> list = MutableList::New();
    for (int32_t left = ReadCount(m_reader.get()); left > 0; --left)
        list->AddObject(InternalDeserialize(nesting).get());
    return list;
}

Ref<IQZType> Serializer::ReadMap(int nesting)
{
    constexpr int32_t kMostPairsAhead = 48;
    const int32_t count = ReadCount(m_reader.get());
    Ref<IQZMutableMap> map = MutableMap::New(std::min(count, kMostPairsAhead));
    for (int32_t left = count; left > 0; --left) {
        const Ref<IQZType> key = InternalDeserialize(nesting);
        map->AddIfAbsent(key.get(), InternalDeserialize(nesting).get());
    }
    return map;
}

} // namespace qzfoundation::io
