#pragma once
// A codec buffer that owns a heap block of fixed capacity, freed with the
// buffer. It never grows: the codec that fills it stays within the capacity and
// the data size says how much is valid.
#include "image/ImageInterfaces.h"

#include <memory>

namespace ExportImage {

class CCodecBufferOnHeap : public Image::ICodecBuffer {
public:
    // The capacity the codec streams move data in.
    static constexpr int DefaultCapacity = 102400;

    CCodecBufferOnHeap() : CCodecBufferOnHeap(DefaultCapacity) {}
    // An empty block of capacity bytes; a capacity below 1 is an internal error,
    // a failed allocation the memory exception.
    explicit CCodecBufferOnHeap(int capacity);
    // A copy of length bytes of data (capacity = length); the data size stays 0
    // until the caller sets it. Null data or a length below 1 is an internal error.
    CCodecBufferOnHeap(const void* data, int length);
    // The same copy, by its name in the export tools.
    static KV::CPtr<CCodecBufferOnHeap> CCodecBufferOnHeapCopy(const void* data, int length);

    int GetBufferSize() const override { return capacity; }
    int GetDataSize() const override { return dataSize; }
    // 0 <= size <= capacity, else an internal error.
    void SetDataSize(int size) override;
    std::uint8_t* GetBuffer() override { return block.get(); }

private:
    int capacity;
    int dataSize = 0;
    std::unique_ptr<std::uint8_t[]> block;
};

} // namespace ExportImage
