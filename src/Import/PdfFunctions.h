#pragma once
// PDF functions, as the colour conversion needs them for tint transforms.
//
// Sampled functions (type 0) are read and evaluated exactly, in rationals,
// interpolating multilinearly between the samples around the input as PDF
// defines. Exponential (2), stitching (3) and PostScript (4) functions are
// recognised and their Domain and Range read, but never evaluated: Evaluate
// answers false for them. Type 1 and types above 4 are not valid functions.
#include "Import/PdfObjects.h"

namespace Import {

class CPDFFunctionCalculator {
public:
    // Most inputs and outputs a sampled function is evaluated with.
    static constexpr int MaxDimensions = 4;

    // Reads a function (a dictionary, or a stream and its dictionary; any
    // other object is an internal error). False leaves the calculator reset.
    // FunctionType or BitsPerSample not an integer: ERR_EN_BAD_PDF_OBJECT;
    // arrays of the wrong length or with items not numbers:
    // ERR_IMAGE_PDF_INVALID_PDF_FILE.
    bool Init(IPDFObject* function);
    void Reset();

    // Fills GetOutputCount() outputs from GetInputCount() inputs: true for a
    // sampled function, false for types 2 to 4. Calling it on an invalid
    // calculator is an internal error.
    bool Evaluate(const KV::rational* inputs, KV::rational* outputs) const;

    bool IsValid() const { return valid; }
    int GetType() const { return type; }
    int GetInputCount() const { return inputCount; }
    int GetOutputCount() const { return outputCount; }

private:
    bool ReadDomainAndRange(const IPDFDictObject* dictionary);
    bool ReadSampledParameters(const IPDFDictObject* dictionary);
    // The raw sample at the index, or false beyond the data.
    bool Sample(std::int64_t index, std::uint32_t& value) const;

    bool valid = false;
    int type = 0;
    int inputCount = -1;
    int outputCount = -1;
    int bitsPerSample = 0;
    KV::CArray<KV::rational> range, domain, size, encode, decode;
    CByteArray samples;
};

} // namespace Import
