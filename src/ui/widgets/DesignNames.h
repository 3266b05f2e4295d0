#pragma once

#include <QVariant>
#include <QObject>
#include <QString>

namespace korvix {

// The Windows design's component names ("Button15", "PopupMenu2", "servergrid") are how the language
// files, the layout files and the user's stored files know the controls; the code knows them by
// descriptive object names. Each control carries its design name in the `designName` property, and
// the language and layout code find controls through these helpers only.

inline constexpr char kDesignNameProperty[] = "designName";

// The object's design name; its object name when it has none of its own (a control that no stored
// file or language file names needs none).
inline QString designName(const QObject* object)
{
    const QVariant name = object->property(kDesignNameProperty);
    return name.isValid() ? name.toString() : object->objectName();
}

inline void setDesignName(QObject* object, const QString& name)
{
    object->setProperty(kDesignNameProperty, name);
}

// A control built in code: its descriptive object name and the design's name.
inline void nameControl(QObject* object, const QString& objectName, const QString& design)
{
    object->setObjectName(objectName);
    setDesignName(object, design);
}

// The object below `root` of type T with that design name, searched as QObject::findChild searches
// object names: the direct children first, then each child's subtree in turn; null when there is none.
template <typename T>
T* findDesigned(const QObject& root, const QString& name)
{
    const QObjectList& children = root.children();
    for (QObject* child : children) {
        if (auto* match = qobject_cast<T*>(child); match && designName(child) == name)
            return match;
    }
    for (QObject* child : children) {
        if (T* match = findDesigned<T>(*child, name))
            return match;
    }
    return nullptr;
}

} // namespace korvix
