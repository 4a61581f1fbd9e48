// The popup list: picking with the mouse and the keyboard, shrinking to its
// entries and closing when the user clicks elsewhere.
#include "MouseOperationsTestTools.h"

#include "Layout/PopupList.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace mousetest {
namespace {

// Fills a popup with numbered entries, runs its modal loop and checks which value the loop
// returns. RunModal blocks, so RunWith queues the test's steps on a zero timer and they execute
// inside the loop. Open comes first, because the steps reach into the list widget that Show makes.
// The result says what was chosen, and stillOpen says whether the steps alone left the popup
// running. The tests read both, since -1 comes back from a dismissed popup as well as from the
// Escape sent by RunWith.
struct PopupFixture : MouseFixture {
    static KV::CArray<CPopupListItem> Entries(int count)
    {
        KV::CArray<CPopupListItem> entries;
        for (int i = 0; i < count; ++i) {
            // Values start at 10 so that a returned value cannot be mistaken for an index:
            // choosing index 2 gives 12.
            entries.Add(CPopupListItem(10 + i, KV::CUnicodeString::FromUtf8("Entry " + std::to_string(i))));
        }
        return entries;
    }
    void Open(int count, const CRect& rect = CRect(100, 100, 400, 500))
    {
        popup.Show(Entries(count), view.GetSafeHwnd(), rect);
    }
    QWidget* Viewport() const { return popup.GetList()->viewport(); }
    // The centre is in viewport coordinates, the same system SendMouse expects.
    QPoint ItemCentre(int index) const
    {
        return popup.GetList()->visualItemRect(popup.GetList()->topLevelItem(index)).center();
    }
    void SendMouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(Viewport()->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &event);
    }
    // Runs the popup's loop with the steps run inside it, then Escape when
    // it is still open; answers the loop's result.
    int RunWith(const std::function<void()>& steps)
    {
        QTimer::singleShot(0, [this, steps] {
            steps();
            // Without this Escape, a popup that the steps leave open would keep RunModal from
            // returning. The list is tested too, because the window goes when the loop ends.
            if (popup.IsRunning() && popup.GetList() != nullptr) {
                stillOpen = true;
                QTest::keyClick(popup.GetList(), Qt::Key_Escape);
            }
        });
        return popup.RunModal();
    }
    CPopupList popup;
    bool stillOpen = false;
};

TEST_F(PopupFixture, AShortListShrinksToItsEntriesAndALongOneKeepsItsSize)
{
    Open(3);
    const CRect shrunk = popup.GetWindowRect();
    EXPECT_EQ(shrunk.TopLeft(), CPoint(100, 100));
    // The rectangle asked for is 300 by 400, so three entries must come out lower than 400, yet
    // the bottom of the last one must still fit.
    EXPECT_LT(shrunk.Height(), 400);
    EXPECT_LE(shrunk.Width(), 300);
    EXPECT_GE(shrunk.Height(), popup.GetList()->visualItemRect(popup.GetList()->topLevelItem(2)).bottom());

    CPopupList longList;
    longList.Show(Entries(100), view.GetSafeHwnd(), CRect(100, 100, 400, 500));
    EXPECT_EQ(longList.GetWindowRect().Height(), 400);
}

TEST_F(PopupFixture, HoverSelectsAndAReleaseOverAnEntryChoosesIt)
{
    Open(3);
    int hovered = -1;
    const int result = RunWith([&] {
        SendMouse(QEvent::MouseMove, ItemCentre(1), Qt::NoButton, Qt::NoButton);
        // Read inside the loop, while the list still exists.
        hovered = popup.GetSelectedIndex();
        SendMouse(QEvent::MouseButtonRelease, ItemCentre(2), Qt::LeftButton, Qt::NoButton);
    });
    EXPECT_EQ(hovered, 1);
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(result, 12);
    EXPECT_EQ(popup.GetWindow(), nullptr) << "the window goes with the loop";
}

TEST_F(PopupFixture, AReleaseOverEmptySpaceChoosesNothing)
{
    Open(2);
    // Show has shrunk the window to two entries; stretching it back to 400 high makes empty space
    // below them to release over.
    popup.MoveWindow(CRect(100, 100, 400, 500));
    const int result = RunWith([&] {
        SendMouse(QEvent::MouseButtonRelease, QPoint(20, Viewport()->height() - 5), Qt::LeftButton, Qt::NoButton);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, -1);
}

TEST_F(PopupFixture, EnterWithoutASelectionStaysOpenAndWithOneChooses)
{
    Open(3);
    const int result = RunWith([&] {
        // A failed ASSERT leaves only this lambda, so RunWith still goes on to close the popup.
        ASSERT_EQ(popup.GetSelectedIndex(), -1) << "no entry has the value -1";
        QTest::keyClick(popup.GetList(), Qt::Key_Return);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, -1);

    CPopupList second;
    KV::CArray<CPopupListItem> entries = Entries(2);
    // A new popup's result is -1, so this entry, at index 2, matches it and starts out selected.
    entries.Add(CPopupListItem(-1, u"New"));
    second.Show(entries, view.GetSafeHwnd(), CRect(100, 100, 400, 500));
    ASSERT_EQ(second.GetSelectedIndex(), 2) << "the entry of the current result is selected";
    EXPECT_TRUE(second.GetList()->topLevelItem(2)->font(0).bold());
    // Up moves from index 2 to index 1, whose value is 11, and Return chooses it.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(second.GetList(), Qt::Key_Up);
        QTest::keyClick(second.GetList(), Qt::Key_Return);
    });
    EXPECT_EQ(second.RunModal(), 11);
}

TEST_F(PopupFixture, AClickOnTheViewClosesTheListWithNoChoice)
{
    Open(3);
    const int result = RunWith([&] {
        // Through the window system, as a real click comes.
        QWindow* window = Widget()->window()->windowHandle();
        const QPoint at = Widget()->mapTo(Widget()->window(), QPoint(600, 600));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    });
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(result, -1);
}

TEST_F(PopupFixture, LosingActivationClosesTheListWithNoChoice)
{
    Open(3);
    const int result = RunWith([&] {
        // With entry 1 current, a popup that took the selection for a choice would return 11.
        popup.GetList()->setCurrentItem(popup.GetList()->topLevelItem(1));
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(popup.GetWindow(), &deactivate);
        // Lets pending events run before RunWith looks whether the popup is still open.
        QTest::qWait(20);
    });
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(result, -1) << "a selected entry is not a choice";
}

} // namespace
} // namespace mousetest
