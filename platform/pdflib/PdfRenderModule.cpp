// Page pictures through poppler, in a module of their own (PdfRenderModule.h)
// that the library loads on the first page picture, so that the program
// starts without poppler and its libraries. poppler draws the page as shown
// (with its /Rotate) at a resolution, optionally a slice of it; a page map
// that is only a scale and a shift is drawn that way, pixel for pixel what
// poppler's own tools give, and any other map (turns, skews) samples a
// drawing of the whole page at the map's largest scale.
#include "pdflib/PdfRenderModule.h"

#include "pdflib/PdfLib.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace PdfLib;

void Silent(const std::string&, void*) {}

// Rec. 601 luma, rounded.
std::uint8_t Grey(std::uint32_t argb)
{
    const std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

void Put(std::uint8_t* row, int x, int colorModel, std::uint32_t argb)
{
    switch (colorModel) {
    case 0: { // 1 bit, the first pixel in the high bit, 1 white
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        if (Grey(argb) >= 128) {
            row[x / 8] |= bit;
        } else {
            row[x / 8] &= static_cast<std::uint8_t>(~bit);
        }
        break;
    }
    case 1:
        row[x] = Grey(argb);
        break;
    case 2:
        row[3 * x] = static_cast<std::uint8_t>(argb >> 16);
        row[3 * x + 1] = static_cast<std::uint8_t>(argb >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(argb);
        break;
    default:
        row[4 * x] = static_cast<std::uint8_t>(argb);
        row[4 * x + 1] = static_cast<std::uint8_t>(argb >> 8);
        row[4 * x + 2] = static_cast<std::uint8_t>(argb >> 16);
        row[4 * x + 3] = 0xFF;
        break;
    }
}

std::uint32_t PixelAt(const poppler::image& image, int x, int y)
{
    std::uint32_t v = 0;
    std::memcpy(&v, image.const_data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_row())
            + 4 * static_cast<std::size_t>(x),
        4);
    return v;
}

} // namespace

extern "C" {

void* VelmoraPdfRenderOpen(
    const char* bytes, std::size_t size, const char* passwordBytes, std::size_t passwordSize, int* result)
{
    const std::string password(passwordBytes, passwordSize);
    poppler::set_debug_error_function(Silent, nullptr);
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        *result = PDFLIB_NOT_PERMITTED;
        return nullptr;
    }
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes, static_cast<int>(size), password, password));
    if (document == nullptr) {
        *result = PDFLIB_DAMAGED;
        return nullptr;
    }
    if (document->is_locked()) {
        *result = PDFLIB_ENCRYPTED;
        return nullptr;
    }
    *result = PDFLIB_OK;
    return document.release();
}

void VelmoraPdfRenderClose(void* document)
{
    delete static_cast<poppler::document*>(document);
}

void VelmoraPdfRenderPage(void* opened, int index, const double m[6], int left, int top, int width, int height,
    int colorModel, int hints, std::uint8_t* buffer, std::size_t stride)
{
    auto* document = static_cast<poppler::document*>(opened);
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    if (page == nullptr) {
        return;
    }
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xFFFFFFFF);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, (hints & 1) != 0);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, (hints & 2) != 0);
    renderer.set_render_hint(poppler::page_renderer::text_hinting, (hints & 4) != 0);
    const poppler::rectf shown = page->page_rect(poppler::crop_box);
    const bool turned = page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape;
    const double shownWidth = turned ? shown.height() : shown.width();
    const double shownHeight = turned ? shown.width() : shown.height();
    const auto row = [&](int y) { return buffer + static_cast<std::size_t>(y) * stride; };
    constexpr double tiny = 1e-9;
    if (std::abs(m[1]) < tiny && std::abs(m[2]) < tiny && m[0] > tiny && m[3] > tiny) {
        // A scale and a shift: the slice of the page drawn at that resolution.
        const int pageWidth = static_cast<int>(std::ceil(shownWidth * m[0] - tiny));
        const int pageHeight = static_cast<int>(std::ceil(shownHeight * m[3] - tiny));
        const int shiftX = static_cast<int>(std::lround(m[4]));
        const int shiftY = static_cast<int>(std::lround(m[5]));
        const int x0 = std::max(left - shiftX, 0), y0 = std::max(top - shiftY, 0);
        const int x1 = std::min(left + width - shiftX, pageWidth), y1 = std::min(top + height - shiftY, pageHeight);
        if (x0 >= x1 || y0 >= y1) {
            return;
        }
        const poppler::image image = renderer.render_page(page.get(), 72.0 * m[0], 72.0 * m[3], x0, y0, x1 - x0, y1 - y0);
        if (!image.is_valid()) {
            return;
        }
        const int w = std::min(image.width(), x1 - x0), h = std::min(image.height(), y1 - y0);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* out = row(y0 + shiftY - top + y);
            for (int x = 0; x < w; ++x) {
                Put(out, x0 + shiftX - left + x, colorModel, PixelAt(image, x, y));
            }
        }
        return;
    }
    // Any other map: each output pixel's centre, mapped back onto the page,
    // takes the nearest pixel of the page drawn at the map's largest scale.
    const double det = m[0] * m[3] - m[1] * m[2];
    if (std::abs(det) < tiny) {
        return;
    }
    const double scale = std::max(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
    const poppler::image image = renderer.render_page(page.get(), 72.0 * scale, 72.0 * scale);
    if (!image.is_valid()) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = row(y);
        for (int x = 0; x < width; ++x) {
            const double ox = left + x + 0.5 - m[4], oy = top + y + 0.5 - m[5];
            const double px = (m[3] * ox - m[2] * oy) / det, py = (m[0] * oy - m[1] * ox) / det;
            if (px < 0 || py < 0 || px >= shownWidth || py >= shownHeight) {
                continue;
            }
            const int sx = std::min(static_cast<int>(px * scale), image.width() - 1);
            const int sy = std::min(static_cast<int>(py * scale), image.height() - 1);
            Put(out, x, colorModel, PixelAt(image, sx, sy));
        }
    }
}

} // extern "C"
