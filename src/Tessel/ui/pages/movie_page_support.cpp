/*
 * Links page controls to the document's model: the movie is looked up afresh on each call, and a
 * command takes one of two routes depending on whether the stage editor has state.
 */
#include "Tessel/ui/pages/movie_page_support.h"

#include <QLabel>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/document.h"
#include "Tessel/ui/controls/transparent_button.h"

namespace movie_page {

CMovie* CurrentMovie() {
    CTesselDoc* doc = GetDocument();
    return doc ? doc->GetMovie() : nullptr;
}

bool RunCommand(std::unique_ptr<CCommand> command) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return command->Execute();
    return editor.GetCommandManager().Execute(std::move(command));
}

QLabel* Caption(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    // The mnemonic mark and the colon are stripped, so "Frame &rate:" gives the accessible name
    // "Frame rate"; a null buddy just leaves a plain label.
    if (buddy) buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    return label;
}

CTransparentBtn* BitmapButton(QWidget* parent, int id, int bitmap, const QString& caption) {
    auto* button = Named(new CTransparentBtn(parent), id);
    button->LoadBitmap(bitmap);
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace movie_page
