#pragma once
// A codec buffer over memory that the caller owns: the image library's codecs
// read their input from it or write their output into it. It never grows and
// never frees the memory.
#include "image/ImageInterfaces.h"

namespace ExportImage {

class CCodecBufferInMemory : public Image::ICodecBuffer {
public:
    // A null address or a capacity below 1 is an internal error; the data size
    // starts at 0.
    CCodecBufferInMemory(void* memory, int capacity);

    int GetBufferSize() const override { return capacity; }
    int GetDataSize() const override { return dataSize; }
    // 0 <= size <= capacity, else an internal error.
    void SetDataSize(int size) override;
    std::uint8_t* GetBuffer() override { return memory; }

private:
    std::uint8_t* memory;
    int capacity;
    int dataSize = 0;
};

} // namespace ExportImage
