// The colour-management area of the PDF library, over lcms2: profiles from
// ICC data and from the parameters of PDF's calibrated spaces (CalGray,
// CalRGB, Lab), the sRGB output profile, and transforms to 8-bit RGB that
// give colours as 0x00BBGGRR. Device CMYK has a transform of its own, by
// formula, so that it converts the same way on every machine.
#include "pdflib/PdfLibPrivate.h"

#include <lcms2.h>

#include <cmath>

namespace PdfLib {

namespace {

// lcms2 reports its errors through a handler; the library answers codes
// instead, so the handler stays silent.
void SilentColorErrors(cmsContext, cmsUInt32Number, const char*) {}

void InstallSilentHandler()
{
    // The static's initialiser runs once, at the first call, and the comma expression stores true
    // after the handler is set. The handler belongs to lcms2's default context and so holds for
    // the whole process. Methods that make profiles or transforms call this first.
    static const bool installed = (cmsSetLogErrorHandler(&SilentColorErrors), true);
    (void)installed;
}

bool ValidWhitePoint(const double w[3])
{
    // PDF asks Y = 1 and positive X and Z; anything with no chromaticity is
    // refused rather than divided by.
    return std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]) && w[0] > 0 && w[1] > 0 && w[2] > 0;
}

// The input must have passed ValidWhitePoint: the conversion divides by X + Y + Z. For X 0.9642, Y
// 1, Z 0.8249 the sum is 2.7891, which gives x = 0.9642 / 2.7891, about 0.3457, and y about
// 0.3585.
cmsCIExyY WhiteXyY(const double w[3])
{
    const cmsCIEXYZ xyz{w[0], w[1], w[2]};
    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, &xyz);
    return xyY;
}

// Takes ownership of the profile: it is stored under a new handle and stays open until
// CloseProfile or FreeColorManagement. A null profile is how a failed lcms2 call arrives here, so
// callers pass the result on untested; the handle is then left as it was.
int AddProfile(CQpdfLibrary::CImpl& impl, cmsHPROFILE profile, THandle& handle)
{
    if (profile == nullptr) {
        return PDFLIB_BAD_OBJECT;
    }
    handle = NewHandle();
    impl.profiles[handle] = profile;
    return PDFLIB_OK;
}

// The map keeps ownership. The pointer is good only until the handle is closed, and null means
// that the handle is unknown.
cmsHPROFILE FindProfile(CQpdfLibrary::CImpl& impl, THandle handle)
{
    auto it = impl.profiles.find(handle);
    return it == impl.profiles.end() ? nullptr : static_cast<cmsHPROFILE>(it->second);
}

// A matrix-shaper profile from PDF's CalRGB parameters: the columns of the
// matrix are the colorants under the space's white point, adapted to D50
// (Bradford) as ICC wants them; the gammas are the curves.
cmsHPROFILE CalRgbProfile(const CCalRgbRecord& record)
{
    // The profile is built empty and then filled tag by tag. The flag written carries the first
    // failure forward: the loop stops, later steps are skipped, and the half-made profile is
    // closed below instead of being returned.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    if (profile == nullptr) {
        return nullptr;
    }
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    const cmsCIEXYZ white{record.WhitePoint[0], record.WhitePoint[1], record.WhitePoint[2]};
    // The media white is D50 and not the record's white, because the colorants written below are
    // already adapted to D50.
    bool written = cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()) != 0;
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3 && written; ++i) {
        // Three consecutive numbers are one colorant's X, Y and Z: entries 0 to 2 belong to red, 3
        // to 5 to green and 6 to 8 to blue.
        const cmsCIEXYZ column{record.Matrix[3 * i], record.Matrix[3 * i + 1], record.Matrix[3 * i + 2]};
        cmsCIEXYZ adapted;
        written = cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &column) != 0
            && cmsWriteTag(profile, colorants[i], &adapted) != 0;
        // No curve is built once the adaptation or the colorant tag has failed, so curve is null
        // then and the next line keeps written false. lcms2 stores its own copy of a written tag,
        // so the curve is freed here in either case.
        cmsToneCurve* curve = written ? cmsBuildGamma(nullptr, record.Gamma[i]) : nullptr;
        written = curve != nullptr && cmsWriteTag(profile, curves[i], curve) != 0;
        if (curve != nullptr) {
            cmsFreeToneCurve(curve);
        }
    }
    if (!written) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

// Gives the 8-bit layout lcms2 reads and the mode that TransformColor later demands from its
// caller. The two are chosen together so that the caller's bytes and the transform's input cannot
// disagree. A space with no case here gives format 0, which CreateColorTransform refuses.
cmsUInt32Number InputFormat(cmsHPROFILE profile, int& mode)
{
    switch (cmsGetColorSpace(profile)) {
    case cmsSigGrayData:
        mode = TRANSFORM_GRAY;
        return TYPE_GRAY_8;
    case cmsSigRgbData:
        mode = TRANSFORM_RGB;
        return TYPE_RGB_8;
    case cmsSigCmykData:
        mode = TRANSFORM_CMYK;
        return TYPE_CMYK_8;
    case cmsSigLabData:
        mode = TRANSFORM_LAB;
        return TYPE_Lab_8;
    default:
        mode = TRANSFORM_NONE;
        return 0;
    }
}

// The number of bytes one colour takes in this mode. Zero marks a mode that cannot be transformed,
// and TransformColor tests for that.
int ModeByteCount(int mode)
{
    switch (mode) {
    case TRANSFORM_GRAY:
        return 1;
    case TRANSFORM_RGB:
    case TRANSFORM_LAB:
        return 3;
    case TRANSFORM_CMYK:
        return 4;
    default:
        return 0;
    }
}

// 255 × (1 - a/255) × (1 - k/255), rounded half up, in integers.
std::int32_t InkToByte(std::uint8_t ink, std::uint8_t black)
{
    // Adding 127 before dividing rounds to the nearest byte. Ink 100 with black 50 gives 155 × 205
    // = 31775, and (31775 + 127) / 255 = 125. No ink at all gives 255, and full black gives 0
    // whatever the ink.
    const int product = (255 - ink) * (255 - black);
    return (product + 127) / 255;
}

} // namespace

void CQpdfLibrary::CImpl::FreeColorManagement()
{
    // A device CMYK entry has a null transform, since it works by formula, and there is nothing of
    // lcms2's to delete for it. Both maps are cleared after the loops, so a second call finds
    // nothing to free twice.
    for (auto& [handle, transform] : transforms) {
        if (transform.transform != nullptr) {
            cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform.transform));
        }
    }
    transforms.clear();
    for (auto& [handle, profile] : profiles) {
        cmsCloseProfile(static_cast<cmsHPROFILE>(profile));
    }
    profiles.clear();
}

int CQpdfLibrary::OpenColorProfile(const void* data, int size, THandle& profile)
{
    // The size is tested before the cast below: a negative one would turn into a huge unsigned
    // length. Data that lcms2 cannot read as a profile gives null, which AddProfile answers with
    // PDFLIB_BAD_OBJECT.
    if (data == nullptr || size <= 0) {
        return PDFLIB_BAD_OBJECT;
    }
    InstallSilentHandler();
    return AddProfile(*impl, cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)), profile);
}

int CQpdfLibrary::CreateCalGrayProfile(const CCalGrayRecord& record, THandle& profile)
{
    // Writing the test as !(Gamma > 0) also catches NaN, for which each comparison is false.
    // Infinity passes that test and needs the separate one.
    if (!ValidWhitePoint(record.WhitePoint) || !(record.Gamma > 0) || !std::isfinite(record.Gamma)) {
        return PDFLIB_BAD_OBJECT;
    }
    InstallSilentHandler();
    const cmsCIExyY white = WhiteXyY(record.WhitePoint);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, record.Gamma);
    if (curve == nullptr) {
        return PDFLIB_NO_MEMORY;
    }
    // The profile holds its own copy of the curve, so the curve is freed whether or not the
    // profile was made.
    cmsHPROFILE result = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return AddProfile(*impl, result, profile);
}

int CQpdfLibrary::CreateCalRgbProfile(const CCalRgbRecord& record, THandle& profile)
{
    if (!ValidWhitePoint(record.WhitePoint)) {
        return PDFLIB_BAD_OBJECT;
    }
    for (double value : record.Gamma) {
        if (!(value > 0) || !std::isfinite(value)) {
            return PDFLIB_BAD_OBJECT;
        }
    }
    // Matrix entries need only be finite: zero and negative values are accepted, unlike in the
    // gammas and the white point.
    for (double value : record.Matrix) {
        if (!std::isfinite(value)) {
            return PDFLIB_BAD_OBJECT;
        }
    }
    InstallSilentHandler();
    return AddProfile(*impl, CalRgbProfile(record), profile);
}

int CQpdfLibrary::CreateLabProfile(const CLabRecord& record, THandle& profile)
{
    if (!ValidWhitePoint(record.WhitePoint)) {
        return PDFLIB_BAD_OBJECT;
    }
    InstallSilentHandler();
    // A Lab space has neither curves nor a matrix here, so the white point is all that shapes the
    // profile.
    const cmsCIExyY white = WhiteXyY(record.WhitePoint);
    return AddProfile(*impl, cmsCreateLab4Profile(&white), profile);
}

int CQpdfLibrary::CreateOutputProfile(THandle& profile)
{
    InstallSilentHandler();
    return AddProfile(*impl, cmsCreate_sRGBProfile(), profile);
}

int CQpdfLibrary::GetProfileColorSpace(THandle handle, int& space)
{
    cmsHPROFILE profile = FindProfile(*impl, handle);
    if (profile == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // Unlike InputFormat, this has an answer for each profile: a space that cannot be a
    // transform's source is reported as PROFILE_OTHER with PDFLIB_OK.
    switch (cmsGetColorSpace(profile)) {
    case cmsSigLabData:
        space = PROFILE_LAB;
        break;
    case cmsSigRgbData:
        space = PROFILE_RGB;
        break;
    case cmsSigGrayData:
        space = PROFILE_GRAY;
        break;
    case cmsSigCmykData:
        space = PROFILE_CMYK;
        break;
    default:
        space = PROFILE_OTHER;
        break;
    }
    return PDFLIB_OK;
}

int CQpdfLibrary::CloseProfile(THandle handle)
{
    cmsHPROFILE profile = FindProfile(*impl, handle);
    if (profile == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // Transforms already made from this profile keep working, because lcms2 does not need the
    // profiles once a transform exists.
    cmsCloseProfile(profile);
    impl->profiles.erase(handle);
    return PDFLIB_OK;
}

int CQpdfLibrary::CreateColorTransform(THandle source, THandle destination, THandle& transform)
{
    cmsHPROFILE from = FindProfile(*impl, source);
    cmsHPROFILE to = FindProfile(*impl, destination);
    if (from == nullptr || to == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    int mode = TRANSFORM_NONE;
    const cmsUInt32Number input = InputFormat(from, mode);
    // The destination must be RGB because the transform is made to write TYPE_RGB_8. Both tests
    // come before lcms2 is asked, and the caller's transform handle is not touched on failure.
    if (input == 0 || cmsGetColorSpace(to) != cmsSigRgbData) {
        return PDFLIB_BAD_OBJECT;
    }
    InstallSilentHandler();
    // Without optimisation lcms2 computes each colour through the profiles'
    // own curves and matrices instead of a coarse table: one colour at a time
    // is the use here, and exactness matters more than speed.
    cmsHTRANSFORM made =
        cmsCreateTransform(from, input, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (made == nullptr) {
        return PDFLIB_BAD_OBJECT;
    }
    transform = NewHandle();
    impl->transforms[transform] = CImpl::CTransform{made, mode};
    return PDFLIB_OK;
}

int CQpdfLibrary::CreateDeviceCmykTransform(THandle& transform)
{
    // The null transform is the mark by which TransformColor picks the ink formula, so no profile
    // is needed and this cannot fail for want of one.
    transform = NewHandle();
    impl->transforms[transform] = CImpl::CTransform{nullptr, TRANSFORM_CMYK};
    return PDFLIB_OK;
}

int CQpdfLibrary::TransformColor(THandle handle, const std::uint8_t* bytes, int mode, std::int32_t& color)
{
    auto it = impl->transforms.find(handle);
    if (it == impl->transforms.end()) {
        return PDFLIB_BAD_HANDLE;
    }
    const CImpl::CTransform& transform = it->second;
    // The mode must be the one the transform was made for, because it fixes how many bytes are
    // read: four for CMYK, three for RGB and Lab, one for grey. The caller must supply that many,
    // since the length is not passed.
    if (mode != transform.mode || bytes == nullptr || ModeByteCount(mode) == 0) {
        return PDFLIB_BAD_OBJECT;
    }
    std::uint8_t rgb[3] = {0, 0, 0};
    if (transform.transform == nullptr) {
        // Cyan, magenta and yellow each darken one channel, red, green and blue in that order, and
        // the fourth byte, black, darkens all three.
        rgb[0] = static_cast<std::uint8_t>(InkToByte(bytes[0], bytes[3]));
        rgb[1] = static_cast<std::uint8_t>(InkToByte(bytes[1], bytes[3]));
        rgb[2] = static_cast<std::uint8_t>(InkToByte(bytes[2], bytes[3]));
    } else {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform.transform), bytes, rgb, 1);
    }
    // Red goes into the lowest byte: red 255, green 128 and blue 0 give 0x000080FF.
    color = static_cast<std::int32_t>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
    return PDFLIB_OK;
}

int CQpdfLibrary::ReleaseColorTransform(THandle handle)
{
    auto it = impl->transforms.find(handle);
    if (it == impl->transforms.end()) {
        return PDFLIB_BAD_HANDLE;
    }
    // The entry may be a device CMYK one, which has no lcms2 transform behind it.
    if (it->second.transform != nullptr) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(it->second.transform));
    }
    impl->transforms.erase(it);
    return PDFLIB_OK;
}

} // namespace PdfLib
