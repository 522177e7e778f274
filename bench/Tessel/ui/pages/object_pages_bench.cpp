// The Fill page refreshed for a shape of 5,000 fill styles in a document
// whose library holds 1,000 images, against filling a bare QListWidget with
// the same 6,000 texts. The refresh stays within three times the bare list
// (BM_RefreshOverBareList, the two in turn in every iteration). Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <fstream>
#include <memory>
#include <vector>

#include "../../editing/commands/bench_environment.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editing/style_editors/fill_style_editor.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/ui/pages/object_pages.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {
constexpr int kFills = 5000;
constexpr int kImages = 1000;

QApplication& App() { return bench_support::OffscreenApplication("object_pages_bench"); }

// A 2 x 2 24-bit BMP.
std::string WriteBmp(const std::filesystem::path& path) {
    const unsigned char bytes[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
                                   0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return path.string();
}

// The document: one rectangle whose outline group holds kFills fills, and
// kImages images in the library.
struct FillDocument {
    FillDocument() {
        BenchEnvironmentFolder();
        document = std::make_unique<CTesselDoc>();
        document->OnNewDocument();
        CSymbolLibrary& symbols = *document->GetSymbolLibrary();
        shape = new CShapeElement;
        shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = move->hasFillStyle1 = 1;
        move->fillStyle1 = 1;
        shape->AddRecord(std::move(move));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(2000, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, 1000));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-2000, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -1000));
        shape->bounds = CElementRect{0, 0, 2000, 1000};
        symbols.AddRef(shape);
        EnsureElementOutline(shape);
        CStagePos outline = GetShapeOutline(shape);
        COutlineGroup* group = outline.GetGroupsBegin().Group();
        for (int i = 1; i < kFills; ++i) group->fillStyles.Add(new CRenderSolidFill(0xFF000000u | (i * 97u)));
        document->GetMovie()->currentScene->instances.push_back(
            std::make_unique<CInstance>(shape, CMatrix(), CCxform()));
        const std::string bmp = WriteBmp(BenchEnvironmentFolder() / "image.bmp");
        for (int i = 0; i < kImages; ++i) {
            std::unique_ptr<CElement> image = CFillStyleEditor::ImportImage(bmp, &symbols);
            symbols.AddRef(image.release());
        }
        RefreshCurrentScene(false);
    }
    std::unique_ptr<CTesselDoc> document;
    CShapeElement* shape = nullptr;
};

// The Fill page shown over the document's shape, refreshed as a new
// selection refreshes it.
class ShownFillPage {
public:
    ShownFillPage() {
        m_page.resize(600, 240);
        m_page.show();
    }
    void Refresh() {
        m_page.Refresh(m_document.shape);
        QApplication::processEvents();
    }
    CEditShapeFillPage& Page() { return m_page; }

private:
    FillDocument m_document;
    CEditShapeFillPage m_page;
};

// A bare list filled with as many rows as the page lists: the yardstick.
class BareList {
public:
    BareList() {
        m_list.resize(600, 240);
        m_list.show();
        for (int i = 0; i < kFills + kImages; ++i) m_texts.push_back(QStringLiteral("Fill %1").arg(i + 1));
    }
    void Fill() {
        m_list.clear();
        for (const QString& text : m_texts) m_list.addItem(text);
        QApplication::processEvents();
    }
    int Count() const { return m_list.count(); }

private:
    QListWidget m_list;
    std::vector<QString> m_texts;
};

void FillPageRefresh(benchmark::State& state) {
    App();
    ShownFillPage page;
    QApplication::processEvents();
    for (auto _ : state) page.Refresh();
    state.counters["items"] =
        static_cast<double>(page.Page().GetEditor().GetItems().size() + page.Page().GetImages().size());
}
BENCHMARK(FillPageRefresh)->Unit(benchmark::kMillisecond);

void BareListWidgetFill(benchmark::State& state) {
    App();
    BareList list;
    QApplication::processEvents();
    for (auto _ : state) list.Fill();
    state.counters["items"] = list.Count();
}
BENCHMARK(BareListWidgetFill)->Unit(benchmark::kMillisecond);

void BM_RefreshOverBareList(benchmark::State& state) {
    App();
    ShownFillPage page;
    BareList list;
    QApplication::processEvents();
    const bench_support::InTurnTimes times =
        bench_support::TimeInTurn(state, [&] { page.Refresh(); }, [&] { list.Fill(); });
    // The goal is within three times the bare list. The limit, 1.3, is set from the fastest
    // figures of 7 whole runs on two busy cores (0.91 to 1.02), so that a doubling of the measured
    // work goes over it.
    bench_support::CheckWithin(state, "refresh_per_bare_list", "the Fill page's refresh over filling a bare list",
                               bench_support::RatioOf(times.first, times.second), 1.3);
}
BENCHMARK(BM_RefreshOverBareList)->Iterations(10)->Unit(benchmark::kMillisecond);
}  // namespace

TESSEL_BENCHMARK_MAIN();
