// The dialog templates' module (DialogTemplateModule.h): Qt's template loader,
// with the program's own combo boxes and date pickers.
#include "DialogTemplateModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QUiLoader>
#include <QWidget>

#include <algorithm>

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
    //
    // Qt has no call that returns its plugin folders to "not set by hand", so
    // they are hidden only when a Designer plugin is there to hide; then the
    // list put back is Qt's own, with the folders of QT_PLUGIN_PATH and the
    // application's folder that Qt read once at start, so every plugin
    // folder keeps serving.
    static CTemplateLoader* loader = [] {
        const QStringList folders = QCoreApplication::libraryPaths();
        const bool designerPlugins = std::any_of(folders.begin(), folders.end(), [](const QString& folder) {
            return !QDir(folder + QStringLiteral("/designer")).entryList(QDir::Files).isEmpty();
        });
        if (!designerPlugins) {
            auto* made = new CTemplateLoader();
            made->clearPluginPaths();
            return made;
        }
        QCoreApplication::setLibraryPaths({});
        auto* made = new CTemplateLoader();
        QCoreApplication::setLibraryPaths(folders);
        made->clearPluginPaths();
        return made;
    }();
    return loader->Load(*file, makeCombo, makeDatePicker);
}
