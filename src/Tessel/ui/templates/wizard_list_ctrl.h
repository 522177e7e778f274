#pragma once
// CWizardListCtrl: the grid of template choices of the New From Template
// dialog. Each item shows its entry's picture in a 102-pixel square with the
// name under it; the tip gives the name and the description. The list owns
// the entries it is given and frees them with their items.
#include <QImage>
#include <QString>

#include <cstdint>

#include "QuorvelPages/flex_list.h"
#include "platform/com/guid.h"

// One choice of the New From Template dialog: a built-in one or an
// installed template wizard.
struct CTemplateWizardEntry {
    QString name;
    QString description;
    // Null when the entry has no picture.
    QImage picture;
    CLSID clsid{};
    // -1 when the registration gives none.
    std::int32_t priority = -1;
    bool selected = false;
};

// The place of a picture of the given size in the picture area of an item
// whose cell starts at (left, top) and is right - left wide: centred, never
// scaled (a larger picture overlaps the frame).
QPoint WizardPicturePosition(int left, int right, int top, int width, int height);
// "%s\r\n%s" with the name and the description.
QString WizardItemTip(const CTemplateWizardEntry& entry);

class CWizardListCtrl : public CFlexListCtrl {
    Q_OBJECT
public:
    explicit CWizardListCtrl(QWidget* parent = nullptr, int id = 0);
    ~CWizardListCtrl() override;

    // Appends an item for the entry and takes it over; its index.
    int AddWizard(CTemplateWizardEntry* entry);
    // The CLSID of the item's entry (the null CLSID for a bad index).
    CLSID GetClsid(int index) const;
    const CTemplateWizardEntry* GetEntry(int index) const;
    // Item width 102, height the font's height + 114.
    void UpdateItemSize();
    // The entry's name and description.
    QString GetItemName(int index) override;
    QString GetItemDescription(int index) override;

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override;
    void OnDeleteItem(int index) override;
    bool GetItemTip(int index, QString& text) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
};
