#pragma once
// The page-flip album export: a document made from the album template is
// written as a book whose pages turn. The first scene is the front cover,
// the last the back cover, every scene between a content page; an index
// with thumbnails, page numbers, blank pages that keep the count even,
// navigation buttons, a preloader and background music are added. The
// page-turning script and the book's graphics come from the template
// folder (album_template.h).

#include <cstdint>

struct CExportThreadParams;
class CMovie;

// The numbers of the book (pixels and page numbers, from 1).
struct AlbumLayout {
    int pageWidth = 0;
    int pageHeight = 0;
    int stageWidth = 0;
    int stageHeight = 0;
    // Content pages: the scenes between the covers.
    int contentCount = 0;
    // Content page slots: always odd (a blank page completes them).
    int contentSlots = 0;
    // Index entries per index page.
    int rows = 0;
    int indexPages = 0;
    // Index page slots: always odd (a blank page completes them); 1
    // without an index.
    int indexSlots = 0;

    int PageCount() const { return indexSlots + contentSlots + 2; }
    int ContentPage(int k) const { return indexSlots + 2 + k; }
    int BackCover() const { return indexSlots + contentSlots + 2; }
    // Sheets: the "[count]" of the book script.
    int SheetCount() const { return (indexSlots + contentSlots + 3) / 2; }
};

// The layout of a movie of the page size with the scene count, for an
// album descriptor of the size; createIndex is the profile's
// "CreateIndex". False for fewer than 2 scenes or pages under 80 pixels
// high (no index row fits).
bool ComputeAlbumLayout(int pageWidth, int pageHeight, int albumWidth, int albumHeight, int sceneCount,
                        int createIndex, AlbumLayout& layout);

// The worker thread of album documents; ends the dialog with 1 or 2.
int AlbumExportThreadProc(CExportThreadParams* params);

// Makes the export entry send album documents to AlbumExportThreadProc.
// Process-wide: fills the export entry's album hooks (see
// SetAlbumExportHooks); called once at start-up.
void InstallAlbumExport();
