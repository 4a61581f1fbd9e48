// CCITT coders over libtiff's fax codec, the Flate encoder over libdeflate and
// the Flate decoder over zlib.
#include "Codecs.h"

#include "ImageData.h"
#include "TiffIo.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

namespace Image {

namespace {

const KV::CError ErrDamagedCodedData("ERR_IMAGE_DAMAGED_CODED_DATA");

void passWarnings(CTiffMessages& messages, IProcessingCallback* callback)
{
    if (callback != nullptr) {
        for (const std::string& warning : messages.warnings) {
            callback->OnWarning(KV::CUnicodeString::FromUtf8(warning));
        }
    }
    messages.warnings.clear();
}

// Output that a codec has made and not yet delivered.
class COutputQueue {
public:
    std::vector<std::uint8_t>& Bytes() { return bytes; }
    bool IsEmpty() const { return position >= bytes.size(); }
    // Copies as much as fits behind the buffer's data.
    void DeliverTo(ICodecBuffer* output)
    {
        const int room = output->GetBufferSize() - output->GetDataSize();
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(room, 0)), bytes.size() - position);
        if (count > 0) {
            std::memcpy(output->GetBuffer() + output->GetDataSize(), bytes.data() + position, count);
        }
        output->SetDataSize(output->GetDataSize() + static_cast<int>(count));
        position += count;
        if (position == bytes.size()) {
            bytes.clear();
            position = 0;
        }
    }
    bool IsFull(ICodecBuffer* output) const { return output->GetDataSize() >= output->GetBufferSize(); }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// Sets the fields of a one-strip black-and-white fax TIFF.
void setFaxFields(TIFF* tif, const ICcittParams& params)
{
    TiffSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(params.GetWidth()));
    TiffSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(params.GetHeight()));
    TiffSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TiffSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TiffSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TiffSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(params.GetHeight()));
    TiffSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (params.GetCodingScheme() == ICcittParams::CS_Group4) {
        TiffSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        return;
    }
    TiffSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    std::uint32_t options = 0;
    if (params.GetCodingScheme() == ICcittParams::CS_Group3_2D) {
        options |= GROUP3OPT_2DENCODING;
    }
    if (params.GetByteAlign() != 0) {
        options |= GROUP3OPT_FILLBITS;
    }
    TiffSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
    TiffSetField(tif, TIFFTAG_FAXMODE, params.GetEndOfBlock() != 0 ? FAXMODE_CLASSIC : FAXMODE_NORTC);
}

void checkParams(ICcittParams* params)
{
    KV_ASSERT(params != nullptr && params->GetWidth() >= 1 && params->GetHeight() >= 1);
}

// Takes run-length lines and codes them line by line into a memory TIFF whose
// one strip becomes the output once the input has ended.
class CCcittEncoder : public ISimpleCodec {
public:
    CCcittEncoder(ICcittParams* params, IProcessingCallback* callback) : callback(callback)
    {
        checkParams(params);
        width = params->GetWidth();
        height = params->GetHeight();
        KV_ASSERT(tiff.OpenMemory(tiffBytes, "w"));
        setFaxFields(tiff.Get(), *params);
        line.resize(static_cast<std::size_t>((width + 7) / 8));
    }

    void SetInput(ICodecBuffer* input) override
    {
        KV_ASSERT(input != nullptr && !ended);
        const std::uint8_t* data = input->GetBuffer();
        const int size = input->GetDataSize();
        int i = 0;
        // A value split across inputs first, then whole values straight from
        // the input, then what is left of a split one.
        for (; i < size && wordBytes != 0; ++i) {
            takeByte(data[i]);
        }
        for (; i + 4 <= size; i += 4) {
            takeValue(static_cast<std::int32_t>(data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)
                | (static_cast<std::uint32_t>(data[i + 3]) << 24)));
        }
        for (; i < size; ++i) {
            takeByte(data[i]);
        }
    }

    void EndOfInput() override
    {
        if (ended) {
            return;
        }
        ended = true;
        // Input that stops inside a line or before the last line is a fault of the caller.
        KV_ASSERT(wordBytes == 0 && x == 0 && !black && rows == height);
        TIFF* tif = tiff.Get();
        KV_ASSERT(Tiff().TIFFFlushData(tif) == 1);
        std::uint64_t* offsets = nullptr;
        std::uint64_t* counts = nullptr;
        KV_ASSERT(TiffGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 1 && TiffGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1);
        KV_ASSERT(offsets[0] + counts[0] <= tiffBytes.size());
        const auto begin = tiffBytes.begin() + static_cast<std::ptrdiff_t>(offsets[0]);
        output.Bytes().assign(begin, begin + static_cast<std::ptrdiff_t>(counts[0]));
        passWarnings(tiff.Messages(), callback.Ptr());
        tiff.Close();
        tiffBytes = std::vector<std::uint8_t>();
    }

    int Process(ICodecBuffer* buffer) override
    {
        KV_ASSERT(buffer != nullptr);
        if (!ended) {
            return S_NeedInput;
        }
        output.DeliverTo(buffer);
        return output.IsEmpty() ? S_Finished : S_MoreOutput;
    }

private:
    void takeByte(std::uint8_t byte)
    {
        word[wordBytes++] = byte;
        if (wordBytes == 4) {
            wordBytes = 0;
            takeValue(static_cast<std::int32_t>(word[0] | (word[1] << 8) | (word[2] << 16)
                | (static_cast<std::uint32_t>(word[3]) << 24)));
        }
    }

    // Paints each run into the line as it comes; the end mark sends the line.
    void takeValue(std::int32_t value)
    {
        if (value != RleEndOfLine) {
            KV_ASSERT(value >= 0 && value <= width - x);
            if (black) {
                SetBlackBits(line.data(), x, x + value);
            }
            x += value;
            black = !black;
            return;
        }
        KV_ASSERT(rows < height && x == width);
        if (Tiff().TIFFWriteScanline(tiff.Get(), line.data(), static_cast<std::uint32_t>(rows), 0) < 0) {
            KV_INTERNAL_ERROR();
        }
        std::memset(line.data(), 0, line.size());
        x = 0;
        black = false;
        ++rows;
    }

    KV::CPtr<IProcessingCallback> callback;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> tiffBytes;
    CTiffHandle tiff;
    std::vector<std::uint8_t> line;
    int x = 0;
    bool black = false;
    std::uint8_t word[4] = {};
    int wordBytes = 0;
    int rows = 0;
    bool ended = false;
    COutputQueue output;
};

// Gathers the coded data, then wraps it as the strip of a memory TIFF and
// gives its lines as runs.
class CCcittDecoder : public ISimpleCodec {
public:
    CCcittDecoder(ICcittParams* params, IProcessingCallback* callback) : callback(callback)
    {
        checkParams(params);
        scheme = params->GetCodingScheme();
        endOfBlock = params->GetEndOfBlock();
        byteAlign = params->GetByteAlign();
        width = params->GetWidth();
        height = params->GetHeight();
    }

    void SetInput(ICodecBuffer* input) override
    {
        KV_ASSERT(input != nullptr && !ended);
        coded.insert(coded.end(), input->GetBuffer(), input->GetBuffer() + input->GetDataSize());
    }

    void EndOfInput() override
    {
        if (!ended) {
            ended = true;
            openWrapper();
        }
    }

    int Process(ICodecBuffer* buffer) override
    {
        KV_ASSERT(buffer != nullptr);
        if (!ended) {
            return S_NeedInput;
        }
        while (true) {
            output.DeliverTo(buffer);
            if (!output.IsEmpty()) {
                return S_MoreOutput;
            }
            if (row == height) {
                return S_Finished;
            }
            if (output.IsFull(buffer)) {
                return S_MoreOutput;
            }
            decodeRow();
        }
    }

private:
    void openWrapper()
    {
        CCcittParams params;
        params.SetCodingScheme(scheme);
        params.SetOptions(endOfBlock, byteAlign);
        params.SetSize(width, height);
        {
            CTiffHandle writer;
            KV_ASSERT(writer.OpenMemory(wrapper, "w"));
            setFaxFields(writer.Get(), params);
            if (coded.empty() || Tiff().TIFFWriteRawStrip(writer.Get(), 0, coded.data(), static_cast<tmsize_t>(coded.size())) < 0) {
                KV::GenerateCheck(ErrDamagedCodedData);
            }
        }
        coded = std::vector<std::uint8_t>();
        if (!reader.OpenMemory(wrapper, "r")) {
            KV::GenerateCheck(ErrDamagedCodedData);
        }
        line.resize(static_cast<std::size_t>(Tiff().TIFFScanlineSize(reader.Get())));
        KV_ASSERT(line.size() >= static_cast<std::size_t>((width + 7) / 8));
    }

    void decodeRow()
    {
        if (Tiff().TIFFReadScanline(reader.Get(), line.data(), static_cast<std::uint32_t>(row), 0) < 0) {
            KV::GenerateCheck(ErrDamagedCodedData);
        }
        passWarnings(reader.Messages(), callback.Ptr());
        ++row;
        runs.clear();
        LineToRuns(line.data(), width, runs);
        std::vector<std::uint8_t>& bytes = output.Bytes();
        for (std::int32_t value : runs) {
            const auto u = static_cast<std::uint32_t>(value);
            const std::uint8_t le[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
            bytes.insert(bytes.end(), le, le + 4);
        }
    }

    KV::CPtr<IProcessingCallback> callback;
    int scheme = 0;
    int endOfBlock = 0;
    int byteAlign = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coded;
    std::vector<std::uint8_t> wrapper;
    CTiffHandle reader;
    std::vector<std::uint8_t> line;
    std::vector<std::int32_t> runs;
    int row = 0;
    bool ended = false;
    COutputQueue output;
};

// The input buffers the zlib decoder has taken and not yet consumed.
class CInputQueue {
public:
    void Add(ICodecBuffer* input)
    {
        if (input->GetDataSize() > 0) {
            buffers.emplace_back(input);
        }
    }
    // Points the stream at the next input when the current one is consumed;
    // false when no input is waiting.
    bool Feed(z_stream& stream)
    {
        if (stream.avail_in > 0) {
            return true;
        }
        if (current) {
            buffers.pop_front();
            current = false;
        }
        if (buffers.empty()) {
            return false;
        }
        stream.next_in = buffers.front()->GetBuffer();
        stream.avail_in = static_cast<uInt>(buffers.front()->GetDataSize());
        current = true;
        return true;
    }

private:
    std::deque<KV::CPtr<ICodecBuffer>> buffers;
    bool current = false;
};

class CFlateDecoder : public ISimpleCodec {
public:
    CFlateDecoder()
    {
        const int result = inflateInit(&stream);
        if (result == Z_MEM_ERROR) {
            KV::ThrowMemoryException();
        }
        KV_ASSERT(result == Z_OK);
    }
    ~CFlateDecoder() override { inflateEnd(&stream); }

    void SetInput(ICodecBuffer* input) override
    {
        KV_ASSERT(input != nullptr && !ended);
        inputs.Add(input);
    }
    void EndOfInput() override { ended = true; }

    int Process(ICodecBuffer* output) override
    {
        KV_ASSERT(output != nullptr);
        while (!finished && output->GetDataSize() < output->GetBufferSize()) {
            const bool hasInput = inputs.Feed(stream);
            if (!hasInput && !ended) {
                return S_NeedInput;
            }
            step(output, hasInput);
        }
        return finished ? S_Finished : S_MoreOutput;
    }

private:
    void step(ICodecBuffer* output, bool hasInput)
    {
        stream.next_out = output->GetBuffer() + output->GetDataSize();
        stream.avail_out = static_cast<uInt>(output->GetBufferSize() - output->GetDataSize());
        const uInt before = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        output->SetDataSize(output->GetDataSize() + static_cast<int>(before - stream.avail_out));
        if (result == Z_STREAM_END) {
            finished = true;
        } else if (result == Z_MEM_ERROR) {
            KV::ThrowMemoryException();
        } else if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
            KV::GenerateCheck(ErrDamagedCodedData);
        } else if (!hasInput && before == stream.avail_out) {
            // The input has ended inside the stream: the data is cut short.
            KV::GenerateCheck(ErrDamagedCodedData);
        }
    }

    z_stream stream{};
    CInputQueue inputs;
    bool ended = false;
    bool finished = false;
};

struct CCompressorRelease {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// The thread's compressor of a level (1 .. 9). A compressor holds some hundred
// kilobytes of tables and is made for one level: kept rather than made again
// for each of the many small streams of an export.
libdeflate_compressor* compressorOf(int level)
{
    thread_local std::unique_ptr<libdeflate_compressor, CCompressorRelease> kept[10];
    KV_ASSERT(level >= 1 && level <= 9);
    std::unique_ptr<libdeflate_compressor, CCompressorRelease>& compressor = kept[level];
    if (compressor == nullptr) {
        compressor.reset(libdeflate_alloc_compressor(level));
        if (compressor == nullptr) {
            KV::ThrowMemoryException();
        }
    }
    return compressor.get();
}

// The level that level 0 stands for. libdeflate's level 5 is the fastest of
// its lazy-matching levels (as zlib's default level 6 is): it codes PDF
// content, appearance and font streams some three times faster than zlib's
// default, and smaller; its greedy levels 1 to 4 lose to zlib on font files.
constexpr int DefaultFlateLevel = 5;

// Codes the whole input in one call to libdeflate, which writes the same
// zlib stream format as zlib's deflate (RFC 1950 around RFC 1951) in a
// fraction of its time, but only from all the input at once: input that
// comes in parts is gathered until it ends. Its users code data they already
// hold in memory.
class CFlateEncoder : public ISimpleCodec {
public:
    explicit CFlateEncoder(int level) : level(level == 0 ? DefaultFlateLevel : level) {}

    void SetInput(ICodecBuffer* input) override
    {
        KV_ASSERT(input != nullptr && !ended);
        if (input->GetDataSize() > 0) {
            inputs.emplace_back(input);
        }
    }
    void EndOfInput() override { ended = true; }

    int Process(ICodecBuffer* output) override
    {
        KV_ASSERT(output != nullptr);
        if (!ended) {
            // The caller may fill its buffers again once they are consumed.
            gather();
            return S_NeedInput;
        }
        if (!coded) {
            code(output);
            coded = true;
        }
        waiting.DeliverTo(output);
        return waiting.IsEmpty() ? S_Finished : S_MoreOutput;
    }

private:
    void gather()
    {
        for (const KV::CPtr<ICodecBuffer>& input : inputs) {
            gathered.insert(gathered.end(), input->GetBuffer(), input->GetBuffer() + input->GetDataSize());
        }
        inputs.clear();
    }

    // Codes straight behind the output's data when it has room for the
    // worst case, else into the waiting output.
    void code(ICodecBuffer* output)
    {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (gathered.empty() && inputs.size() == 1) {
            data = inputs.front()->GetBuffer();
            size = static_cast<std::size_t>(inputs.front()->GetDataSize());
        } else {
            gather();
            data = gathered.data();
            size = gathered.size();
        }
        libdeflate_compressor* compressor = compressorOf(level);
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor, size);
        const auto room = static_cast<std::size_t>(std::max(output->GetBufferSize() - output->GetDataSize(), 0));
        if (room >= bound) {
            const std::size_t length =
                libdeflate_zlib_compress(compressor, data, size, output->GetBuffer() + output->GetDataSize(), room);
            KV_ASSERT(length > 0);
            output->SetDataSize(output->GetDataSize() + static_cast<int>(length));
        } else {
            std::vector<std::uint8_t>& bytes = waiting.Bytes();
            bytes.resize(bound);
            const std::size_t length = libdeflate_zlib_compress(compressor, data, size, bytes.data(), bound);
            KV_ASSERT(length > 0);
            bytes.resize(length);
        }
        inputs.clear();
        gathered = {};
    }

    int level;
    std::vector<KV::CPtr<ICodecBuffer>> inputs;
    std::vector<std::uint8_t> gathered;
    COutputQueue waiting;
    bool ended = false;
    bool coded = false;
};

} // namespace

void CCcittParams::SetCodingScheme(int value)
{
    KV_ASSERT(value >= CS_Group3_1D && value <= CS_Group4);
    scheme = value;
}

void CCcittParams::SetOptions(int endOfBlockValue, int byteAlignValue)
{
    endOfBlock = endOfBlockValue;
    byteAlign = byteAlignValue;
}

void CCcittParams::SetSize(int widthValue, int heightValue)
{
    KV_ASSERT(widthValue >= 1 && widthValue <= MaxImageSide && heightValue >= 1 && heightValue <= MaxImageSide);
    width = widthValue;
    height = heightValue;
}

void CCcittServices::CreateEncoder(KV::CPtr<ISimpleCodec>& codec, ICcittParams* params, IProcessingCallback* callback)
{
    codec = new CCcittEncoder(params, callback);
}

void CCcittServices::CreateDecoder(KV::CPtr<ISimpleCodec>& codec, ICcittParams* params, IProcessingCallback* callback)
{
    codec = new CCcittDecoder(params, callback);
}

void CZipServices::CreateEncoder(KV::CPtr<ISimpleCodec>& codec, int level)
{
    KV_ASSERT(level >= 0 && level <= 9);
    codec = new CFlateEncoder(level);
}

void CZipServices::CreateDecoder(KV::CPtr<ISimpleCodec>& codec) { codec = new CFlateDecoder(); }

} // namespace Image
