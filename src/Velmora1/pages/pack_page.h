#pragma once
// The pack's settings pages with windows: one page class built from the
// field table, one class factory per page of the table.

#include <QImage>
#include <QPointer>

#include <vector>

#include "QuorvelPages/tsl_property_page.h"
#include "Velmora1/pages.h"
#include "Velmora1/pages/page_classes.h"
#include "QuorvelPages/page_controls.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSlider;

class CPackPage : public CTSL_PropertyPage {
public:
    CPackPage(ModuleCount* module, const PageInfo& info);

    // Writes every field under its key as VT_I4; false without a parameter
    // set.
    bool OnPageApply() override;
    // Checks the number fields in the page's order; the first wrong one
    // keeps the user on the page.
    bool OnPageDeactivate() override;
    void GetPageClsid(CLSID& clsid) const override { clsid = m_info.clsid; }

    const PageInfo& Info() const { return m_info; }
    // The value each field last read or wrote.
    const std::vector<int>& Values() const { return m_values; }

protected:
    // Builds the controls and reads the parameters into them once.
    bool OnInitDialog() override;

private:
    struct Controls {
        QPointer<QSlider> slider;
        QPointer<QComboBox> list;
        QPointer<pagectl::CNumberEdit> edit;
        QPointer<QCheckBox> check;
        QPointer<QRadioButton> first;
        QPointer<QRadioButton> second;
    };
    void Build();
    void Fill(std::size_t field, int value);
    int Read(std::size_t field) const;

    const PageInfo& m_info;
    std::vector<int> m_values;
    std::vector<Controls> m_controls;
};

// The pack's page classes, one per row of the page table and in its order:
// each is the table-driven page over its own row.
template <std::size_t Row>
class CPackPageOf : public CPackPage {
public:
    explicit CPackPageOf(ModuleCount* module) : CPackPage(module, GetPageTable()[Row]) {}
};
using CPageBasicCommon = CPackPageOf<0>;
using CPageBasicHeight = CPackPageOf<1>;
using CPageBreath = CPackPageOf<2>;
using CPageBubbleUp = CPackPageOf<3>;
using CPageClock = CPackPageOf<4>;
using CPageCommonMoveSpeed = CPackPageOf<5>;
using CPageCyprinoid = CPackPageOf<6>;
using CPageElongate = CPackPageOf<7>;
using CPageFixed = CPackPageOf<8>;
using CPageGentlemanQueue = CPackPageOf<9>;
using CPageHoneyBee = CPackPageOf<10>;
using CPageMixRound = CPackPageOf<11>;
using CPagePyramidCaption = CPackPageOf<12>;
using CPageRabbit = CPackPageOf<13>;
using CPageRefraction = CPackPageOf<14>;
using CPageSeaMew = CPackPageOf<15>;
using CPageSimpleMatrix = CPackPageOf<16>;
using CPageSlideFastener = CPackPageOf<17>;
using CPageSolidRotation = CPackPageOf<18>;
using CPageSpaceContort = CPackPageOf<19>;
using CPageTensility = CPackPageOf<20>;
using CPageWind = CPackPageOf<21>;

// Bitmap 4389, the degree sign beside an angle field: a small ring, magenta
// around it.
QImage DegreeBitmap();

