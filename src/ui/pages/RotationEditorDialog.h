#pragma once

#include "core/MapRotation.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace korvix {

class ServerPageActions;

namespace Ui {
class RotationEditorDialog;
}

// "Maprotation-Editor": the selected server's sv_mapRotation as a list of steps beside the maps the
// server has, edited there and sent back as one queued "set" line. Created once at start-up: the
// chosen gametype stays from one opening to the next, the lists are rebuilt at each.
class RotationEditorDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f11.Button1".
    static constexpr int kLanguageNumber = 11;

    // The rotation is read through the main window's runner, with its input blocking, while the main
    // window is still the active one.
    explicit RotationEditorDialog(ServerPageActions& actions, QWidget* parent = nullptr);
    ~RotationEditorDialog() override;

    // Reads the selected server's rotation without the busy indicator and fills both lists; "Übernehmen"
    // goes to that server. False when that failed (traced); the dialog is then not to be shown. A
    // server without rcon password gives an empty rotation.
    bool load();
    const std::vector<RotationEntry>& rotation() const { return m_rotation; }

    // "-->": the map selected on the left becomes the last step, with the chosen gametype.
    void addSelectedMap();
    // "Sel. Map löschen".
    void removeSelectedEntry();
    // "Nach oben versch." / "Nach unten Versch.": the moved step stays selected, so that it can be
    // moved on without picking it again.
    void moveSelectedEntryUp();
    void moveSelectedEntryDown();
    // "Übernehmen": queues the rotation line for the server and closes.
    void applyRotation();

private:
    int selectedEntry() const;
    void moveSelectedEntry(int by);
    // Fills the right list from the steps, with `selectedRow` selected (none for -1).
    void showRotation(int selectedRow = -1);

    std::unique_ptr<Ui::RotationEditorDialog> ui;
    ServerPageActions& m_actions;
    std::vector<RotationEntry> m_rotation;
    int m_serverIndex = -1;
};

} // namespace korvix
