/*
 * consoleabi.h - the binary interface between libsealapi and its window
 * plugin, libsealapi-console.
 *
 * libsealapi links no widget library (business programs load it). When a
 * display is there it loads the plugin at run time, resolves SEAL_CONSOLE_ENTRY
 * and calls it with the host table; the plugin fills the plugin table. Both
 * tables start with the interface version: a plugin of another version is
 * not used. Strings are 8-bit and NUL-terminated; a text handed back goes
 * through a sink so that no buffer size crosses the boundary.
 *
 * Device work stays with the library's exports (sealapi.h): the plugin calls
 * them like any program does, so that one library state exists. The host
 * table adds what no export gives: the library's texts, its configuration
 * file, a read-only view of its connection registry and the writing of a
 * file a person chose.
 *
 * Version 2 added the column kinds of the e-report's grids and saveFile.
 */
#ifndef SEALAPI_CONSOLEABI_H
#define SEALAPI_CONSOLEABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SEAL_CONSOLE_ABI_VERSION 2u
#define SEAL_CONSOLE_ENTRY "SealConsoleOpen"

/* Receives one text; ctx is the caller's. */
typedef void (*SealTextSink)(void* ctx, const char* text, size_t length);

/* Receives one row of a grid, its cells separated by TAB. */
typedef void (*SealRowSink)(void* ctx, int32_t grid, const char* row, size_t length);

#define SEAL_REPORT_ALL 0
#define SEAL_REPORT_Z_TO_Z 1
#define SEAL_REPORT_DATE_TO_DATE 2
#define SEAL_REPORT_NO_TO_NO 3 /* the e-report */
#define SEAL_REPORT_TODAY 3    /* the financial report: the open day */

/* The kinds of a report's columns: a text, a whole number, an amount with two decimals. */
#define SEAL_CELL_TEXT "text"
#define SEAL_CELL_COUNT "count"
#define SEAL_CELL_MONEY "money"

/* One search of a report over an ESD's records. */
typedef struct SealReportQuery {
    const char* serial;
    int32_t type;
    int32_t fromZ;
    int32_t toZ;
    int64_t fromNo;
    int64_t toNo;
    const char* fromDate; /* "yymmddhhmmss" */
    const char* toDate;
} SealReportQuery;

typedef struct SealConsoleHost {
    uint32_t version;
    /* A named text of the library's language state (section String). */
    void (*text)(const char* name, SealTextSink sink, void* ctx);
    /* A text of a form's section of the open language file; fallback when none. */
    void (*formText)(const char* form, const char* key, const char* fallback, SealTextSink sink, void* ctx);
    /* sealapidll.cfg of the host program's folder: read (fallback when absent) and write one value. */
    void (*configRead)(const char* section, const char* key, const char* fallback, SealTextSink sink, void* ctx);
    int32_t (*configWrite)(const char* section, const char* key, const char* value);
    /* Writes every registered connection to sealapidll.cfg (ESDSET and one section per ESD). */
    int32_t (*configWriteRegistry)(void);
    /* The registered serials in registry order, separated by TAB. */
    void (*serials)(SealTextSink sink, void* ctx);
    /* A registered connection's last Z number sent; -1 when the serial is not registered. */
    int64_t (*lastZSend)(const char* serial);
    /* 1 when the connection holds an AES key (the key itself never crosses). */
    int32_t (*hasAesKey)(const char* serial);
    /* 1 when a tax-server URL is set. */
    int32_t (*hasGsisUrl)(void);
    /* One line into the library's log. */
    void (*log)(const char* line);
    /* The e-report over the record folder: grid 0 the record list, grid 1 the
       totals per Z closed by the grand total ("ToTAL"); the first row of each
       grid holds the column captions. Grids 2 and 3 hold one row each: the
       kind of every column of grid 0 and grid 1, SEAL_CELL_TEXT, _COUNT or
       _MONEY, so that a workbook keeps numbers as numbers. */
    void (*eReport)(const SealReportQuery* query, SealRowSink sink, void* ctx);
    /* The financial report: grid 0 its lines (caption TAB value). With print
       set it is also printed on the ESD: the result is returned (0 printed)
       and grid 1 holds the message to show. -1 and that message when the ESD's
       open day cannot be read for Today. */
    int32_t (*finReport)(const SealReportQuery* query, int32_t print, SealRowSink sink, void* ctx);
    /* Writes the bytes as the file at path, whole or not at all, and only where
       nothing is yet or a regular file is: never over a device node, FIFO,
       socket or folder. A new file is readable by its owner alone (a report
       holds the records' tax numbers); a replaced one keeps its mode.
       0 written, -1 refused or failed. */
    int32_t (*saveFile)(const char* path, const char* bytes, size_t length);
} SealConsoleHost;

/* Every window is modal on the calling thread, or on the thread of the
   program's own Qt application. A program without one gets an application
   for the call, on the thread that first showed a window: Qt cannot make its
   application on a second thread of a process. A call that cannot show its
   window returns SEAL_CONSOLE_NOT_SHOWN, and the library answers without it. */
#define SEAL_CONSOLE_NOT_SHOWN (-1)

typedef struct SealConsolePlugin {
    uint32_t version;
    /* The "Command Control" window for the serial; 0 once it closed. */
    int32_t (*showConsole)(const char* serial);
    /* The library's e-report and financial report windows; 0 once closed. */
    int32_t (*showEReport)(void);
    int32_t (*showFinancialReport)(void);
    /* The ESD message box: closes itself after autoCloseMs (0: only by OK); 0 once closed. */
    int32_t (*inform)(const char* text, const char* caption, int32_t autoCloseMs);
    /* A yes/no question: 1 for Yes, 0 for No. */
    int32_t (*askYesNo)(const char* question, const char* caption);
} SealConsolePlugin;

/* The plugin's one export: 0 when it filled the plugin table. */
typedef int32_t (*SealConsoleEntry)(const SealConsoleHost* host, SealConsolePlugin* plugin);

#ifdef __cplusplus
}
#endif

#endif /* SEALAPI_CONSOLEABI_H */
