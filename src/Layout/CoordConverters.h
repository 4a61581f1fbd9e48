#pragma once
// The coordinate converters of the page view.
//
// Four spaces meet in the page view:
// - layout dots: the page's own unit at its resolution; block regions, the
//   page size and every operation point;
// - hundredths of a millimetre ("metric"), through the page's MetricToDots and
//   DotsToMetric;
// - device pixels: layout dots times the zoom, origin at the page's top-left
//   corner, so a device point is a place in the whole scrolled page image;
// - view pixels: device pixels less the window's scroll position, the client
//   coordinates of the page view window.
//
// The page view derives from CViewCoordConverter (so from both other
// converters) and passes itself as the scrolled window; it sets the zoom and
// the page. Every conversion works in place.
#include "Form/BaseRegion.h"
#include "Form/Layout.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/Rational.h"


// Layout dots and device pixels through the zoom, an exact fraction.
class CDeviceCoordConverter {
public:
    CDeviceCoordConverter() = default;
    virtual ~CDeviceCoordConverter() = default;

    const KV::rational& GetZoom() const { return zoom; }
    void SetZoom(const KV::rational& newZoom) { zoom = newZoom; }

    // v times the zoom, rounded to nearest with halves towards plus infinity:
    // floor((v*p + floor(q/2)) / q), formed in 64 bits. The value rules of
    // every device conversion.
    static int ScaleToDevice(int value, const KV::rational& zoom);
    // v divided by the zoom, rounded the same way; 0 when the numerator is 0.
    static int ScaleFromDevice(int value, const KV::rational& zoom);

    void LayoutToDeviceValue(int& value) const;
    void LayoutToDevicePoint(KV::CPoint& point) const;
    void LayoutToDeviceSize(KV::CSize& size) const;
    void LayoutToDeviceRect(KV::CRect& rect) const;
    void LayoutToDeviceRects(CRegion& rects) const;

    // At zoom 0 every value becomes 0, so a rectangle becomes empty.
    void DeviceToLayoutValue(int& value) const;
    void DeviceToLayoutPoint(KV::CPoint& point) const;
    void DeviceToLayoutSize(KV::CSize& size) const;
    void DeviceToLayoutRect(KV::CRect& rect) const;
    void DeviceToLayoutRects(CRegion& rects) const;

private:
    KV::rational zoom{1};
};

// Layout dots and hundredths of a millimetre through the page. Converting
// without a page is an internal error.
class CLayoutCoordConverter {
public:
    CLayoutCoordConverter() = default;
    virtual ~CLayoutCoordConverter() = default;

    ILayout* GetLayout() const { return page.Ptr(); }
    // The page converted through; null for none. The converter counts it.
    void SetLayout(ILayout* layout) { page = layout; }

    void LayoutToMetricValue(int& value) const;
    void LayoutToMetricPoint(KV::CPoint& point) const;
    void LayoutToMetricSize(KV::CSize& size) const;
    void LayoutToMetricRect(KV::CRect& rect) const;
    void LayoutToMetricRects(CRegion& rects) const;

    void MetricToLayoutValue(int& value) const;
    void MetricToLayoutPoint(KV::CPoint& point) const;
    void MetricToLayoutSize(KV::CSize& size) const;
    void MetricToLayoutRect(KV::CRect& rect) const;
    void MetricToLayoutRects(CRegion& rects) const;

private:
    const ILayout& requirePage() const;

    KV::CPtr<ILayout> page;
};

// What the view converter asks of its window: the positions of its two scroll
// bars, in device pixels. The page view's scrolling answers it.
class IScrolledWindow {
public:
    virtual ~IScrolledWindow() = default;
    // (horizontal bar's position, vertical bar's position).
    virtual KV::CPoint GetScrollPosition() const = 0;
};

// Device pixels and client coordinates of the scrolled window, and the
// combined conversions between layout dots, device pixels, view pixels and
// hundredths of a millimetre.
class CViewCoordConverter : public CDeviceCoordConverter, public CLayoutCoordConverter {
public:
    // The window is not owned; null is an internal error.
    explicit CViewCoordConverter(IScrolledWindow* window);

    IScrolledWindow* GetScrolledWindow() const { return window; }

    void DeviceToViewPoint(KV::CPoint& point) const;
    void DeviceToViewRect(KV::CRect& rect) const;
    void DeviceToViewRects(CRegion& rects) const;
    void ViewToDevicePoint(KV::CPoint& point) const;
    void ViewToDeviceRect(KV::CRect& rect) const;
    void ViewToDeviceRects(CRegion& rects) const;

    void LayoutToViewPoint(KV::CPoint& point) const;
    void LayoutToViewRect(KV::CRect& rect) const;
    void LayoutToViewRects(CRegion& rects) const;
    void ViewToLayoutPoint(KV::CPoint& point) const;
    void ViewToLayoutRect(KV::CRect& rect) const;
    void ViewToLayoutRects(CRegion& rects) const;

    void DeviceToMetricValue(int& value) const;
    void DeviceToMetricPoint(KV::CPoint& point) const;
    void DeviceToMetricRect(KV::CRect& rect) const;
    void MetricToDeviceValue(int& value) const;
    void MetricToDevicePoint(KV::CPoint& point) const;

private:
    IScrolledWindow* window;
};

// The rectangle scaled so that it covers the whole scaled area: left and top
// floor(v * scale), right and bottom ceil(v * scale). The scale's denominator
// is positive (a rational keeps it so).
KV::CRect ScaleRectOutward(const KV::CRect& rect, const KV::rational& scale);

// Sets a converter's zoom for a while: Restore, or the scope's end, puts the
// remembered zoom back, once.
class CZoomScope {
public:
    CZoomScope(CDeviceCoordConverter& converter, const KV::rational& zoom);
    ~CZoomScope() { Restore(); }
    CZoomScope(const CZoomScope&) = delete;
    CZoomScope& operator=(const CZoomScope&) = delete;

    void Restore();

private:
    CDeviceCoordConverter& converter;
    KV::rational saved;
    bool restored = false;
};
