#pragma once
// CIconListBox: a list whose entries carry a small image of a magenta-keyed
// strip, their own text colour, a bold flag and a pointer for the owner.
// CElementTemplateListBox lists the saved element effect settings of the
// per-user "Templates/Element" folder and deletes and renames them.
#include <QListWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Tessel/ui/prompts/input_box.h"

class CIconListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CIconListBox(QWidget* parent = nullptr);
    ~CIconListBox() override;

    // Images imageWidth wide from the strip, the mask colour (0xRRGGBB) left out.
    bool LoadImageStrip(const QImage& strip, int imageWidth, std::uint32_t mask);
    // The program's picture of the id as such a strip of cx x cy images.
    bool CreateImages(int bitmapId, int cx, int cy, std::uint32_t mask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }

    // Adds an entry with no image, the window-text colour, not bold, no
    // user data; its index.
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    void SetItemImage(int index, int image);
    int GetItemImage(int index) const;
    void SetItemBold(int index, bool bold);
    bool GetItemBold(int index) const;
    // 0xRRGGBB, or a palette role when system is true.
    void SetItemColor(int index, std::uint32_t color, bool system);
    // The previous pointer.
    void* SetItemUserData(int index, void* data);
    void* GetItemUserData(int index) const;
    // The entry height: the text "X" in the parent's font + 2.
    int ItemHeight() const;
    // The colour an entry's text is drawn in when not selected.
    QColor ItemTextColor(int index) const;
    const QImage& GetImage(int index) const;

private:
    std::vector<QImage> m_images;
};

class CElementTemplateListBox : public CIconListBox {
    Q_OBJECT
public:
    // (current name, validator, answer) -> OK.
    using InputAsker = std::function<bool(const std::string& current, InputBoxValidator validator, std::string& answer)>;

    explicit CElementTemplateListBox(QWidget* parent = nullptr);
    ~CElementTemplateListBox() override;

    // "Templates/Element" in the per-user data folder.
    static std::filesystem::path GetTemplateFolder();
    // The images; unless imagesOnly, every regular file of the folder (not
    // links, not folders), listed by its name without extension.
    void Fill(bool imagesOnly);
    void Fill(bool imagesOnly, const std::filesystem::path& folder);
    // The files listed, in order.
    std::string GetItemPath(int index) const;
    // Empty when nothing is selected.
    std::string GetSelectedPath() const;
    // Selects the entry (-1 or past the end: none) and tells the owner.
    void SelectAndNotify(int index);
    void DeleteSelected();
    void RenameSelected();
    // Trimmed; refuses an empty name (message 466) and one that is not a
    // file name (message 8050).
    static int ValidateSettingsName(int userValue, const char* text);
    // Tests answer the rename prompt themselves.
    void SetInputAsker(InputAsker asker) { m_ask = std::move(asker); }

Q_SIGNALS:
    // The selection changed through SelectAndNotify (LBN_SELCHANGE).
    void selChange();

private:
    int AddFile(const std::filesystem::path& path);
    InputAsker m_ask;
};
