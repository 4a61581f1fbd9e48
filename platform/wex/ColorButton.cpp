// The colour button over a QPushButton and QColorDialog.
#include "ColorButton.h"

#include "Dialog.h"
#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QColorDialog>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace WEX {

namespace {

// Keeps one colour value per button and turns it into the face, a swatch or a text. Create and
// SetColor both end in showColor, which draws from the stored value. A click runs OnClicked, which
// asks ChooseColor and stores the answer through SetColor. The chooser that can stand in for the
// dialog is shared by all buttons.
const KV::CMessage MsgNoColor("MSG_WEX_NO_COLOR");

CColorButton::TChooser& colorChooser()
{
    static CColorButton::TChooser chooser;
    return chooser;
}

QColor qtColorOf(std::uint32_t value)
{
    // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
        static_cast<int>((value >> 16) & 0xFF));
}

// The top byte stays 0, so no picked colour can equal NoColor.
std::uint32_t colorRefOf(const QColor& color)
{
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8)
        | (static_cast<std::uint32_t>(color.blue()) << 16);
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CColorButton, CButton)
    WEX::OnReflectedControl<&CColorButton::OnClicked>(BN_CLICKED),
WEX_END_MESSAGE_MAP()

bool CColorButton::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    if (!CButton::Create(KV::CUnicodeString(), (style & ~BS_TYPEMASK) | BS_PUSHBUTTON, rect, parent, id)) {
        return false;
    }
    showColor();
    return true;
}

void CColorButton::SetColor(std::uint32_t value)
{
    color = value;
    showColor();
}

void CColorButton::showColor()
{
    auto* button = qobject_cast<QPushButton*>(WinQt::WidgetOf(GetSafeHwnd()));
    if (button == nullptr) {
        return;
    }
    if (color == NoColor) {
        button->setIcon(QIcon());
        button->setText(MsgNoColor.UnicodeStr().ToQString());
        return;
    }
    // The swatch fills the face but for a margin that keeps the frame visible.
    const QSize size(std::max(button->width() - 12, 8), std::max(button->height() - 10, 6));
    // A button of 80 by 24 gets a swatch of 68 by 14; the lower bounds keep the pixmap from being
    // empty on a tiny button.
    QPixmap swatch(size);
    swatch.fill(qtColorOf(color));
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the given width and height, hence the -1.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    button->setText(QString());
    button->setIconSize(size);
    button->setIcon(QIcon(swatch));
}

void CColorButton::SetChooser(TChooser chooser)
{
    colorChooser() = std::move(chooser);
}

bool CColorButton::ChooseColor(std::uint32_t& chosen)
{
    if (colorChooser()) {
        return colorChooser()(GetSafeHwnd(), chosen);
    }
    QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    const QColor picked = QColorDialog::getColor(color == NoColor ? QColor(Qt::white) : qtColorOf(color),
        widget == nullptr ? nullptr : widget->window());
    // The dialog returns an invalid colour when cancelled; chosen then stays untouched.
    if (!picked.isValid()) {
        return false;
    }
    chosen = colorRefOf(picked);
    return true;
}

bool CColorButton::OnClicked()
{
    std::uint32_t chosen = color;
    if (ChooseColor(chosen)) {
        SetColor(chosen);
    }
    // The parent hears the click too.
    return false;
}

void DDX_ColorButton(CDataExchange& exchange, CColorButton& button, int& value)
{
    KV_ASSERT(button.GetSafeHwnd() != nullptr);
    if (exchange.IsLoading()) {
        // NoColor survives the trip through int: it is saved as -1, which converts back to
        // 0xFFFFFFFF.
        button.SetColor(static_cast<std::uint32_t>(value));
    } else if (exchange.IsSaving()) {
        value = static_cast<int>(button.GetColor());
    }
}

} // namespace WEX
