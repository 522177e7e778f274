#pragma once
// The names that assistive tools read for the fields of every page, sheet
// and dialog, in the program and in the plug-ins: a field is named by its
// label, never by the value it holds.
//
// A field (an edit, spin box, combo box, text editor, or a check box or
// radio button without a caption of its own) that has no name yet takes
// the caption in front of it: the text label made just before it among its
// parent's children (the order in which a page lays out a caption and its
// field), or the text label beside it in a form or grid row (or in front of
// the row of fields it leads). The label becomes the field's buddy, so its
// mnemonic moves the focus there too. A check box in front of a field (the
// one that switches it on) names it by its text. A field with no caption
// in front of it (a field after a picture, a unit or another field) is
// named by its tool tip, which says what it holds.

#include <QObject>
#include <QString>

class QWidget;

namespace pagectl {

// True for the controls whose value the user edits, which must carry a
// name: line edits (but those inside a spin box or combo box), spin boxes,
// combo boxes, text editors, and check boxes and radio buttons.
bool IsNamedField(const QWidget* widget);

// The name that assistive tools read for the widget (its label's text
// through the buddy, or the name set on it); empty when it has none.
QString FieldName(QWidget* widget);

// Gives the field a name when it has none, as the header describes; false
// when it already had one or nothing could name it.
bool NameField(QWidget* field);

// Made once by the program on its application: names each field as it is
// first shown (polished), whichever page, sheet or dialog holds it, and
// makes a combo box answer assistive tools with its label for a name and
// its current item for a value (Qt's own combo box reports its current item
// as its name on Linux). Only one at a time.
// It watches the whole application, and its combo boxes' interface is a
// factory that Qt's accessibility asks for every widget, because the pages
// it names are built in many places, the plug-ins' among them, which cannot
// be handed anything: each field is named as Qt shows it.
class CFieldNamer : public QObject {
public:
    explicit CFieldNamer(QObject* application);
    ~CFieldNamer() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace pagectl
