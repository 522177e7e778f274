#pragma once
// What the movie, album and scene pages share: the document's movie, running
// a page's command, and making their controls.
#include <QString>

#include <memory>

class CCommand;
class CMovie;
class CTransparentBtn;
class QLabel;
class QWidget;

namespace movie_page {

// The current document's movie; null without a document.
CMovie* CurrentMovie();

// Through the command manager when the stage editor has a document, else
// executed on its own.
bool RunCommand(std::unique_ptr<CCommand> command);

// The control with its dialog id as object name.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// A label for `buddy`, which takes the caption (without "&" and ":") as its
// accessible name.
QLabel* Caption(QWidget* parent, const QString& text, QWidget* buddy);

// A picture button that takes no focus, named by its caption.
CTransparentBtn* BitmapButton(QWidget* parent, int id, int bitmap, const QString& caption);

}  // namespace movie_page
