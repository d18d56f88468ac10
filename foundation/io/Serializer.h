// Values as bytes. A value is a 32-bit type id and its payload; numbers are big-endian, and a payload of bytes is
// padded with zeros to a multiple of four.
//
//   0 null                          5 data     length, bytes
//   1 integer   32 bits             6 list     count, values
//   2 boolean   32 bits             7 map      count, each key and its value
//   3 double    64 bits             8 integer  64 bits
//   4 string    length, UTF-8       9 date     64 bits: milliseconds since 1970
#pragma once

#include "foundation/io/IQZChannel.h"

namespace qzfoundation::io {

/// After an exception the stream stands inside a value and is of no more use.
class IQZSerializer : public IQZType {
public:
    /// The bytes may stay in the writer's buffer until Flush().
    virtual IQZSerializer* Serialize(const IQZType* value) = 0;
    /// Autoreleased.
    virtual IQZType* Deserialize() = 0;
    virtual void Flush() = 0;
};

/// Believes nothing that the peer announces: memory is taken as the bytes arrive, and nesting is bounded.
class Serializer final : public IQZSerializer, public Creatable<Serializer> {
public:
    /// A value inside more lists and maps than this is refused when read, with QZIllegalArgument.
    static constexpr int kMaxNesting = 100;

    static Ref<IQZSerializer> New(IQZChannel* reader, IQZChannel* writer);

    IQZSerializer* Serialize(const IQZType* value) override;
    IQZType* Deserialize() override { return InternalDeserialize(0).autoRelease(); }
    void Flush() override { m_writer->Flush(); }

private:
    Serializer(IQZChannel* reader, IQZChannel* writer) : m_reader(Share(reader)), m_writer(Share(writer)) {}

    Ref<IQZType> InternalDeserialize(int nesting);
    Ref<IQZType> ReadList(int nesting);
    Ref<IQZType> ReadMap(int nesting);

    const Ref<IQZChannel> m_reader;
    const Ref<IQZChannel> m_writer;
};

} // namespace qzfoundation::io
