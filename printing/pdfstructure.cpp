// SPDX-License-Identifier: MIT
// The structure tree of a tagged document (PDF/UA-1): the report as one Table (a header row of
// TH, scope column, from the heading page; a TBody per page, a TR per line, a TD per column in
// column order, a totals line headed by a TH of scope row), texts of their own as P, pictures
// with alternative text as Figure, all under one Document element. Each page's elements are
// written with the page; the end writes the table, the document element, the root and the
// parent tree, which hold one object number per page.
#include "printing/pdfsyntax.h"
#include "printing/pdfwriter.h"

#include <algorithm>
#include <vector>

namespace colvane {

namespace {

using Kind = PdfPage::MarkKind;

bool inTable(Kind kind)
{
    return kind == Kind::Heading || kind == Kind::Cell || kind == Kind::RowHeading;
}

// The element's entries that every element has: its type and its parent. A page's elements
// are small and many: they go into object streams (ended with endPacked()); the elements
// that hold every page (ended with endObject()) are written in pieces as plain objects.
pdf::Syntax& element(pdf::File& file, int object, const char* type, int parent, bool packed = true)
{
    pdf::Syntax& o = packed ? file.beginPacked(object) : file.beginObject(object);
    return o.beginDict().key("S").name(type).key("P").ref(parent);
}

} // namespace

void PdfDocumentWriter::writePageStructure(const PdfPage& page, int pageObject, int parentTreeEntry)
{
    pdf::File& f = *m_file;
    const QList<PdfPage::Mark>& marks = page.marks;
    std::vector<int> elementOf(size_t(marks.size()), 0); // by MCID
    const auto table = [&] {
        if (!m_tableElement) {
            m_tableElement = f.reserve();
            m_documentKids.append(m_tableElement);
        }
        return m_tableElement;
    };
    // A cell, its row and the page's body are many on every page: their bytes are written
    // whole ("<</S/TD/P 12 0 R/Pg 9 0 R/K 3>>", as the typed methods write them).
    const auto cell = [&](int object, const char* type, int row, qsizetype mcid) {
        pdf::Buffer& b = f.beginPacked(object).buffer();
        b.raw("<</S/").raw(type).raw("/P ").integer(row).raw(" 0 R");
        if (mcid >= 0)
            b.raw("/Pg ").integer(pageObject).raw(" 0 R/K ").integer(mcid);
        b.raw(">>");
        f.endPacked();
    };
    const auto scoped = [&](int object, int row, qsizetype mcid, const char* scope) {
        pdf::Buffer& b = f.beginPacked(object).buffer();
        b.raw("<</S/TH/P ").integer(row).raw(" 0 R/Pg ").integer(pageObject).raw(" 0 R/K ");
        b.integer(mcid).raw("/A<</O/Table/Scope/").raw(scope).raw(">>>>");
        f.endPacked();
    };
    const auto parent = [&](int object, const char* type, int parentObject,
                            const std::vector<int>& kids) {
        pdf::Buffer& b = f.beginPacked(object).buffer();
        b.raw("<</S/").raw(type).raw("/P ").integer(parentObject).raw(" 0 R/K[");
        for (size_t i = 0; i < kids.size(); ++i)
            b.raw(i ? " " : "").integer(kids[i]).raw(" 0 R");
        b.raw("]>>");
        f.endPacked();
    };

    // The header row: this page's column headings, in column order.
    std::vector<qsizetype> headings;
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks.at(i).kind == Kind::Heading)
            headings.push_back(i);
    if (!headings.empty()) {
        std::stable_sort(headings.begin(), headings.end(), [&](qsizetype a, qsizetype b) {
            return marks.at(a).column < marks.at(b).column;
        });
        const int head = f.reserve();
        const int row = f.reserve();
        std::vector<int> cells;
        for (const qsizetype i : headings)
            cells.push_back(elementOf[size_t(i)] = f.reserve());
        {
            const int tableObject = table();
            pdf::Buffer& b = f.beginPacked(head).buffer();
            b.raw("<</S/THead/P ").integer(tableObject).raw(" 0 R/K ").integer(row).raw(" 0 R>>");
            f.endPacked();
        }
        parent(row, "TR", head, cells);
        const bool first = m_headingColumns.isEmpty();
        for (const qsizetype i : headings) {
            scoped(elementOf[size_t(i)], row, i, "Column");
            if (first)
                m_headingColumns.append(marks.at(i).column);
        }
        m_tableKids.append(head);
    }

    // The lines: a row each, in the order of the page; in a row the label first, then the
    // columns in order.
    std::vector<qsizetype> lineMarks;
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks.at(i).kind == Kind::Cell || marks.at(i).kind == Kind::RowHeading)
            lineMarks.push_back(i);
    if (!lineMarks.empty()) {
        std::stable_sort(lineMarks.begin(), lineMarks.end(), [&](qsizetype a, qsizetype b) {
            const PdfPage::Mark& x = marks.at(a);
            const PdfPage::Mark& y = marks.at(b);
            if (x.row != y.row)
                return x.row < y.row;
            if ((x.kind == Kind::RowHeading) != (y.kind == Kind::RowHeading))
                return x.kind == Kind::RowHeading;
            return x.column < y.column;
        });
        const int body = f.reserve();
        std::vector<int> rowObjects;
        for (size_t i = 0; i < lineMarks.size(); ++i)
            if (i == 0 || marks.at(lineMarks[i]).row != marks.at(lineMarks[i - 1]).row)
                rowObjects.push_back(f.reserve());
        parent(body, "TBody", table(), rowObjects);
        struct Cell
        {
            qsizetype mark; // -1: empty
            int object;
        };
        std::vector<Cell> ordered;
        std::vector<int> objects;
        size_t r = 0;
        for (size_t first = 0; first < lineMarks.size(); ++r) {
            const int line = marks.at(lineMarks[first]).row;
            size_t end = first;
            while (end < lineMarks.size() && marks.at(lineMarks[end]).row == line)
                ++end;
            // A column the header heads that the line leaves empty is an empty cell, so every
            // cell stands under its heading.
            ordered.clear();
            qsizetype next = 0;
            for (size_t k = first; k < end; ++k) {
                const qsizetype i = lineMarks[k];
                const PdfPage::Mark& m = marks.at(i);
                if (m.kind == Kind::Cell)
                    for (; next < m_headingColumns.size() && m_headingColumns.at(next) < m.column;
                         ++next)
                        ordered.push_back({-1, f.reserve()});
                if (m.kind == Kind::Cell && next < m_headingColumns.size() &&
                    m_headingColumns.at(next) == m.column)
                    ++next;
                elementOf[size_t(i)] = f.reserve();
                ordered.push_back({i, elementOf[size_t(i)]});
            }
            for (; next < m_headingColumns.size(); ++next)
                ordered.push_back({-1, f.reserve()});
            const int rowObject = rowObjects[r];
            objects.clear();
            for (const Cell& c : ordered)
                objects.push_back(c.object);
            parent(rowObject, "TR", body, objects);
            for (const Cell& c : ordered) {
                if (c.mark < 0)
                    cell(c.object, "TD", rowObject, -1);
                else if (marks.at(c.mark).kind == Kind::RowHeading)
                    scoped(c.object, rowObject, c.mark, "Row");
                else
                    cell(c.object, "TD", rowObject, c.mark);
            }
            first = end;
        }
        m_tableKids.append(body);
    }

    // Texts of their own and figures, under the document in the order the page reads.
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const PdfPage::Mark& m = marks.at(i);
        if (inTable(m.kind)) {
            table(); // the table stands where its first cell reads
            continue;
        }
        const int object = f.reserve();
        elementOf[size_t(i)] = object;
        if (!m_documentElement)
            m_documentElement = f.reserve();
        pdf::Syntax& o =
            element(f, object, m.kind == Kind::Figure ? "Figure" : "P", m_documentElement);
        if (m.kind == Kind::Figure)
            o.key("Alt").textString(m.alt);
        o.key("Pg").ref(pageObject).key("K").integer(i).endDict();
        f.endPacked();
        m_documentKids.append(object);
    }

    // The parent tree's entry of the page: each MCID's element.
    pdf::Buffer& b = f.beginPacked(parentTreeEntry).buffer();
    b.ch('[');
    for (qsizetype i = 0; i < marks.size(); ++i)
        b.raw(i == 0 ? "" : i % 16 == 0 ? "\n" : " ").integer(elementOf[size_t(i)]).raw(" 0 R");
    b.ch(']');
    f.endPacked();
}

void PdfDocumentWriter::writeStructureTree()
{
    pdf::File& f = *m_file;
    if (!m_documentElement)
        m_documentElement = f.reserve();
    const auto kids = [&](pdf::Syntax& o, const QList<int>& objects) -> pdf::Syntax& {
        o.key("K").beginArray();
        for (qsizetype i = 0; i < objects.size(); ++i) {
            if (i && i % 16 == 0)
                o.newline();
            o.ref(objects.at(i));
            f.sendIfLarge();
        }
        return o.endArray();
    };
    if (m_tableElement) {
        kids(element(f, m_tableElement, "Table", m_documentElement, false), m_tableKids).endDict();
        f.endObject();
    }
    kids(element(f, m_documentElement, "Document", m_structRoot, false), m_documentKids).endDict();
    f.endObject();
    const int parentTree = f.reserve();
    pdf::Syntax& o = f.beginObject(parentTree).beginDict().key("Nums").beginArray();
    for (qsizetype i = 0; i < m_parentTree.size(); ++i) {
        if (i && i % 8 == 0)
            o.newline();
        o.integer(i).ref(m_parentTree.at(i));
        f.sendIfLarge();
    }
    o.endArray().endDict();
    f.endObject();
    f.beginPacked(m_structRoot)
        .beginDict()
        .key("Type")
        .name("StructTreeRoot")
        .key("K")
        .ref(m_documentElement)
        .key("ParentTree")
        .ref(parentTree)
        .key("ParentTreeNextKey")
        .integer(m_parentTree.size())
        .endDict();
    f.endPacked();
}

} // namespace colvane
