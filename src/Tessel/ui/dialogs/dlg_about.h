#pragma once
// The two information boxes of the Help menu: the program's About box and
// the box about the MP3 encoder the program uses, with the encoder's
// licence read from the file installed beside the program.
#include <QDialog>

#include <string>

class CLinkLabel;
class CTextLabel;
class QPlainTextEdit;

class CDlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit CDlgAbout(QWidget* parent = nullptr);

private:
    CTextLabel* m_title = nullptr;
    CLinkLabel* m_webSite = nullptr;
    CLinkLabel* m_support = nullptr;
};

// The licence text: the whole file, or message 338 with the system's reason
// when it cannot be read.
std::string ReadLicenseText(const std::string& path);
// "LGPL.txt" beside the program, or in the installed program's data folder.
std::string GetLicensePath();

class CDlgAboutLame : public QDialog {
    Q_OBJECT
public:
    // path: the licence file; empty for the program's own.
    explicit CDlgAboutLame(QWidget* parent = nullptr, const std::string& path = {});
    QPlainTextEdit* GetLicenseEdit() const { return m_license; }

private:
    CLinkLabel* m_link = nullptr;
    QPlainTextEdit* m_license = nullptr;
};
