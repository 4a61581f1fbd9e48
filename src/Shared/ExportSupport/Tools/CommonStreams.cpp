// File and codec streams of the image export, and the run-length line writer.
#include "CommonStreams.h"

#include "CodecBufferInMemory.h"
#include "CodecBufferOnHeap.h"
#include "CommonServices.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ExportImage {

// ----- File read stream -------------------------------------------------------------

CFileReadStream::CFileReadStream(KV::CFile* file, std::int64_t start, std::int64_t maxLength)
    : file(file), windowStart(start), windowLength(0)
{
    KV_ASSERT(file != nullptr && start >= 0 && maxLength >= 0);
    // With a file of 1000 bytes, start 900 and maxLength 500 give a window of 100. Start 1200
    // gives -200, raised to 0, and the seek in Reset then refuses it.
    windowLength = std::max<std::int64_t>(0, std::min(maxLength, file->GetLength() - start));
    Reset();
}

void CFileReadStream::Reset()
{
    SeekWithCheck(file, KV::CFile::SO_Begin, windowStart);
    position = 0;
    // Swapping with an empty vector gives the read-ahead memory back, which clear() would not do.
    std::vector<std::uint8_t>().swap(buffer);
    bufferOffset = 0;
    bufferCount = 0;
}

// Copies count bytes of the read-ahead to out.
void CFileReadStream::takeBuffered(std::uint8_t* out, int count)
{
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (count > 0) {
        std::memcpy(out, buffer.data() + bufferOffset, static_cast<std::size_t>(count));
        bufferOffset += count;
    }
}

// Replaces the read-ahead, so what was buffered must be used up and position already moved on. The
// file then stands at windowStart + position + buffered(), which Read and Skip rely on; nothing
// else may move the file between calls. Bounding the block by left() keeps it inside the window.
void CFileReadStream::refill()
{
    const int n = static_cast<int>(std::min<std::int64_t>(left(), ReadAhead));
    buffer.resize(static_cast<std::size_t>(n));
    bufferCount = n > 0 ? file->Read(buffer.data(), n) : 0;
    bufferOffset = 0;
}

int CFileReadStream::Read(void* target, int length)
{
    KV_ASSERT(length >= 0 && (target != nullptr || length == 0));
    length = static_cast<int>(std::min<std::int64_t>(length, left()));
    auto* out = static_cast<std::uint8_t*>(target);
    // Also taken at the end of the window, where length has become 0 and the answer is 0.
    if (buffered() >= length) {
        takeBuffered(out, length);
        position += length;
        return length;
    }
    const int fromBuffer = buffered();
    takeBuffered(out, fromBuffer);
    // With 10 bytes buffered and 50 asked for, 10 come from the buffer and 40 straight from the
    // file; position moves by 50 before refill measures what is left.
    const int fromFile = file->Read(out + fromBuffer, length - fromBuffer);
    position += fromBuffer + fromFile;
    refill();
    return fromBuffer + fromFile;
}

int CFileReadStream::Skip(int count)
{
    KV_ASSERT(count >= 0);
    count = static_cast<int>(std::min<std::int64_t>(count, left()));
    position += count;
    if (count > buffered()) {
        // The file is already ahead by the buffered bytes, so only the rest is sought: skipping
        // 250 with 100 buffered moves it 150.
        SeekWithCheck(file, KV::CFile::SO_Current, count - buffered());
        refill();
    } else {
        bufferOffset += count;
    }
    return count;
}

// ----- File write stream ------------------------------------------------------------

CFileWriteStream::CFileWriteStream(KV::CFile* file) : file(file)
{
    KV_ASSERT(file != nullptr);
}

void CFileWriteStream::Write(const void* data, int length)
{
    KV_ASSERT(length >= 0);
    file->Write(data, length);
}

// ----- Reading through a codec ------------------------------------------------------

CReadStreamWithSimpleCodec::CReadStreamWithSimpleCodec(Image::ISimpleCodecCreator* creator, CReadImageStream* source)
    : source(source), creator(creator)
{
    KV_ASSERT(creator != nullptr && source != nullptr);
}

// Dropping the codec makes the next Read create a new one, and there state and inputEnded start
// afresh too.
void CReadStreamWithSimpleCodec::Reset()
{
    source->Reset();
    codec = nullptr;
    input = nullptr;
}

int CReadStreamWithSimpleCodec::Read(void* buffer, int length)
{
    KV_ASSERT(buffer != nullptr && length >= 0);
    if (!codec) {
        creator->CreateCodec(codec);
        KV_ASSERT(codec);
        state = Image::ISimpleCodec::S_NeedInput;
        inputEnded = false;
    }
    // The wrapping buffer needs a capacity above 0, so a read of 0 bytes is refused here.
    KV::CPtr<CCodecBufferInMemory> output(new CCodecBufferInMemory(buffer, length));
    // Each pass adds to the same output until it is full, the codec finishes, or it wants input
    // after the source has ended; without that last test a cut-off source would loop for ever.
    // State outlives the call, so a codec with output pending is not fed again by the next Read.
    do {
        if (state == Image::ISimpleCodec::S_NeedInput && !inputEnded) {
            input = new CCodecBufferOnHeap();
            const int got = source->Read(input->GetBuffer(), input->GetBufferSize());
            if (got > 0) {
                input->SetDataSize(got);
                codec->SetInput(input.Ptr());
            } else {
                codec->EndOfInput();
                inputEnded = true;
            }
        }
        state = codec->Process(output.Ptr());
    } while (output->GetDataSize() < length && state != Image::ISimpleCodec::S_Finished
        && !(state == Image::ISimpleCodec::S_NeedInput && inputEnded));
    return output->GetDataSize();
}

// Decoded data cannot be sought over, so it is decoded into a scratch block of count bytes and
// dropped. Zero returns early because Read refuses an empty request.
int CReadStreamWithSimpleCodec::Skip(int count)
{
    KV_ASSERT(count >= 0);
    if (count == 0) {
        return 0;
    }
    std::vector<std::uint8_t> dropped(static_cast<std::size_t>(count));
    return Read(dropped.data(), count);
}

// ----- Writing through a codec ------------------------------------------------------

CWriteStreamWithSimpleCodec::CWriteStreamWithSimpleCodec(Image::ISimpleCodecCreator* creator, CWriteImageStream* target)
    : target(target), creator(creator)
{
    KV_ASSERT(creator != nullptr && target != nullptr);
}

void CWriteStreamWithSimpleCodec::Open()
{
    target->Open();
    // Close keeps the codec, so a stream object serves for one Open only.
    KV_ASSERT(!codec);
    creator->CreateCodec(codec);
    KV_ASSERT(codec);
}

void CWriteStreamWithSimpleCodec::Write(const void* data, int length)
{
    KV_ASSERT(codec && data != nullptr && length > 0);
    // The codec is not run before Close, when the caller's memory may be gone, so it gets a copy.
    KV::CPtr<CCodecBufferOnHeap> buffer(new CCodecBufferOnHeap(data, length));
    buffer->SetDataSize(length);
    codec->SetInput(buffer.Ptr());
}

// The end of input is announced before draining. If the codec fills each buffer, 250000 bytes of
// output go out as 102400 and 102400 in the loop and 45200 after it, since the last Process call
// may leave data without reporting more.
void CWriteStreamWithSimpleCodec::Close()
{
    KV_ASSERT(codec);
    codec->EndOfInput();
    KV::CPtr<CCodecBufferOnHeap> output(new CCodecBufferOnHeap());
    while (codec->Process(output.Ptr()) == Image::ISimpleCodec::S_MoreOutput) {
        target->Write(output->GetBuffer(), output->GetDataSize());
        output->SetDataSize(0);
    }
    if (output->GetDataSize() > 0) {
        target->Write(output->GetBuffer(), output->GetDataSize());
    }
    target->Close();
}

// ----- Run-length lines -------------------------------------------------------------

void WriteRleImageLines(CWriteImageStream* stream, bool bottomUp, Image::IImage* image)
{
    // The run arrays go out as they lie in memory, which is the little-endian
    // form the codecs read.
    static_assert(std::endian::native == std::endian::little);
    KV_ASSERT(stream != nullptr && image != nullptr && !image->IsColor());
    const int height = image->GetHeight();
    KV_ASSERT(image->GetWidth() >= 1 && height >= 1);
    const KV::CPtr<KV::IObject> readerObject = image->GetRLEReader();
    auto* reader = KV::CheckCast<Image::IRLEImageReader>(readerObject);
    stream->Open();
    for (int i = 0; i < height; ++i) {
        const int y = bottomUp ? height - 1 - i : i;
        const std::int32_t* runs = reader->GetLine(y);
        int count = 0;
        while (runs[count] != Image::RleEndOfLine) {
            ++count;
        }
        // The extra 1 sends the end mark, so three run values make 16 bytes and even an empty line
        // writes 4. The line is released only after the write has used its array.
        stream->Write(runs, 4 * (count + 1));
        reader->ReleaseLine(y);
    }
    stream->Close();
}

} // namespace ExportImage
