/*
 * Shows message boxes and questions for callers on any thread, and carries named data blocks to
 * and from the system clipboard. The box functions pass their work to RunOnGuiThread, which blocks
 * the caller until the user has answered. The clipboard functions derive a MIME type from the
 * format name on each call and keep no table. Text is converted on both ways: callers see
 * zero-terminated bytes, the clipboard holds plain text without the terminator.
 */
#include "Tessel/ui/shell/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QThread>

#include <algorithm>
#include <cctype>

namespace {
// Runs the function on the application's thread and waits for it.
template <class Function>
auto RunOnGuiThread(Function function) {
    using Result = decltype(function());
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking call queued to the caller's own thread would deadlock, so there the function runs
    // directly, as it does without an application object.
    if (!app || QThread::currentThread() == app->thread()) return function();
    // The result must be default-constructible and not void. Capturing by reference works because
    // the caller's frame waits until the function has run.
    Result result{};
    QMetaObject::invokeMethod(app, [&] { result = function(); }, Qt::BlockingQueuedConnection);
    return result;
}

QMessageBox::Icon IconOf(MessageBoxType type) {
    switch (type) {
    case MessageBoxType::Error: return QMessageBox::Critical;
    case MessageBoxType::Warning: return QMessageBox::Warning;
    case MessageBoxType::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

QString Title() { return QStringLiteral("Vandrel Tavisto"); }
}  // namespace

CMessageBoxSink::CMessageBoxSink(QObject* parent) : QObject(parent) {}

void CMessageBoxSink::ShowMessage(const std::string& text, MessageBoxType type) {
    RunOnGuiThread([&] {
        QMessageBox box(IconOf(type), Title(), QString::fromStdString(text), QMessageBox::Ok, m_parent);
        box.exec();
        // A dummy value, since RunOnGuiThread cannot store a void result.
        return 0;
    });
}

bool CMessageBoxSink::AskYesNo(const std::string& text, MessageBoxType type, bool defaultYes) {
    return RunOnGuiThread([&] {
        QMessageBox box(IconOf(type), Title(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                        m_parent);
        box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    });
}

std::string CQtClipboardTransport::MimeType(const std::string& name) {
    // Both text formats share one type, so either is reported available when the clipboard has
    // plain text.
    if (name == kClipboardFormatText || name == kClipboardFormatUnicodeText) return "text/plain";
    std::string type = "application/x-tavisto-";
    for (char c : name) {
        // isalnum and tolower are undefined for negative values, hence the unsigned byte. "My
        // Format" ends as "my-format"; names that differ just in case or punctuation share a type.
        auto byte = static_cast<unsigned char>(c);
        type += std::isalnum(byte) ? static_cast<char>(std::tolower(byte)) : '-';
    }
    return type;
}

// Nothing is recorded; the name is merely checked for being non-empty.
bool CQtClipboardTransport::RegisterFormat(const std::string& name, std::string& message) {
    if (name.empty()) {
        message = "A clipboard format needs a name.";
        return false;
    }
    return true;
}

bool CQtClipboardTransport::IsFormatAvailable(const std::string& name) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromStdString(MimeType(name)));
}

bool CQtClipboardTransport::GetData(const std::string& name, std::vector<std::uint8_t>& data) {
    // Cleared first, so a failed call leaves the caller an empty buffer.
    data.clear();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QString type = QString::fromStdString(MimeType(name));
    if (!mime || !mime->hasFormat(type)) return false;
    QByteArray bytes;
    if (name == kClipboardFormatUnicodeText) {
        QString text = mime->text();
        // UTF-16 in the machine's byte order, two bytes a unit, then a two-byte zero: "Hi" gives 6
        // bytes. The UTF-8 form below gives 3.
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        bytes.append(2, '\0');
    } else if (name == kClipboardFormatText) {
        bytes = mime->text().toUtf8();
        bytes.append('\0');
    } else {
        bytes = mime->data(type);
    }
    data.assign(bytes.begin(), bytes.end());
    return true;
}

// Replaces the whole clipboard; formats that belong together must go through one SetBlocks call.
bool CQtClipboardTransport::SetData(const std::string& name, std::vector<std::uint8_t> data) {
    std::vector<NamedClipboardBlock> blocks;
    blocks.push_back({name, std::move(data)});
    return SetBlocks(std::move(blocks));
}

bool CQtClipboardTransport::SetBlocks(std::vector<NamedClipboardBlock> blocks) {
    if (blocks.empty()) return false;
    auto* mime = new QMimeData;
    for (NamedClipboardBlock& block : blocks) {
        const char* bytes = reinterpret_cast<const char*>(block.data.data());
        auto size = static_cast<qsizetype>(block.data.size());
        if (block.name == kClipboardFormatUnicodeText) {
            // Whole units count: 7 bytes give 3 units and the odd byte is dropped. One terminator
            // at most is removed.
            qsizetype units = size / 2;
            QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes), units);
            if (text.endsWith(QChar(0))) text.chop(1);
            mime->setText(text);
        } else if (block.name == kClipboardFormatText) {
            QByteArray text(bytes, size);
            if (text.endsWith('\0')) text.chop(1);
            // Unicode text wins in either order: it overwrites text already set, while this branch
            // yields to it.
            if (!mime->hasText()) mime->setText(QString::fromUtf8(text));
        } else {
            mime->setData(QString::fromStdString(MimeType(block.name)), QByteArray(bytes, size));
        }
    }
    // The clipboard takes ownership of the object.
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}
