// SPDX-License-Identifier: MIT
#pragma once
// Where a run's page files live: a private, owner-only folder per run with a short fixed
// path, so that every page file name fits the queue's 80 characters. Folders carry the
// owning process id; sweepStale() removes those of processes that are gone.
//
// Pages handed to writePage() are written in the order given on the store's own writer
// thread, so the caller does not wait for the file system; at most MaxPendingPages wait at
// any time (writePage blocks while the queue is full), which bounds the memory whatever the
// report's length. The writer starts on a batch of a few pages (or when asked to wait), so a
// page may stay in memory until more follow: a page file is complete on disk once
// takeWriteFailures(true) returned, and only then.
#include "engine/pagefile.h"
#include "platform/status.h"

#include <QList>
#include <QString>
#include <memory>

namespace colvane {

class PageStore
{
public:
    PageStore();
    ~PageStore(); // removes the folder and its files unless they are kept

    // Starts a fresh folder (removing the previous one) and a new run identity, which every
    // page file of the run carries; while the run lasts, its pages are read only through the
    // folder it opened and only when they carry that identity (holdPageFolder()). With
    // `keepDir`, page files go there and are kept after the run; the folder is made when
    // missing (mode 0700), must pass checkKeptFolder(), and is locked for this run: another
    // run that asks for it meanwhile is refused with the reason.
    Status begin(const QString& keepDir = {});
    // A folder for kept page files must be the user's own and writable by nobody else: one
    // that belongs to another user, that the group or others may write, or that has the sticky
    // bit (a shared folder such as /tmp) is refused with the reason. So is one reached through
    // a folder or a symbolic link that another user owns, or through a folder that others may
    // write and that is not sticky: the path is opened one component at a time from the root,
    // never following a link it has not checked.
    static Status checkKeptFolder(const QString& dir);
    bool isActive() const;
    QString folder() const;
    // Path of the next page file ("<folder>/<n>.cvp"), n counting from 1 per run.
    QString nextPagePath();
    // Path of a side file of this run, such as the prepared logo.
    QString sideFilePath(const QString& name) const;
    // Waits for pending page writes, then removes the folder (unless kept).
    void removeAll();

    static constexpr int MaxPendingPages = 32;
    struct WriteFailure
    {
        int pageNumber = 0;
        QString path;
        QString reason; // writePageFile's message
    };
    // Writes `page` to `path` (from nextPagePath()) as writePageFile does: encoded here, on
    // the calling thread, and written to its file on the writer thread.
    void writePage(const QString& path, const PageDescription& page);
    // The pages whose writing failed since the last call, in the order they were handed
    // over; each failure is returned once. With `wait`, first waits until every page handed
    // over is written (or failed).
    QList<WriteFailure> takeWriteFailures(bool wait);

    // Removes page folders left behind by processes that no longer run.
    static void sweepStale();
    // Same, for the folders directly in `parentDir` only; returns how many were removed.
    static int sweepStaleIn(const QString& parentDir);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace colvane
