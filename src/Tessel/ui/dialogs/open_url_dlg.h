#pragma once
// Open URL: asks for a URL (with the history of URLs entered before, 16 under "getURL") and a
// target window, for a getURL line in a script. OK adds the URL to the
// history and saves it; Cancel leaves the history alone.
#include <QDialog>

#include <string>

#include "QuorvelPages/history_combo.h"
#include "Tessel/ui/core/open_url.h"

class QComboBox;

class COpenUrlDlg : public QDialog {
    Q_OBJECT
public:
    explicit COpenUrlDlg(QWidget* parent = nullptr);
    // The texts after OK (the URL trimmed, the target as typed).
    const std::string& GetUrl() const { return m_url; }
    const std::string& GetTarget() const { return m_target; }
    // The line to insert: _root.getURL("<url>", "<target>"); escaped.
    std::string GetGetUrlLine() const { return MakeGetUrlLine(m_url, m_target); }
    CHistoryComboBox* GetUrlCombo() const { return m_urlCombo; }
    QComboBox* GetTargetCombo() const { return m_targetCombo; }
    void accept() override;

private:
    CHistoryComboBox* m_urlCombo;
    QComboBox* m_targetCombo;
    std::string m_url;
    std::string m_target;
};
