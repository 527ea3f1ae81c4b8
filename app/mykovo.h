// SPDX-License-Identifier: MIT
#pragma once
// MYKOVO, the invoice browse window procedure, in two steps so that a caller (the program,
// a test, the screenshot tool) can hold the window between them. A MyKovo owns one call's
// values (InvoiceQueue, RecordCounter, PrinterChoice, in its Demo) and the window MYWIN:
// construction prepares the window from its form and runs FillInvoices (the window shows,
// the ten records are added, the INI file is seeded); run() is the event loop, which
// returns when the window has closed. Destruction closes the window and discards the queue.
#include <memory>

namespace colvane {

class BrowseWindow;
class Demo;

class MyKovo
{
public:
    MyKovo();
    ~MyKovo();
    MyKovo(const MyKovo&) = delete;
    MyKovo& operator=(const MyKovo&) = delete;

    // Null when the browse form could not be loaded (the user was told).
    BrowseWindow* window() const { return m_window.get(); }
    Demo& demo() const { return *m_demo; }

    // The window's event loop; returns at once when there is no window or it has closed.
    void run();

private:
    std::unique_ptr<Demo> m_demo;
    std::unique_ptr<BrowseWindow> m_window;
};

// The window procedure: MyKovo, then its event loop.
void MYKOVO();

} // namespace colvane
