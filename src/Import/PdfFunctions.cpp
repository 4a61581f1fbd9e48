// PDF functions: see PdfFunctions.h.
#include "Import/PdfFunctions.h"

#include "Import/ColorSpaceHelper.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfStreams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Import {

namespace {

rational64 Rational64Of(const KV::rational& value)
{
    return rational64(value.Numerator(), value.Denominator());
}

// Exact when the parts fit the foundation's rational, else the nearest
// multiple of 1/65536 (the library's own precision).
KV::rational RationalOf(const rational64& value)
{
    const std::int64_t n = value.Numerator();
    const std::int64_t d = value.Denominator();
    if (n >= INT32_MIN && n <= INT32_MAX && d <= INT32_MAX) {
        return KV::rational(static_cast<int>(n), static_cast<int>(d));
    }
    const double scaled = std::floor(value.ToDouble() * 65536.0 + 0.5);
    return KV::rational::make(static_cast<std::int64_t>(std::clamp(scaled, -2147483647.0, 2147483647.0)), 65536);
}

rational64 ClipTo(const rational64& x, const rational64& low, const rational64& high)
{
    return std::min(std::max(x, low), high);
}

// ymin + (x - xmin) × (ymax - ymin) / (xmax - xmin), exactly.
rational64 Interpolate(
    const rational64& x, const rational64& xmin, const rational64& xmax, const rational64& ymin, const rational64& ymax)
{
    KV_ASSERT(xmin != xmax);
    return ymin + (x - xmin) * (ymax - ymin) / (xmax - xmin);
}

} // namespace

void CPDFFunctionCalculator::Reset()
{
    valid = false;
    type = 0;
    inputCount = -1;
    outputCount = -1;
    bitsPerSample = 0;
    range.DeleteAll();
    domain.DeleteAll();
    size.DeleteAll();
    encode.DeleteAll();
    decode.DeleteAll();
    samples.DeleteAll();
}

bool CPDFFunctionCalculator::Init(IPDFObject* function)
{
    Reset();
    KV::CPtr<IPDFDictObject> dictionary;
    auto* stream = dynamic_cast<IPDFStreamObject*>(function);
    if (stream != nullptr) {
        dictionary = stream->GetDict();
    } else if (auto* plain = dynamic_cast<IPDFDictObject*>(function)) {
        dictionary = KV::CPtr<IPDFDictObject>(plain);
    } else {
        KV_INTERNAL_ERROR();
        return false;
    }
    KV::CPtr<IPDFObject> typeObject = dictionary->Get("FunctionType");
    auto* typeValue = dynamic_cast<IPDFIntObject*>(typeObject.Ptr());
    if (typeValue == nullptr) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    type = typeValue->GetValue();
    bool read = false;
    if (type == 0) {
        if (stream != nullptr && ReadSampledParameters(dictionary.Ptr())) {
            try {
                KV::CPtr<IPDFStream> data = stream->OpenStream(2);
                data->ReadAll(samples);
                read = true;
            } catch (const KV::CCheckException&) {
                read = false;
            }
            // The samples must hold every position the function can read:
            // a short stream is refused here rather than read beyond.
            // Each size is checked against the limit before it multiplies
            // the count, so that the product never passes the limit (sizes
            // near 2^31 would otherwise overflow the 64-bit count).
            constexpr std::int64_t limit = std::int64_t(1) << 40;
            std::int64_t count = outputCount;
            for (int i = 0; i < size.Size() && read; ++i) {
                const std::int64_t factor = size[i].Numerator();
                read = factor >= 1 && factor <= limit / count;
                if (read) {
                    count *= factor;
                }
            }
            // count is at most 2^40 here and bitsPerSample at most 32.
            read = read && count * bitsPerSample <= static_cast<std::int64_t>(samples.Size()) * 8;
        }
    } else if (type >= 2 && type <= 4) {
        read = ReadDomainAndRange(dictionary.Ptr());
    }
    if (!read) {
        const int kept = type;
        Reset();
        type = kept;
        return false;
    }
    valid = true;
    return true;
}

bool CPDFFunctionCalculator::ReadDomainAndRange(const IPDFDictObject* dictionary)
{
    const int domainCount = ReadNumberArray(dictionary, "Domain", domain);
    if (domainCount < 0 || domainCount % 2 != 0) {
        return false;
    }
    const int rangeCount = ReadNumberArray(dictionary, "Range", range);
    inputCount = domainCount / 2;
    if (rangeCount >= 0 && rangeCount % 2 == 0) {
        outputCount = rangeCount / 2;
        return true;
    }
    if (type == 4) {
        return false;
    }
    range.SetSize(2);
    range[0] = 0;
    range[1] = 1;
    outputCount = 1;
    return true;
}

bool CPDFFunctionCalculator::ReadSampledParameters(const IPDFDictObject* dictionary)
{
    KV::CPtr<IPDFObject> bits = dictionary->Get("BitsPerSample");
    auto* bitsValue = dynamic_cast<IPDFIntObject*>(bits.Ptr());
    if (bitsValue == nullptr) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    bitsPerSample = bitsValue->GetValue();
    const int rangeCount = ReadNumberArray(dictionary, "Range", range);
    const int domainCount = ReadNumberArray(dictionary, "Domain", domain);
    if (rangeCount <= 0 || rangeCount % 2 != 0 || domainCount <= 0 || domainCount % 2 != 0) {
        return false;
    }
    outputCount = rangeCount / 2;
    inputCount = domainCount / 2;
    // Beyond these a damaged file would reach the evaluation's limits; it is
    // refused as a function instead.
    if (inputCount > MaxDimensions || outputCount > MaxDimensions || bitsPerSample < 1 || bitsPerSample > 32) {
        return false;
    }
    size.SetSize(inputCount);
    if (ReadNumberArray(dictionary, "Size", size) < 0) {
        return false;
    }
    for (int i = 0; i < inputCount; ++i) {
        // A size must be a whole count of samples; a degenerate domain has no
        // interpolation.
        if (size[i].Denominator() != 1 || size[i] < 1 || domain[2 * i] >= domain[2 * i + 1]) {
            return false;
        }
    }
    encode.SetSize(2 * inputCount);
    if (ReadNumberArray(dictionary, "Encode", encode) < 0) {
        for (int i = 0; i < inputCount; ++i) {
            encode[2 * i] = 0;
            encode[2 * i + 1] = size[i] - KV::rational(1);
        }
    }
    decode.SetSize(2 * outputCount);
    if (ReadNumberArray(dictionary, "Decode", decode) < 0) {
        decode = range;
    }
    return true;
}

bool CPDFFunctionCalculator::Sample(std::int64_t index, std::uint32_t& value) const
{
    const std::int64_t firstBit = index * bitsPerSample;
    if (index < 0 || firstBit + bitsPerSample > static_cast<std::int64_t>(samples.Size()) * 8) {
        return false;
    }
    // High-order bits first, across bytes as PDF packs them.
    std::uint64_t raw = 0;
    for (int bit = 0; bit < bitsPerSample; ++bit) {
        const std::int64_t position = firstBit + bit;
        const int byte = samples[static_cast<int>(position / 8)];
        raw = (raw << 1) | static_cast<std::uint64_t>((byte >> (7 - position % 8)) & 1);
    }
    value = static_cast<std::uint32_t>(raw);
    return true;
}

bool CPDFFunctionCalculator::Evaluate(const KV::rational* inputs, KV::rational* outputs) const
{
    KV_ASSERT(valid);
    if (type >= 2 && type <= 4) {
        return false;
    }
    KV_ASSERT(type == 0 && inputCount <= MaxDimensions && outputCount <= MaxDimensions);
    // The sample cell around the input: lower index, upper index and the
    // position between them, per input.
    std::int64_t low[MaxDimensions] = {};
    std::int64_t high[MaxDimensions] = {};
    rational64 weight[MaxDimensions];
    for (int i = 0; i < inputCount; ++i) {
        const rational64 last = Rational64Of(size[i]) - 1;
        const rational64 x = ClipTo(Rational64Of(inputs[i]), Rational64Of(domain[2 * i]), Rational64Of(domain[2 * i + 1]));
        const rational64 e = Interpolate(x, Rational64Of(domain[2 * i]), Rational64Of(domain[2 * i + 1]), Rational64Of(encode[2 * i]),
            Rational64Of(encode[2 * i + 1]));
        const rational64 clipped = ClipTo(e, 0, last);
        low[i] = clipped.Floor();
        high[i] = std::min<std::int64_t>(low[i] + 1, last.Floor());
        weight[i] = clipped - low[i];
    }
    const std::uint32_t maximum = bitsPerSample == 32 ? 0xFFFFFFFFu : (1u << bitsPerSample) - 1u;
    for (int j = 0; j < outputCount; ++j) {
        // Multilinear interpolation: each corner of the cell weighted by its
        // nearness to the input along every axis.
        rational64 value = 0;
        for (int corner = 0; corner < (1 << inputCount); ++corner) {
            rational64 cornerWeight = 1;
            std::int64_t offset = 0;
            std::int64_t stride = 1;
            for (int i = 0; i < inputCount; ++i) {
                const bool upper = (corner >> i) & 1;
                cornerWeight = cornerWeight * (upper ? weight[i] : rational64(1) - weight[i]);
                offset += (upper ? high[i] : low[i]) * stride;
                stride *= size[i].Numerator();
            }
            if (cornerWeight == 0) {
                continue;
            }
            std::uint32_t raw = 0;
            // Init made sure the data holds every position.
            const bool present = Sample(offset * outputCount + j, raw);
            KV_ASSERT(present);
            value = value + cornerWeight * rational64(static_cast<std::int64_t>(raw));
        }
        const rational64 decoded = Interpolate(value, 0, rational64(static_cast<std::int64_t>(maximum)),
            Rational64Of(decode[2 * j]), Rational64Of(decode[2 * j + 1]));
        outputs[j] = RationalOf(ClipTo(decoded, Rational64Of(range[2 * j]), Rational64Of(range[2 * j + 1])));
    }
    return true;
}

} // namespace Import
