#pragma once
// Driving the window library's file dialog as a user would, on the offscreen
// platform: wait for it to run, read its type list and folder, pick a type
// with the keyboard, type a name and press its accept button.
#include "WidgetTest.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace filedialogtest {

inline QFileDialog* ActiveFileDialog()
{
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        return dialog;
    }
    // Another modal window (one an earlier test of the process left behind)
    // may stand first: the visible file dialog, the newest when several.
    QFileDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            found = dialog;
        }
    }
    return found;
}

// Runs action on the next file dialog (one other than the one that runs now)
// as soon as it runs.
inline void OnNextFileDialog(std::function<void(QFileDialog* dialog)> action)
{
    QFileDialog* before = ActiveFileDialog();
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action, before] {
        QFileDialog* dialog = ActiveFileDialog();
        if (dialog == nullptr || dialog == before || !dialog->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

// The texts of the type list, as shown.
inline QStringList TypeList(QFileDialog* dialog)
{
    QStringList texts;
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
        texts.append(combo->itemText(i));
    }
    return texts;
}

inline int CurrentType(QFileDialog* dialog)
{
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    return combo == nullptr ? -1 : combo->currentIndex();
}

// Moves the type list to the index with the arrow keys, one step at a time.
inline void ChooseType(QFileDialog* dialog, int index)
{
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (combo == nullptr) {
        return;
    }
    combo->setFocus();
    for (int step = 0; step < 50 && combo->currentIndex() != index; ++step) {
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        // The dialog lists the folder a type change chose, as a user would wait for it.
        ProcessEvents(50);
    }
}

inline QLineEdit* NameBox(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

inline QString Folder(QFileDialog* dialog)
{
    return dialog->directory().absolutePath();
}

// Presses the accept button (Open or Save).
inline void Accept(QFileDialog* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* button = nullptr;
    for (QAbstractButton* candidate : box == nullptr ? QList<QAbstractButton*>() : box->buttons()) {
        if (box->buttonRole(candidate) == QDialogButtonBox::AcceptRole) {
            button = candidate;
        }
    }
    if (button != nullptr) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

// Replaces the name box's text by typing (a path with folders is pasted),
// then presses the accept button.
inline void TypeAndAccept(QFileDialog* dialog, const QString& name)
{
    QLineEdit* box = NameBox(dialog);
    box->setFocus();
    box->clear();
    if (name.contains(u'/')) {
        // A whole path is pasted: typed key by key, each folder separator
        // would send the dialog into that folder on the way.
        box->setText(name);
    } else {
        QTest::keyClicks(box, name);
    }
    ProcessEvents(50);
    // The completion list that typing opens would take the click.
    if (QCompleter* completer = box->completer(); completer != nullptr && completer->popup() != nullptr) {
        completer->popup()->hide();
    }
    Accept(dialog);
}

inline void Cancel(QFileDialog* dialog)
{
    dialog->reject();
}

} // namespace filedialogtest
