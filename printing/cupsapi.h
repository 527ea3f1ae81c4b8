// SPDX-License-Identifier: MIT
#pragma once
// libcups, loaded on its first use (dlopen of libcups.so.2) instead of with the library: a run
// that prints into PDF files never loads it, nor the TLS, Kerberos and Avahi libraries it
// links. Private to printing/: include it instead of <cups/cups.h>. The CUPS functions keep
// their names at the call sites; each name stands for the pointer of the loaded library,
// which is valid once cupsLoaded() returned true (CupsConnection's constructor asks; every
// other call has a connection). Loaded once per process and never unloaded: libcups keeps
// per-thread state with destructors of its own.
#include <QString>
#include <cups/cups.h>

namespace colvane::cupsapi {

// The functions of libcups that printing/ calls.
#define COLVANE_CUPS_FUNCTIONS(X)                                                                  \
    X(cupsAddOption)                                                                               \
    X(cupsCancelJob2)                                                                              \
    X(cupsCheckDestSupported)                                                                      \
    X(cupsCopyDest)                                                                                \
    X(cupsCopyDestInfo)                                                                            \
    X(cupsDoRequest)                                                                               \
    X(cupsEncodeOptions2)                                                                          \
    X(cupsEncryption)                                                                              \
    X(cupsFinishDocument)                                                                          \
    X(cupsFreeDestInfo)                                                                            \
    X(cupsFreeDests)                                                                               \
    X(cupsFreeOptions)                                                                             \
    X(cupsGetDest)                                                                                 \
    X(cupsGetDests2)                                                                               \
    X(cupsGetNamedDest)                                                                            \
    X(cupsLastError)                                                                               \
    X(cupsLastErrorString)                                                                         \
    X(cupsServer)                                                                                  \
    X(cupsSetServer)                                                                               \
    X(cupsStartDocument)                                                                           \
    X(cupsUser)                                                                                    \
    X(cupsWriteRequestData)                                                                        \
    X(httpAssembleURIf)                                                                            \
    X(httpClose)                                                                                   \
    X(httpConnect2)                                                                                \
    X(httpError)                                                                                   \
    X(httpReconnect2)                                                                              \
    X(httpSetTimeout)                                                                              \
    X(ippAddInteger)                                                                               \
    X(ippAddString)                                                                                \
    X(ippDelete)                                                                                   \
    X(ippFindAttribute)                                                                            \
    X(ippGetInteger)                                                                               \
    X(ippNewRequest)                                                                               \
    X(ippPort)

struct Functions
{
#define COLVANE_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    COLVANE_CUPS_FUNCTIONS(COLVANE_CUPS_POINTER)
#undef COLVANE_CUPS_POINTER
};

// Filled by cupsLoaded().
extern Functions loaded;

} // namespace colvane::cupsapi

namespace colvane {
// Loads libcups (once; later calls only answer). False with the reason in `why` (may be null)
// when it cannot be loaded or lacks a function.
bool cupsLoaded(QString* why);
} // namespace colvane

#ifndef COLVANE_CUPSAPI_LOADER // cupsapi.cpp, which fills the pointers, keeps the names
#define cupsAddOption colvane::cupsapi::loaded.cupsAddOption
#define cupsCancelJob2 colvane::cupsapi::loaded.cupsCancelJob2
#define cupsCheckDestSupported colvane::cupsapi::loaded.cupsCheckDestSupported
#define cupsCopyDest colvane::cupsapi::loaded.cupsCopyDest
#define cupsCopyDestInfo colvane::cupsapi::loaded.cupsCopyDestInfo
#define cupsDoRequest colvane::cupsapi::loaded.cupsDoRequest
#define cupsEncodeOptions2 colvane::cupsapi::loaded.cupsEncodeOptions2
#define cupsEncryption colvane::cupsapi::loaded.cupsEncryption
#define cupsFinishDocument colvane::cupsapi::loaded.cupsFinishDocument
#define cupsFreeDestInfo colvane::cupsapi::loaded.cupsFreeDestInfo
#define cupsFreeDests colvane::cupsapi::loaded.cupsFreeDests
#define cupsFreeOptions colvane::cupsapi::loaded.cupsFreeOptions
#define cupsGetDest colvane::cupsapi::loaded.cupsGetDest
#define cupsGetDests2 colvane::cupsapi::loaded.cupsGetDests2
#define cupsGetNamedDest colvane::cupsapi::loaded.cupsGetNamedDest
#define cupsLastError colvane::cupsapi::loaded.cupsLastError
#define cupsLastErrorString colvane::cupsapi::loaded.cupsLastErrorString
#define cupsServer colvane::cupsapi::loaded.cupsServer
#define cupsSetServer colvane::cupsapi::loaded.cupsSetServer
#define cupsStartDocument colvane::cupsapi::loaded.cupsStartDocument
#define cupsUser colvane::cupsapi::loaded.cupsUser
#define cupsWriteRequestData colvane::cupsapi::loaded.cupsWriteRequestData
#define httpAssembleURIf colvane::cupsapi::loaded.httpAssembleURIf
#define httpClose colvane::cupsapi::loaded.httpClose
#define httpConnect2 colvane::cupsapi::loaded.httpConnect2
#define httpError colvane::cupsapi::loaded.httpError
#define httpReconnect2 colvane::cupsapi::loaded.httpReconnect2
#define httpSetTimeout colvane::cupsapi::loaded.httpSetTimeout
#define ippAddInteger colvane::cupsapi::loaded.ippAddInteger
#define ippAddString colvane::cupsapi::loaded.ippAddString
#define ippDelete colvane::cupsapi::loaded.ippDelete
#define ippFindAttribute colvane::cupsapi::loaded.ippFindAttribute
#define ippGetInteger colvane::cupsapi::loaded.ippGetInteger
#define ippNewRequest colvane::cupsapi::loaded.ippNewRequest
#define ippPort colvane::cupsapi::loaded.ippPort
#endif
