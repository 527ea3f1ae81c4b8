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
#include <map>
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
    // The content of an element: one marked-content sequence of this page.
    const auto content = [&](pdf::Syntax& o, qsizetype mcid) -> pdf::Syntax& {
        return o.key("Pg").ref(pageObject).key("K").integer(mcid);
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
        for (const qsizetype i : headings)
            elementOf[size_t(i)] = f.reserve();
        element(f, head, "THead", table()).key("K").ref(row).endDict();
        f.endPacked();
        pdf::Syntax& o = element(f, row, "TR", head).key("K").beginArray();
        for (const qsizetype i : headings)
            o.ref(elementOf[size_t(i)]);
        o.endArray().endDict();
        f.endPacked();
        const bool first = m_headingColumns.isEmpty();
        for (const qsizetype i : headings) {
            content(element(f, elementOf[size_t(i)], "TH", row), i)
                .key("A")
                .beginDict()
                .key("O")
                .name("Table")
                .key("Scope")
                .name("Column")
                .endDict()
                .endDict();
            f.endPacked();
            if (first)
                m_headingColumns.append(marks.at(i).column);
        }
        m_tableKids.append(head);
    }

    // The lines: a row each, in the order of the page.
    std::map<int, std::vector<qsizetype>> rows;
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks.at(i).kind == Kind::Cell || marks.at(i).kind == Kind::RowHeading)
            rows[marks.at(i).row].push_back(i);
    if (!rows.empty()) {
        const int body = f.reserve();
        std::vector<int> rowObjects;
        for (size_t r = 0; r < rows.size(); ++r)
            rowObjects.push_back(f.reserve());
        pdf::Syntax& o = element(f, body, "TBody", table()).key("K").beginArray();
        for (const int r : rowObjects)
            o.ref(r);
        o.endArray().endDict();
        f.endPacked();
        size_t r = 0;
        for (auto& [line, cells] : rows) {
            // The label first, then the columns in order; a column the header heads that the
            // line leaves empty is an empty cell, so every cell stands under its heading.
            std::stable_sort(cells.begin(), cells.end(), [&](qsizetype a, qsizetype b) {
                const PdfPage::Mark& x = marks.at(a);
                const PdfPage::Mark& y = marks.at(b);
                if ((x.kind == Kind::RowHeading) != (y.kind == Kind::RowHeading))
                    return x.kind == Kind::RowHeading;
                return x.column < y.column;
            });
            struct Cell
            {
                qsizetype mark; // -1: empty
                int object;
            };
            std::vector<Cell> ordered;
            qsizetype next = 0;
            for (const qsizetype i : cells) {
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
            const int rowObject = rowObjects[r++];
            pdf::Syntax& tr = element(f, rowObject, "TR", body).key("K").beginArray();
            for (const Cell& cell : ordered)
                tr.ref(cell.object);
            tr.endArray().endDict();
            f.endPacked();
            for (const Cell& cell : ordered) {
                if (cell.mark < 0) {
                    element(f, cell.object, "TD", rowObject).endDict();
                } else if (marks.at(cell.mark).kind == Kind::RowHeading) {
                    content(element(f, cell.object, "TH", rowObject), cell.mark)
                        .key("A")
                        .beginDict()
                        .key("O")
                        .name("Table")
                        .key("Scope")
                        .name("Row")
                        .endDict()
                        .endDict();
                } else {
                    content(element(f, cell.object, "TD", rowObject), cell.mark).endDict();
                }
                f.endPacked();
            }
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
        content(o, i).endDict();
        f.endPacked();
        m_documentKids.append(object);
    }

    // The parent tree's entry of the page: each MCID's element.
    pdf::Syntax& o = f.beginPacked(parentTreeEntry).beginArray();
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (i && i % 16 == 0)
            o.newline();
        o.ref(elementOf[size_t(i)]);
    }
    o.endArray();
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
