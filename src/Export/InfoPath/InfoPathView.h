#pragma once
// The view of the InfoPath template (view.xsl): an XSLT 1.0 stylesheet whose
// one template, matched on my:myFields, makes an HTML page with one table per
// form page, laid out by the page grid (HtmlTable.h). Each grid cell holds
// the HTML of the block that starts there: a text box bound to the field for
// entry, date and decimal fields, a check box for checkmarks, styled spans for
// static text, a coloured one-cell table for separators and an image for
// pictures, which are rendered into PNG files beside the view.
//
// Lengths are written in points at the first page's resolution; colours as
// printed in the page's colour mode, six hexadecimal digits, red first. Every
// computed text is escaped.
#include "Export/InfoPath/HtmlTable.h"

#include "kv/Array.h"
#include "kv/String.h"

class CXmlFileWriter;
class CTemplateFiles;
class ILayout;
class IBlock;

// Writes the grids and blocks of a view into an open writer.
class CInfoPathViewWriter {
public:
    // resolution: the first page's (below 1 counts as 1). Picture files are
    // made through files (null: a picture is an internal error) and their
    // names appended to pictureFiles.
    CInfoPathViewWriter(CXmlFileWriter& writer, int resolution, CTemplateFiles* files,
        KV::CArray<KV::CUnicodeString>& pictureFiles);

    // The table markup, border="1" or "0".
    void WriteGrid(const Velmora::CHtmlTable& table, bool border);
    // The block's HTML by kind; a table block is an internal error (its grid
    // is written by WriteGrid).
    void WriteBlock(IBlock* block);

    // v dots as points: v x 72 / resolution, the decimal text of a double.
    KV::CUnicodeString Points(int dots) const;

private:
    void writeTextRuns(ILayout* page, class CFormatedText* text);
    void writeTextBox(IBlock* block);
    void writeCheckBox(IBlock* block);
    void writeSeparator(IBlock* block);
    void writePicture(IBlock* block);
    KV::CUnicodeString sizeStyle(int width, int height) const;

    CXmlFileWriter& writer;
    int resolution;
    CTemplateFiles* files;
    KV::CArray<KV::CUnicodeString>& pictureFiles;
};

// Writes view.xsl (already opened in writer) for the pages with the template
// namespace, then leaves the writer open.
void WriteInfoPathView(CXmlFileWriter& writer, const KV::CArray<ILayout*>& pages,
    const KV::CUnicodeString& templateNamespace, CTemplateFiles* files, KV::CArray<KV::CUnicodeString>& pictureFiles);

// Six hexadecimal digits, red, green, blue, of a Windows colour value (red in
// the low byte).
KV::CUnicodeString HtmlColorDigits(unsigned long color);

// The PNG picture of a picture block at its size in dots: its background, and
// its image placed by its size mode and alignment. Written to path.
void RenderInfoPathPicture(IBlock* block, const KV::CUnicodeString& path);
