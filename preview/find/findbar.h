// SPDX-License-Identifier: MIT
#pragma once
// The preview's find bar, below the pages: the text, Match case, Whole words, Previous and
// Next, and the count ("3 of 12"). Every change of the text or of an option asks for a new
// search; Enter goes to the next match, Shift+Enter to the previous, Escape closes the bar
// (and with it any search still running), never the window. The bar itself searches nothing.
#include "engine/pagesearch.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace colvane {

class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    FindOptions options() const;
    void setStatusText(const QString& text);
    void setSearching(bool searching) { m_searching = searching; }
    bool isSearching() const { return m_searching; }
    // Shows the bar and puts the focus in the text, all of it selected.
    void open();

    QLineEdit* textEdit() const { return m_text; }
    QCheckBox* matchCase() const { return m_matchCase; }
    QCheckBox* wholeWords() const { return m_wholeWords; }
    QLabel* statusLabel() const { return m_status; }

Q_SIGNALS:
    void searchChanged(); // text or options changed
    void nextRequested();
    void previousRequested();
    void closed(); // the bar was hidden

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_text = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QLabel* m_status = nullptr;
    bool m_searching = false;
};

} // namespace colvane
