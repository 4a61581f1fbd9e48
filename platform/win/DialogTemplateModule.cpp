// The dialog templates' module (DialogTemplateModule.h): Qt's template loader,
// with the program's own combo boxes and date pickers.
#include "DialogTemplateModule.h"

#include <QCoreApplication>
#include <QUiLoader>
#include <QWidget>

namespace {

// Makes the template's root a plain widget, whatever class the file names (a
// QDialog would close itself on Escape), and combo boxes of the class's own kind.
class CTemplateLoader : public QUiLoader {
public:
    // Loads a template: a new root for each.
    QWidget* Load(QIODevice& file, TVelmoraMakeWidget combo, TVelmoraMakeWidget datePicker)
    {
        root = nullptr;
        makeCombo = combo;
        makeDatePicker = datePicker;
        return load(&file);
    }

protected:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        QWidget* made = nullptr;
        if (parent == nullptr && root == nullptr) {
            made = root = new QWidget();
        } else if (className == QLatin1String("QComboBox")) {
            made = makeCombo(parent);
        } else if (className == QLatin1String("QDateEdit")) {
            made = makeDatePicker(parent);
        } else {
            return QUiLoader::createWidget(className, parent, name);
        }
        made->setObjectName(name);
        return made;
    }

private:
    QWidget* root = nullptr;
    TVelmoraMakeWidget makeCombo = nullptr;
    TVelmoraMakeWidget makeDatePicker = nullptr;
};

} // namespace

extern "C" __attribute__((visibility("default"))) QWidget* VelmoraLoadDialogTemplate(
    QIODevice* file, TVelmoraMakeWidget makeCombo, TVelmoraMakeWidget makeDatePicker)
{
    // One loader serves every template. A new loader loads every Designer
    // plugin it finds in Qt's plugin folders (Qt Quick's among them, with
    // Qt Quick, QML and Qt Network), which the templates never use and which
    // made a good part of the program's start-up: it is made while Qt's
    // plugin folders are hidden from it.
    static CTemplateLoader* loader = [] {
        const QStringList folders = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        auto* made = new CTemplateLoader();
        QCoreApplication::setLibraryPaths(folders);
        made->clearPluginPaths();
        return made;
    }();
    return loader->Load(*file, makeCombo, makeDatePicker);
}
