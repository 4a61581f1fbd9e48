#pragma once
// Byte streams of the image export: reading a window of a file, writing to a
// file, reading and writing through a simple codec of the image library, and
// the writer that sends a black-and-white image's run-length lines through a
// codec stream.
//
// Streams are counted objects (KV::CPtr); a codec stream keeps its source or
// target stream and its codec creator counted.
#include "image/ImageInterfaces.h"
#include "kv/File.h"

#include <cstdint>
#include <vector>

namespace ExportImage {

class CReadImageStream : public virtual KV::IObject {
public:
    // Back to the first byte.
    virtual void Reset() = 0;
    // Reads up to length (>= 0) bytes; fewer only at the end.
    virtual int Read(void* buffer, int length) = 0;
    // Skips up to count (>= 0) bytes; returns the bytes skipped.
    virtual int Skip(int count) = 0;
    // The underlying file's name, for messages.
    virtual KV::CUnicodeString Name() = 0;
};

class CWriteImageStream : public virtual KV::IObject {
public:
    virtual void Write(const void* data, int length) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
};

// Reads the window [start, start + length) of a foundation file that the caller
// keeps open, ahead in blocks of at most ReadAhead bytes; larger requests go
// straight into the caller's buffer.
class CFileReadStream : public CReadImageStream {
public:
    static constexpr int ReadAhead = 131072;

    // The window length is the smaller of maxLength and (file length - start).
    // A null file or a negative start or length is an internal error; a start
    // beyond the end of the file raises ERR_IMAGE_INVALID_IMAGE_FILE, and a
    // start at the end gives an empty window.
    CFileReadStream(KV::CFile* file, std::int64_t start, std::int64_t maxLength);

    void Reset() override;
    int Read(void* buffer, int length) override;
    // A skip beyond the read-ahead seeks the file with SeekWithCheck.
    int Skip(int count) override;
    KV::CUnicodeString Name() override { return file->GetFileName(); }

private:
    std::int64_t left() const { return windowLength - position; }
    int buffered() const { return bufferCount - bufferOffset; }
    void takeBuffered(std::uint8_t* out, int count);
    void refill();

    KV::CFile* file;
    std::int64_t windowStart;
    std::int64_t windowLength;
    std::int64_t position = 0;
    std::vector<std::uint8_t> buffer;
    int bufferOffset = 0;
    int bufferCount = 0;
};

// Writes to a foundation file that the caller keeps open; Open and Close do nothing.
class CFileWriteStream : public CWriteImageStream {
public:
    explicit CFileWriteStream(KV::CFile* file);
    void Write(const void* data, int length) override;
    void Open() override {}
    void Close() override {}

private:
    KV::CFile* file;
};

// Reads the output of a codec fed from a source stream. The codec is made on
// the first read after construction or Reset.
class CReadStreamWithSimpleCodec : public CReadImageStream {
public:
    // Both arguments are required (internal error otherwise).
    CReadStreamWithSimpleCodec(Image::ISimpleCodecCreator* creator, CReadImageStream* source);

    void Reset() override;
    // Never more than length bytes; a null buffer or a length below 1 is an
    // internal error.
    int Read(void* buffer, int length) override;
    int Skip(int count) override;
    KV::CUnicodeString Name() override { return source->Name(); }

private:
    KV::CPtr<CReadImageStream> source;
    KV::CPtr<Image::ISimpleCodecCreator> creator;
    KV::CPtr<Image::ISimpleCodec> codec;
    KV::CPtr<Image::ICodecBuffer> input;
    int state = Image::ISimpleCodec::S_NeedInput;
    bool inputEnded = false;
};

// Writes through a codec onto a target stream: Open, Write..., Close. Every
// write goes to the codec at once; nothing reaches the target before Close,
// which drains the codec in buffers of CCodecBufferOnHeap::DefaultCapacity.
class CWriteStreamWithSimpleCodec : public CWriteImageStream {
public:
    // Both arguments are required (internal error otherwise).
    CWriteStreamWithSimpleCodec(Image::ISimpleCodecCreator* creator, CWriteImageStream* target);

    // Opens the target and makes the codec; a second open is an internal error.
    void Open() override;
    // length > 0 and data non-null, after Open; else an internal error.
    void Write(const void* data, int length) override;
    // After Open (internal error otherwise).
    void Close() override;

private:
    KV::CPtr<CWriteImageStream> target;
    KV::CPtr<Image::ISimpleCodecCreator> creator;
    KV::CPtr<Image::ISimpleCodec> codec;
};

// Opens the stream, writes every line of a black-and-white image as its run
// array including the end mark (4 bytes a value, little-endian), the last line
// first when bottomUp is set, and closes the stream. A colour image or an image
// without pixels is an internal error.
void WriteRleImageLines(CWriteImageStream* stream, bool bottomUp, Image::IImage* image);

} // namespace ExportImage
