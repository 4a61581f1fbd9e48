// Codec buffers and image streams of the export, and picture files opened for
// the exporters: buffer limits, the file read stream's window and skips, codec
// streams that keep their input until close, run-length lines in order with
// their end marks, CCITT and Flate through the streams, and the picture file's
// limits and errors.
#include "ImageTestTools.h"
#include "Shared/ExportSupport/Tools/CodecBufferInMemory.h"
#include "Shared/ExportSupport/Tools/CodecBufferOnHeap.h"
#include "Shared/ExportSupport/Tools/CommonServices.h"
#include "Shared/ExportSupport/Tools/CommonStreams.h"
#include "Shared/UnSup/ExpImageFile.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

using namespace ExportImage;
using ImageTest::RaisesInternalError;

// Runs f and returns the error of the check exception it raises, or "none" if it raises nothing.
// Exceptions of other types pass through to the test. When param is given it receives the
// exception's first parameter, and it stays untouched if nothing was raised.
template <class F>
KV::CError CheckErrorOf(F&& f, KV::CUnicodeString* param = nullptr)
{
    try {
        f();
    } catch (const KV::CCheckException& error) {
        if (param != nullptr) {
            *param = error.Param(0);
        }
        return error.Error();
    }
    return KV::CError("none");
}

class ExportImage : public ::testing::Test {
protected:
    // Runs before each test, because some tests below replace or remove registered services, and
    // registrations are not tied to the fixture object.
    void SetUp() override { Image::RegisterImageLibrary(); }
    KV::CUnicodeString Path(const char* name) const
    {
        return KV::CUnicodeString::FromQString(folder.filePath(QString::fromUtf8(name)));
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
    // calling test goes on. Truncating lets a test write the same name several times.
    void WriteFile(const char* name, const std::string& bytes) const
    {
        QFile file(Path(name).ToQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    QTemporaryDir folder;
};

// The product i * 31 alone would repeat every 256 bytes. Adding i / 256 shifts each block by one,
// so byte 0 is 0 and byte 256 is 1, and data misplaced by a whole block is noticed. The pattern
// repeats only after 65536 bytes.
std::string Pattern(int length)
{
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((i * 31 + i / 256) & 0xFF);
    }
    return bytes;
}

// ----- Codec buffers ---------------------------------------------------------------

TEST_F(ExportImage, CodecBuffersKeepTheirCapacityAndCheckTheDataSize)
{
    char memory[16];
    // Neither class accepts an empty buffer: a null pointer and a size of 0 both raise an internal
    // error, also when the data is to be copied.
    EXPECT_TRUE(RaisesInternalError([] { CCodecBufferInMemory(nullptr, 10); }));
    EXPECT_TRUE(RaisesInternalError([&memory] { CCodecBufferInMemory(memory, 0); }));
    EXPECT_TRUE(RaisesInternalError([] { CCodecBufferOnHeap(0); }));
    EXPECT_TRUE(RaisesInternalError([] { CCodecBufferOnHeap::CCodecBufferOnHeapCopy(nullptr, 4); }));
    EXPECT_TRUE(RaisesInternalError([&memory] { CCodecBufferOnHeap::CCodecBufferOnHeapCopy(memory, 0); }));

    KV::CPtr<CCodecBufferInMemory> inMemory(new CCodecBufferInMemory(memory, 16));
    // The in-memory buffer works directly on the caller's array and makes no copy, so the array
    // has to outlive it.
    EXPECT_EQ(inMemory->GetBuffer(), reinterpret_cast<std::uint8_t*>(memory));
    inMemory->SetDataSize(16);
    EXPECT_EQ(inMemory->GetDataSize(), 16);
    // The data size may equal the capacity of 16 but not exceed it, and a negative size is refused
    // too.
    EXPECT_TRUE(RaisesInternalError([&inMemory] { inMemory->SetDataSize(17); }));
    EXPECT_TRUE(RaisesInternalError([&inMemory] { inMemory->SetDataSize(-1); }));

    // The default capacity; the codec write stream test below counts its writes by this size.
    EXPECT_EQ(KV::CPtr<CCodecBufferOnHeap>(new CCodecBufferOnHeap())->GetBufferSize(), 102400);
    const std::string data = "codec";
    // The copy gets exactly the capacity of its source, 5 bytes, which is why a data size of 6 is
    // refused below. The bytes are in place at once, even though the data size is still 0.
    auto copy = CCodecBufferOnHeap::CCodecBufferOnHeapCopy(data.data(), 5);
    EXPECT_EQ(copy->GetBufferSize(), 5);
    EXPECT_EQ(copy->GetDataSize(), 0) << "the caller sets the data size";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy->GetBuffer()), 5), data);
    EXPECT_TRUE(RaisesInternalError([&copy] { copy->SetDataSize(6); }));
}

// ----- File read stream --------------------------------------------------------------

TEST_F(ExportImage, FileReadStreamGivesItsWindowThenNothing)
{
    const std::string bytes = Pattern(300000);
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    // The window starts at 1000 and its length goes far beyond the file, so it is cut at the
    // file's end and holds 299000 bytes.
    KV::CPtr<CFileReadStream> stream(new CFileReadStream(&file, 1000, 1000000000));
    std::string read;
    // Small reads from the read-ahead, a large one straight into the buffer.
    for (int length : {10, 5000, 200000, 150000}) {
        std::string part(static_cast<std::size_t>(length), '\0');
        // The part shrinks to the count returned. The first three reads take 205010 bytes, so the
        // last one asks for 150000 and gets the remaining 93990.
        part.resize(static_cast<std::size_t>(stream->Read(part.data(), length)));
        read += part;
    }
    EXPECT_EQ(read, bytes.substr(1000));
    char one = 0;
    EXPECT_EQ(stream->Read(&one, 1), 0);

    stream->Reset();
    // Here the window ends long before the file does: a read of 200 bytes gives the 100 of the
    // window, starting at byte 10.
    KV::CPtr<CFileReadStream> window(new CFileReadStream(&file, 10, 100));
    std::string part(200, '\0');
    EXPECT_EQ(window->Read(part.data(), 200), 100);
    EXPECT_EQ(part.substr(0, 100), bytes.substr(10, 100));
}

TEST_F(ExportImage, FileReadStreamSkipsInsideAndBeyondItsReadAhead)
{
    const std::string bytes = Pattern(300000);
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    // The name is set so that the damage error further down has a file to report.
    file.SetFileName(u"picture.tif");
    KV::CPtr<CFileReadStream> stream(new CFileReadStream(&file, 0, 300000));
    char c = 0;
    EXPECT_EQ(stream->Skip(100), 100);
    ASSERT_EQ(stream->Read(&c, 1), 1);
    EXPECT_EQ(c, bytes[100]);
    // The position is 101 after the skip of 100 and the read of one byte, so this skip leads to
    // 200101.
    EXPECT_EQ(stream->Skip(200000), 200000) << "beyond the read-ahead: a seek";
    ASSERT_EQ(stream->Read(&c, 1), 1);
    EXPECT_EQ(c, bytes[200101]);

    // A byte read, then a skip to exactly the end of the file: the seek lands
    // on the end, which is no damage, and the stream has nothing left.
    stream->Reset();
    ASSERT_EQ(stream->Read(&c, 1), 1);
    // One byte read and 299999 skipped make 300000, exactly the file's length.
    EXPECT_EQ(stream->Skip(299999), 299999);
    EXPECT_EQ(stream->Read(&c, 1), 0);
    stream->Reset();
    EXPECT_EQ(stream->Skip(300000), 300000);
    // A window that starts at the end is empty; one past the end is damage.
    KV::CPtr<CFileReadStream> atEnd(new CFileReadStream(&file, 300000, 10));
    EXPECT_EQ(atEnd->Read(&c, 1), 0);
    KV::CUnicodeString name;
    EXPECT_EQ(CheckErrorOf([&file] { CFileReadStream(&file, 300001, 10); }, &name),
        KV::CError("ERR_IMAGE_INVALID_IMAGE_FILE"));
    EXPECT_EQ(name, KV::CUnicodeString(u"picture.tif"));
    // A negative start is a mistake of the caller and raises an internal error, whereas a start
    // past the end is blamed on the picture file.
    EXPECT_TRUE(RaisesInternalError([&file] { CFileReadStream(&file, -1, 10); }));
}

TEST_F(ExportImage, CheckedSeeksReachTheEndButNotBeyondIt)
{
    const std::string bytes = Pattern(100);
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    // The file has 100 bytes, so the allowed targets run from 0 to 100 inclusive. Each origin is
    // tried at a limit and one step beyond it.
    const struct {
        const char* name;
        int origin;
        std::int64_t offset;
        bool allowed;
    } cases[] = {
        {"the first byte", KV::CFile::SO_Begin, 0, true},
        {"the last byte", KV::CFile::SO_Begin, 99, true},
        {"the end from the start", KV::CFile::SO_Begin, 100, true},
        {"past the end from the start", KV::CFile::SO_Begin, 101, false},
        {"before the start", KV::CFile::SO_Begin, -1, false},
        {"the end from position 10", KV::CFile::SO_Current, 90, true},
        {"past the end from position 10", KV::CFile::SO_Current, 91, false},
        {"before the start from position 10", KV::CFile::SO_Current, -11, false},
        {"the end from the end", KV::CFile::SO_End, 0, true},
        {"the first byte from the end", KV::CFile::SO_End, -100, true},
        {"past the end from the end", KV::CFile::SO_End, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from position 10, which gives the seeks relative to the current
        // position a known base and shows whether a refused seek moved the file.
        file.Seek(10, KV::CFile::SO_Begin);
        if (c.allowed) {
            SeekWithCheck(&file, c.origin, c.offset);
            // The expected position is the origin's base plus the offset: 10 + 90 gives 100 from
            // the current position, and 100 - 100 gives 0 from the end.
            const std::int64_t base = c.origin == KV::CFile::SO_Begin ? 0 : c.origin == KV::CFile::SO_Current ? 10 : 100;
            EXPECT_EQ(file.GetPosition(), base + c.offset);
        } else {
            EXPECT_EQ(CheckErrorOf([&] { SeekWithCheck(&file, c.origin, c.offset); }),
                KV::CError("ERR_IMAGE_INVALID_IMAGE_FILE"));
            EXPECT_EQ(file.GetPosition(), 10) << "a refused seek leaves the file where it was";
        }
    }
}

// ----- Codec streams -------------------------------------------------------------

// A codec that passes its input through, and records what it was given.
class CCopyCodec : public Image::ISimpleCodec {
public:
    // Holds the data size of each buffer in the order given, so a test can see whether the stream
    // merged or split its writes.
    std::vector<int> inputs;
    // The bytes are copied into pending, so the codec does not depend on the input buffer after
    // the call.
    void SetInput(Image::ICodecBuffer* input) override
    {
        inputs.push_back(input->GetDataSize());
        pending.append(reinterpret_cast<const char*>(input->GetBuffer()), static_cast<std::size_t>(input->GetDataSize()));
    }
    void EndOfInput() override { ended = true; }
    // Appends as much pending data as fits behind what the output already holds. The result tells
    // the caller what to do next: S_MoreOutput asks for another output buffer, S_NeedInput for
    // more data, and S_Finished comes only when everything is out and EndOfInput was called.
    int Process(Image::ICodecBuffer* output) override
    {
        // Only the space behind the existing data counts, so a partly filled buffer is completed
        // and not overwritten. With 250000 bytes pending and empty buffers of 102400, three calls
        // give 102400, 102400 and 45200 bytes.
        const int room = output->GetBufferSize() - output->GetDataSize();
        const int n = std::min(room, static_cast<int>(pending.size()));
        std::memcpy(output->GetBuffer() + output->GetDataSize(), pending.data(), static_cast<std::size_t>(n));
        output->SetDataSize(output->GetDataSize() + n);
        pending.erase(0, static_cast<std::size_t>(n));
        if (!pending.empty()) {
            return S_MoreOutput;
        }
        return ended ? S_Finished : S_NeedInput;
    }

private:
    std::string pending;
    bool ended = false;
};

// Makes a new codec on each call and keeps a reference to the latest one in last, through which a
// test can inspect the codec that a stream created for itself.
class CCopyCodecCreator : public Image::ISimpleCodecCreator {
public:
    KV::CPtr<CCopyCodec> last;
    void CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec) override
    {
        last = new CCopyCodec();
        codec = last;
    }
};

// Keeps each write as an entry of its own, so tests can check both the number of writes and the
// joined bytes. Open and Close are merely counted; their order is not enforced here.
class CRecordingStream : public CWriteImageStream {
public:
    std::vector<std::string> writes;
    int opens = 0;
    int closes = 0;
    void Write(const void* data, int length) override { writes.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(length)); }
    void Open() override { ++opens; }
    void Close() override { ++closes; }
    std::string All() const
    {
        std::string all;
        for (const std::string& w : writes) {
            all += w;
        }
        return all;
    }
};

TEST_F(ExportImage, CodecWriteStreamHandsEveryWriteToTheCodecAndWritesOnlyAtClose)
{
    KV::CPtr<CCopyCodecCreator> creator(new CCopyCodecCreator());
    KV::CPtr<CRecordingStream> target(new CRecordingStream());
    KV::CPtr<CWriteStreamWithSimpleCodec> stream(new CWriteStreamWithSimpleCodec(creator.Ptr(), target.Ptr()));
    // The stream has a strict order of calls: Open once, then the writes, then Close. A call out
    // of turn raises an internal error, and the stream stays usable afterwards.
    EXPECT_TRUE(RaisesInternalError([&stream] { stream->Close(); })) << "close without open";
    stream->Open();
    EXPECT_TRUE(RaisesInternalError([&stream] { stream->Open(); })) << "second open";
    const std::string bytes = Pattern(250000);
    stream->Write(bytes.data(), 7);
    stream->Write(bytes.data() + 7, 249993);
    // Each write reaches the codec as one input of its own size, whether 7 bytes or more than
    // twice the default buffer capacity.
    EXPECT_EQ(creator->last->inputs, (std::vector<int>{7, 249993}));
    EXPECT_TRUE(target->writes.empty());
    // A write of no bytes is refused and does not count as a harmless empty call.
    EXPECT_TRUE(RaisesInternalError([&stream, &bytes] { stream->Write(bytes.data(), 0); }));
    stream->Close();
    EXPECT_EQ(target->All(), bytes);
    // 250000 bytes are two full buffers of 102400 and a rest of 45200, hence three writes.
    EXPECT_EQ(target->writes.size(), 3U) << "drained in 102400-byte buffers";
    EXPECT_EQ(target->opens, 2) << "the refused second open had opened the target first";
    // Close was called twice but the target closed once, as the call before Open was refused.
    EXPECT_EQ(target->closes, 1);
}

TEST_F(ExportImage, CodecReadStreamNeverGivesMoreThanAsked)
{
    const std::string bytes = Pattern(250000);
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    KV::CPtr<CCopyCodecCreator> creator(new CCopyCodecCreator());
    KV::CPtr<CReadStreamWithSimpleCodec> stream(
        new CReadStreamWithSimpleCodec(creator.Ptr(), KV::CPtr<CReadImageStream>(new CFileReadStream(&file, 0, 250000)).Ptr()));
    char buffer[3000];
    EXPECT_TRUE(RaisesInternalError([&stream, &buffer] { stream->Read(buffer, 0); })) << "a read of 0 is refused";
    std::string read;
    // A result of 0 marks the end of the stream. Since 250000 is not a multiple of 2999, at least
    // one read gives less than asked.
    for (int n; (n = stream->Read(buffer, 2999)) > 0;) {
        EXPECT_LE(n, 2999);
        read.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(read, bytes);
    // The old codec has already seen the end of its input, so reading again from the start depends
    // on a new one. Skipping 1000 decoded bytes then puts the next read at byte 1000.
    stream->Reset();
    EXPECT_EQ(stream->Skip(1000), 1000);
    ASSERT_EQ(stream->Read(buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), bytes.substr(1000, 10)) << "a new codec after the reset";
}

// ----- Run-length lines and coding through the streams ----------------------------------------

TEST_F(ExportImage, RunLengthLinesGoOutLastLineFirstWhenBottomUp)
{
    auto image = ImageTest::MakeBilevel(10, 3, [](int x, int y) { return x < y; });
    for (bool bottomUp : {false, true}) {
        KV::CPtr<CRecordingStream> stream(new CRecordingStream());
        // This function opens and closes the stream itself, as the counts below show. Callers pass
        // a stream that is not open yet.
        WriteRleImageLines(stream.Ptr(), bottomUp, image.Ptr());
        ASSERT_EQ(stream->writes.size(), 3U);
        EXPECT_EQ(stream->opens, 1);
        EXPECT_EQ(stream->closes, 1);
        for (int i = 0; i < 3; ++i) {
            const int y = bottomUp ? 2 - i : i;
            const std::string& w = stream->writes[static_cast<std::size_t>(i)];
            // Line y: y black pixels first, so (0, y, 10 - y) or (10) for line 0.
            EXPECT_EQ(w.size(), y == 0 ? 8U : 16U) << "line " << y;
            // The mark is a little-endian 32-bit number: the bytes FF 7F FF FF read as 0xFFFF7FFF,
            // which is -32769.
            EXPECT_EQ(w.substr(w.size() - 4), std::string("\xFF\x7F\xFF\xFF", 4)) << "the end mark -32769";
        }
    }
    KV::CPtr<CRecordingStream> stream(new CRecordingStream());
    // Run lengths exist only for bilevel images, so a grey one raises an internal error.
    auto grey = ImageTest::Services()->CreateImage(4, 4, Image::CT_Gray, 300, 300);
    EXPECT_TRUE(RaisesInternalError([&] { WriteRleImageLines(stream.Ptr(), false, grey.Ptr()); }));
}

// Ignores all messages. The CCITT creators need a callback object, as a null one is refused with
// an internal error, but these tests have no use for the messages.
class CQuietCallback : public Image::IProcessingCallback {
public:
    void OnWarning(const KV::CUnicodeString&) override {}
    void OnMessage(const KV::CUnicodeString&) override {}
};

TEST_F(ExportImage, Group4CodingThroughTheStreamsRoundTrips)
{
    auto image = ImageTest::MakeBilevel(1000, 300, ImageTest::FormPixel);
    // The encoder and the decoder share this one object, so scheme, options and size agree on both
    // sides.
    auto params = KV::CreateObject<Image::ICcittParams>(u"Image.CcittParams");
    params->SetCodingScheme(Image::ICcittParams::CS_Group4);
    params->SetOptions(1, 0);
    params->SetSize(1000, 300);
    KV::CPtr<Image::IProcessingCallback> callback(new CQuietCallback());

    KV::CMemoryFile coded;
    // The temporary smart pointers end with this statement, so the writer has to hold its own
    // references to the creator and the file stream.
    KV::CPtr<CWriteStreamWithSimpleCodec> writer(new CWriteStreamWithSimpleCodec(
        KV::CPtr<Image::ISimpleCodecCreator>(new CCcittEncoderCreator(callback.Ptr(), params.Ptr())).Ptr(),
        KV::CPtr<CWriteImageStream>(new CFileWriteStream(&coded)).Ptr()));
    // There is no Open before and no Close after, because the function does both. The coded data
    // is complete in the file when it returns.
    WriteRleImageLines(writer.Ptr(), false, image.Ptr());
    ASSERT_GT(coded.GetLength(), 0);

    KV::CPtr<CReadStreamWithSimpleCodec> reader(new CReadStreamWithSimpleCodec(
        KV::CPtr<Image::ISimpleCodecCreator>(new CCcittDecoderCreator(callback.Ptr(), params.Ptr())).Ptr(),
        KV::CPtr<CReadImageStream>(new CFileReadStream(&coded, 0, coded.GetLength())).Ptr()));
    // The same lines written without a codec give the expected bytes, so the decoder has to
    // restore the end marks as well as the runs.
    KV::CPtr<CRecordingStream> expected(new CRecordingStream());
    WriteRleImageLines(expected.Ptr(), false, image.Ptr());
    std::string runs;
    char buffer[5000];
    for (int n; (n = reader->Read(buffer, sizeof buffer)) > 0;) {
        // A read may end in the middle of a line, so the pieces are joined first and compared as a
        // whole.
        runs.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(runs, expected->All());
}

TEST_F(ExportImage, FlateCoderWritesAZlibStreamThroughTheCodecStream)
{
    KV::CMemoryFile coded;
    KV::CPtr<CWriteStreamWithSimpleCodec> writer(new CWriteStreamWithSimpleCodec(
        KV::CPtr<Image::ISimpleCodecCreator>(new CFlateEncoderCreator()).Ptr(),
        KV::CPtr<CWriteImageStream>(new CFileWriteStream(&coded)).Ptr()));
    const std::string bytes = Pattern(120000);
    // Unlike the run-length function, a direct write leaves Open and Close to the caller, and the
    // coded bytes reach the file at Close.
    writer->Open();
    writer->Write(bytes.data(), static_cast<int>(bytes.size()));
    writer->Close();
    std::vector<Bytef> plain(bytes.size());
    // On entry this is the room in plain, on return the number of bytes unpacked. The room equals
    // the source's length, so a stream that unpacks to more would not give Z_OK.
    uLongf length = static_cast<uLongf>(plain.size());
    // uncompress expects the zlib header and checksum, so raw deflate data without them would fail
    // here.
    ASSERT_EQ(uncompress(plain.data(), &length, reinterpret_cast<const Bytef*>(coded.Data().data()), static_cast<uLong>(coded.Data().size())), Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.data()), length), bytes);
}

// Exists to have something to register and take away again; its methods leave the codec pointer as
// it was.
class CDummyServices : public Image::ICcittServices {
public:
    void CreateEncoder(KV::CPtr<Image::ISimpleCodec>&, Image::ICcittParams*, Image::IProcessingCallback*) override {}
    void CreateDecoder(KV::CPtr<Image::ISimpleCodec>&, Image::ICcittParams*, Image::IProcessingCallback*) override {}
};

KV::CPtr<KV::IObject> createDummy() { return KV::CPtr<KV::IObject>(new CDummyServices()); }

TEST_F(ExportImage, CodecCreatorsReportMissingServicesBeforeCreatingThem)
{
    // Registering a stand-in and taking it away leaves the names unregistered.
    for (const char16_t* name : {u"Image.CcittServices", u"Image.ZipServices"}) {
        KV::RegisterCreateObjectFunction(&createDummy, typeid(CDummyServices), name);
        // Registrations are taken away by type and not by name, so each name is registered and
        // removed in its own round.
        KV::UnregisterCreateObjectFunction(typeid(CDummyServices));
    }
    auto params = KV::CreateObject<Image::ICcittParams>(u"Image.CcittParams");
    KV::CPtr<Image::IProcessingCallback> callback(new CQuietCallback());
    KV::CPtr<Image::ISimpleCodec> codec;
    const KV::CError notAvailable("ERR_IMAGE_CCITT_CODEC_NOT_AVAILABLE");
    EXPECT_EQ(CheckErrorOf([&] { CCcittEncoderCreator(callback.Ptr(), params.Ptr()).CreateCodec(codec); }), notAvailable);
    EXPECT_EQ(CheckErrorOf([&] { CCcittDecoderCreator(callback.Ptr(), params.Ptr()).CreateCodec(codec); }), notAvailable);
    // The Flate creator raises the same error as the two CCITT creators when its service is
    // missing.
    EXPECT_EQ(CheckErrorOf([&] { CFlateEncoderCreator().CreateCodec(codec); }), notAvailable);
    EXPECT_TRUE(RaisesInternalError([&] { CCcittEncoderCreator(nullptr, params.Ptr()); }));
}

TEST_F(ExportImage, WriteStreamOverAFileSeeksAndReturnsToARememberedPosition)
{
    KV::CMemoryFile file;
    KV::CPtr<CWriteStreamImpl> stream(new CWriteStreamImpl(&file));
    EXPECT_TRUE(stream->CanSeek());
    // Returning without having remembered a position is an internal error, not a seek to the
    // start.
    EXPECT_TRUE(RaisesInternalError([&stream] { stream->ReturnToRememberedPosition(); }));
    stream->Write("0123456789", 10);
    // Origin 2 counts from the end, so after ten bytes this leads to position 6, the value
    // remembered next.
    stream->Seek(-4, 2);
    EXPECT_EQ(stream->RememberPosition(), 6);
    stream->Seek(0, 0);
    stream->Write("ab", 2);
    // Back at position 6 the X replaces the digit 6, while "ab" has replaced 0 and 1 at the start.
    // Writes overwrite in place and insert nothing.
    stream->ReturnToRememberedPosition();
    stream->Write("X", 1);
    EXPECT_EQ(file.Data(), "ab2345X789");
    // Origins 0 and 2 are used above; 3 is refused with an internal error.
    EXPECT_TRUE(RaisesInternalError([&stream] { stream->Seek(0, 3); }));
}

// ----- Picture files for the exporters --------------------------------------------------

TEST_F(ExportImage, PictureFilesOpenUpToTheSideLimit)
{
    // The strip has 16 bytes whatever size is declared for the picture, so the case at the limit
    // opens without a full page of pixel data.
    const std::string strip(16, '\0');
    // One case has both sides exactly at the limit and opens. The other two exceed it by one in a
    // single side, with 10 for the other, so width and height are shown to be checked separately.
    struct Case {
        int width;
        int height;
        bool opens;
    } cases[] = {{Image::MaxImageSide, Image::MaxImageSide, true}, {Image::MaxImageSide + 1, 10, false},
        {10, Image::MaxImageSide + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        WriteFile("big.tif", ImageTest::WrapStripAsTiff(c.width, c.height, 4, 0, strip));
        KV::CUnicodeString name;
        // The checks inside run only if the file opens. If it does not, the exception leaves the
        // lambda before them and its first parameter, the file's path, ends up in name.
        const KV::CError error = CheckErrorOf([&] {
            auto file = ExportTools::OpenImageFile(MakeDiskFileId(Path("big.tif")), 0, 0);
            EXPECT_EQ(file->GetWidth(), c.width);
            EXPECT_EQ(file->GetFormatCode(), ExportTools::EFC_BlackWhite);
        }, &name);
        EXPECT_EQ(error, KV::CError(c.opens ? "none" : "ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT"));
        if (!c.opens) {
            EXPECT_EQ(name, Path("big.tif"));
        }
    }
}

TEST_F(ExportImage, PictureFilesTakeTheirFormatCodeFromTheColourType)
{
    auto services = ImageTest::Services();
    auto formats = services->GetFileFormats();
    // A given code of 0 lets the colour type decide. The last case passes 5 for a grey picture and
    // gets 5 back, not the 9 that grey would give.
    struct Case {
        int colorType;
        int given;
        int expected;
    } cases[] = {{Image::CT_BlackWhite, 0, 1}, {Image::CT_Gray, 0, 9}, {Image::CT_Color, 0, 12}, {Image::CT_Gray, 5, 5}};
    for (const Case& c : cases) {
        auto writer = formats->GetFormat(Image::FF_Tiff)->CreateWriter(Path("picture.tif"));
        writer->WritePage(ImageTest::MakeShaded(30, 20, c.colorType == 0 ? 1 : c.colorType).Ptr(), nullptr);
        // The bilevel case writes the file a second time, now with two pages, so it is the one
        // case where a next page exists.
        if (c.colorType == Image::CT_BlackWhite) {
            writer->Close();
            writer = formats->GetFormat(Image::FF_Tiff)->CreateWriter(Path("picture.tif"));
            writer->WritePage(ImageTest::MakeBilevel(30, 20, ImageTest::FormPixel).Ptr(), nullptr);
            writer->WritePage(ImageTest::MakeBilevel(30, 20, ImageTest::FormPixel).Ptr(), nullptr);
        }
        // The writer is closed before the file is opened for reading, so that the picture is
        // complete on disk.
        writer->Close();
        auto file = ExportTools::OpenImageFile(MakeDiskFileId(Path("picture.tif")), c.given, 12);
        EXPECT_EQ(file->GetFormatCode(), c.expected) << "colour type " << c.colorType;
        EXPECT_EQ(file->GetWidth(), 30);
        EXPECT_EQ(file->GetHeight(), 20);
        EXPECT_EQ(file->GetXResolution(), c.colorType == 0 ? 300 : 150);
        // The flag is the third argument of the open call and comes back unchanged.
        EXPECT_EQ(file->GetFlag(), 12);
        EXPECT_EQ(file->HasNextPage(), c.colorType == Image::CT_BlackWhite);
    }
}

// Takes the place of the image services to make opening fail with a chosen error. Only
// OpenImageFile matters here; the methods that return objects give null.
class CThrowingServices : public Image::IImageServices {
public:
    // Static because the object is made by the registered function, which leaves the test no
    // instance to set it on.
    static const char* error;
    int ClassifyFile(const KV::CUnicodeString&) override { return FC_Unreadable; }
    KV::CPtr<Image::IImageFileFormats> GetFileFormats() override { return nullptr; }
    // GenerateCheck raises, so the function needs no return value.
    KV::CPtr<Image::IImageFile> OpenImageFile(const KV::CUnicodeString&) override { KV::GenerateCheck(KV::CError(error)); }
    KV::CPtr<Image::IImage> CreateImageFromBitmap(HBITMAP, int, int) override { return nullptr; }
    HBITMAP CreateBitmapFromImage(Image::IImage*) override { return nullptr; }
    KV::CPtr<Image::IImage> CreateImage(int, int, int, int, int) override { return nullptr; }
    KV::CPtr<Image::IImageDocument> CreateImageDocument(Image::IImagePage*, Image::ICreateDocumentMode*,
        const KV::CUnicodeString&) override
    {
        return nullptr;
    }
};
const char* CThrowingServices::error = "";

KV::CPtr<KV::IObject> createThrowing() { return KV::CPtr<KV::IObject>(new CThrowingServices()); }

TEST_F(ExportImage, PictureFileErrorsNameTheFile)
{
    WriteFile("notes.txt", "no picture here");
    KV::CUnicodeString name;
    // The file exists and can be read, but its text is no known picture format, and that has an
    // error of its own.
    EXPECT_EQ(CheckErrorOf([&] { ExportTools::OpenImageFile(MakeDiskFileId(Path("notes.txt")), 0, 0); }, &name),
        KV::CError("ERR_IMAGE_UNRECOGNIZED_IMAGE_FILE_FORMAT"));
    EXPECT_EQ(name, Path("notes.txt"));

    // A rational overflow inside the library becomes the unsupported-format
    // error; other errors pass unchanged.
    KV::RegisterCreateObjectFunction(&createThrowing, typeid(CThrowingServices), u"Image.ImageServices");
    // Each pair holds the error raised by the services and the one the caller should see.
    const std::pair<const char*, const char*> cases[] = {{"ERR_RATIONAL_OVERFLOW", "ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT"},
        {"ERR_BAD_ARCHIVE", "ERR_BAD_ARCHIVE"}};
    for (auto [raised, expected] : cases) {
        // Has to be set before the open call, which raises whatever is stored at that moment and
        // does not look at the file.
        CThrowingServices::error = raised;
        EXPECT_EQ(CheckErrorOf([&] { ExportTools::OpenImageFile(MakeDiskFileId(Path("notes.txt")), 0, 0); }), KV::CError(expected));
    }
    // Registers the library again, because the throwing services would otherwise stay registered
    // after this test.
    Image::RegisterImageLibrary();
}

} // namespace
