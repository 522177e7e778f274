#pragma once
// CColorComboBox: a drop-down list of named colours, each drawn with a
// swatch; the closed box shows the chosen colour as a solid bar. Its last
// item is the custom colour: choosing it opens the program's colour popup
// below the box (above it near the bottom of the screen), and the colour
// picked there becomes that item's colour. Every choice emits
// valueChanged (the change message 0x47B).
#include <QComboBox>

#include <cstdint>
#include <string>

class CColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CColorComboBox(QWidget* parent = nullptr);
    // Appends a named colour (0x00BBGGRR); the last one added is the custom
    // colour.
    void AddColor(const std::string& name, std::uint32_t colorRef);
    std::uint32_t GetItemColor(int index) const;
    void SetItemColor(int index, std::uint32_t colorRef);
    // The selected item's colour (0 without a selection).
    std::uint32_t GetSelectedColor() const { return GetItemColor(currentIndex()); }
    // The choice of an item, as the user makes it: the custom item first
    // asks the colour popup.
    void OnSelChange(int index);

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PickCustomColor(int index);
};
