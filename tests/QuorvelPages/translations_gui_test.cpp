// The translation catalogues of the program and its three plug-ins: every
// text the code marks for translation (lupdate reads the sources afresh) is
// English and has a finished Chinese translation in the catalogue beside
// it, with the same placeholders; no Chinese is left in the code's texts;
// and the built catalogues are taken for a Chinese locale only.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuorvelPages/translations.h"
#include "support/external_tools.h"
#include "support/temp_folder.h"

namespace {

// Each row of kLibraries is checked from three sides. The first test extracts the marked texts
// into a temporary file, reads it and the shipped catalogue into maps with the same kind of key,
// and compares them in both directions. The second scans the source files line by line, and the
// third loads the built catalogue while it switches Qt's default locale. EnsureApp makes the one
// application object the process shares, and the tests that load catalogues call it first.
void EnsureApp() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps a reference to argc and the argv pointer, so these must outlive this
    // call; as plain locals they would dangle once it returns.
    static int argc = 1;
    static char name[] = "translations";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

struct Message {
    QString translation;
    bool finished = false;
};

// context + "\n" + source -> the message.
using Catalogue = std::map<QString, Message>;

// A file that cannot be opened gives an empty map and no failure here; the comparison in the
// calling test fails instead. Malformed XML is reported, and what was read before the error is
// still returned. Two messages with the same context and source share one entry, and the later one
// wins.
Catalogue ReadCatalogue(const QString& path) {
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return catalogue;
    QXmlStreamReader xml(&file);
    QString context, source;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QStringLiteral("name")) {
            // A context's name stands before its messages, so it holds for each message until the
            // next name is read.
            context = xml.readElementText();
        } else if (xml.name() == QStringLiteral("message")) {
            source.clear();
            message = {};
        } else if (xml.name() == QStringLiteral("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QStringLiteral("translation")) {
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            // Qt Linguist writes a type such as "unfinished" or "vanished" only on entries that
            // are not in finished use; no type means finished. The attribute must be read before
            // readElementText, which moves the reader past the start tag.
            message.finished = type.isEmpty();
            message.translation = xml.readElementText();
            catalogue[context + QLatin1Char('\n') + source] = message;
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return catalogue;
}

bool HasChinese(const QString& text) {
    // The last range is the full-width forms, so a full-width "！" counts as Chinese as well as an
    // ideograph does.
    static const QRegularExpression kHan(QStringLiteral("[\\x{3400}-\\x{9fff}\\x{f900}-\\x{faff}\\x{ff01}-\\x{ff5e}]"));
    return text.contains(kHan);
}

// The printf conversions and Qt's numbered arguments of a text, sorted.
std::multiset<QString> Placeholders(const QString& text) {
    // The digits are taken greedily, so "%12" is one placeholder. The multiset ignores order but
    // keeps repeats: "%1 of %2" matches "%2 %1", while "%1 %1" does not match a single "%1".
    static const QRegularExpression kPlaceholder(QStringLiteral("%(?:\\d+|[sdfg])"));
    std::multiset<QString> found;
    for (auto it = kPlaceholder.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
    return found;
}

struct Library {
    // Has three uses: the suffix of the test's name, so letters, digits and underscores only; in
    // lower case, the name given to LoadTranslation; and the sample's context when the context
    // field is empty.
    const char* name;
    const char* sources;    // under src/
    const char* catalogue;  // the Chinese catalogue, under src/
    const char* built;      // the built catalogue, under the build tree's src/
    const char* context;    // the context checked; empty: all of them
    const char* sample;     // a text and its translation
    const char* sampleChinese;
};

const Library kLibraries[] = {
    {"Velmora1", "Velmora1", "Velmora1/translations/velmora1_zh.ts", "Velmora1/translations/velmora1_zh.qm", "",
     "Compress", "压缩"},
    {"Trevant", "Trevant", "Trevant/translations/trevant_zh.ts", "Trevant/translations/trevant_zh.qm", "", "Oval",
     "椭圆"},
    {"Drummel", "Drummel", "Drummel/translations/drummel_zh.ts", "Drummel/translations/drummel_zh.qm", "",
     "Navigation Wizard", "导航向导"},
    // The program translates the shared page controls' messages alone; its
    // other texts stay English in every locale.
    {"tavisto", "QuorvelPages", "Tessel/app/translations/tavisto_zh.ts", "Tessel/app/translations/tavisto_zh.qm",
     "pagectl", "'%1' is not a valid number.", "'%1' 不是有效的数字。"},
};

class Catalogues : public testing::TestWithParam<Library> {};

TEST_P(Catalogues, EveryMarkedTextIsEnglishWithItsChineseTranslation) {
    const Library& library = GetParam();
    const std::string lupdate = TESSEL_LUPDATE;
    if (lupdate.empty() || !std::filesystem::exists(lupdate)) TESSEL_MISSING_TOOL("lupdate (qt6-l10n-tools)");
    test_support::TempFolder temp("translations");
    const std::filesystem::path extracted = temp / "extracted.ts";
    const std::filesystem::path sources = std::filesystem::path(TESSEL_SOURCE_DIR) / "src" / library.sources;
    // The alias makes lupdate read TRANSLATABLE as it reads QT_TRANSLATE_NOOP. Without it, texts
    // marked that way would be missing from the extract and their shipped translations reported as
    // no longer in the code.
    const auto run = test_support::RunCommand(
        test_support::ShellQuote(lupdate) + " -silent -tr-function-alias QT_TRANSLATE_NOOP+=TRANSLATABLE " +
        test_support::ShellQuote(sources) + " -ts " + test_support::ShellQuote(extracted) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;

    const Catalogue inCode = ReadCatalogue(QString::fromStdString(extracted.string()));
    const Catalogue shipped = ReadCatalogue(
        QString::fromStdString((std::filesystem::path(TESSEL_SOURCE_DIR) / "src" / library.catalogue).string()));
    const QString context = QString::fromUtf8(library.context);
    std::size_t checked = 0;
    for (const auto& [key, unused] : inCode) {
        // The line break is part of the prefix, so "pagectl" does not also match a longer context
        // name that begins with it.
        if (!context.isEmpty() && !key.startsWith(context + QLatin1Char('\n'))) continue;
        ++checked;
        // Takes everything after the first line break, so a source of several lines stays whole:
        // "ctx\na\nb" gives "a\nb".
        const QString source = key.section(QLatin1Char('\n'), 1);
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(HasChinese(source)) << "the code's text is not English";
        const auto found = shipped.find(key);
        if (found == shipped.end()) {
            ADD_FAILURE() << "the catalogue has no translation of it";
            continue;
        }
        EXPECT_TRUE(found->second.finished) << "its translation is unfinished";
        EXPECT_TRUE(HasChinese(found->second.translation)) << found->second.translation.toStdString();
        EXPECT_EQ(Placeholders(source), Placeholders(found->second.translation))
            << found->second.translation.toStdString();
    }
    // Without this, an empty extract or a context that matches nothing would pass the loop
    // unchecked.
    EXPECT_GT(checked, 0u);
    // Nothing in the catalogue that the code no longer says.
    for (const auto& [key, unused] : shipped)
        EXPECT_TRUE(inCode.count(key)) << "the catalogue translates a text the code lacks: " << key.toStdString();
}

// No Chinese stands in the code, in a text or a comment: it lives in the
// catalogue.
TEST_P(Catalogues, NoChineseTextIsLeftInTheCode) {
    const Library& library = GetParam();
    const QString root =
        QString::fromStdString((std::filesystem::path(TESSEL_SOURCE_DIR) / "src" / library.sources).string());
    std::size_t files = 0;
    // The name filters also keep out the .ts catalogues, which for the plug-ins lie below this
    // same root and are full of Chinese.
    for (QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        ++files;
        int number = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            ++number;
            if (HasChinese(line))
                ADD_FAILURE() << file.fileName().toStdString() << ":" << number << ": " << line.toStdString();
        }
    }
    EXPECT_GT(files, 0u);
}

TEST_P(Catalogues, TheBuiltCatalogueIsTakenForAChineseLocaleOnly) {
    EnsureApp();
    const Library& library = GetParam();
    const std::filesystem::path built = std::filesystem::path(TESSEL_BINARY_DIR) / "src" / library.built;
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    const QString folder = QString::fromStdString(built.parent_path().string());
    const QString name = QString::fromUtf8(library.name).toLower();
    // A default-constructed QLocale copies the current default, which is put back below. The
    // checks in between are EXPECTs because a failing ASSERT would return early and leave the
    // changed locale to later tests.
    const QLocale before;

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(pagectl::LoadTranslation(name, folder));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_TRUE(pagectl::LoadTranslation(name, folder));
    QLocale::setDefault(before);

    // Tests the first character: "Trevant" has an empty context and uses its own name, while
    // "tavisto" uses "pagectl".
    const char* context = *library.context ? library.context : library.name;
    // The default locale is already restored here, so the loaded catalogue must go on serving its
    // texts. Without a translation, translate returns the English sample and the check fails.
    EXPECT_EQ(QCoreApplication::translate(context, library.sample), QString::fromUtf8(library.sampleChinese));
}

// The generator ends each test's name with its library, as in
// Libraries/Catalogues.NoChineseTextIsLeftInTheCode/Trevant; names must be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Libraries, Catalogues, testing::ValuesIn(kLibraries),
                         [](const testing::TestParamInfo<Library>& info) { return std::string(info.param.name); });

TEST(Translations, FolderBesideTheModule) {
    EnsureApp();
    // The test program itself holds the address.
    const QString folder = pagectl::TranslationFolderOf(reinterpret_cast<const void*>(&EnsureApp));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/translations"))) << folder.toStdString();
    EXPECT_FALSE(pagectl::LoadTranslation(QStringLiteral("velmora1"), folder));
}

}  // namespace
