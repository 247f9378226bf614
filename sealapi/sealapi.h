/*
 * sealapi.h - the device library of the signing station.
 *
 * Every conversation with an Electronic Signature Device (ESD) goes through
 * these functions: register an ESD by its serial number, sign documents, close
 * the fiscal day, read reports and drive the device's services. Any program
 * may call them; the station is their main caller.
 *
 * Conventions shared by every function:
 * - Strings are 8-bit and NUL-terminated. Every input string is copied before
 *   use; no pointer of the caller is kept after a call returns. A NULL input
 *   string counts as an empty one.
 * - Output texts are copied into a buffer of the caller that must be
 *   zero-filled and at least as large as the minimum given per function. The
 *   library writes at most (minimum - 1) characters and no terminating NUL, so
 *   a zero-filled buffer of the minimum size always holds a terminated text.
 *   A NULL output buffer makes the call fail with -1 before any device
 *   traffic.
 * - Results of device functions:
 *      0  done
 *      1  the ESD is busy
 *     -1  no reply: no connection, time-out, or any failure inside the call
 *     -2  the ESD refused or failed the command
 *    -97  the Z report command failed inside PrintZReportEx
 *    -98  the record folders are not usable (both must be set and exist)
 *    -99  the serial number is not registered
 *   Functions with other codes say so.
 * - Device functions look the ESD up by its serial number with surrounding
 *   blanks and control characters removed. A TCP ESD gets a new connection for
 *   every call; a USB ESD uses its one long-lived client, so calls on the same
 *   USB ESD must not overlap. No exception ever leaves a function.
 * - Serial numbers, Z numbers and file names that would leave the record
 *   folders (separators, "..", control characters) are refused before any
 *   file is written.
 *
 * Functions that ask or tell a person something (the question before a Z
 * report on a day without signatures, error texts of the ESD) show a window
 * when a display is there (an ESD's text in a box that closes itself after
 * five seconds); without one the question is answered Yes and the texts go
 * to the log. Windows are modal: in a program with its own Qt application on
 * that application's thread; otherwise on the first thread that showed one
 * (a call from another thread gets the windowless answer).
 */
#ifndef SEALAPI_SEALAPI_H
#define SEALAPI_SEALAPI_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define SEALAPI_CALL __stdcall
#else
#define SEALAPI_CALL
#endif

#if defined(_WIN32)
#if defined(SEALAPI_BUILD)
#define SEALAPI_API __declspec(dllexport)
#else
#define SEALAPI_API __declspec(dllimport)
#endif
#else
#define SEALAPI_API __attribute__((visibility("default")))
#endif

/* Minimum sizes of output buffers. */
#define SEALAPI_SIGN_BUFFER 1024    /* GetSign, GetSignEx */
#define SEALAPI_LOST_BUFFER 512     /* GetLostZReport, GetLostBFile */
#define SEALAPI_STATUS_BUFFER 256   /* GetESDStatus, GetEsdDateTime */
#define SEALAPI_USBDEVS_BUFFER 1024 /* GetUsbDevs */

/* The library shows its own windows (the ESD message box, its question, the
 * console of GetPopupControl) when a display is there. A program that shows
 * and answers in its own way sets this environment variable to "0" before
 * its first call: the texts then go to the log and questions get their
 * configured answer. */
#define SEALAPI_WINDOWS_SWITCH "SEALAPI_WINDOWS"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Registry and settings ------------------------------------------- */

/* Always 1; connections are made by SetCommParam. */
SEALAPI_API int32_t SEALAPI_CALL CreateCommObj(void);
/* Releases the USB client of every registered ESD (the entries stay; USB
 * calls then return -1 until SetCommParam runs again). Always 1. */
SEALAPI_API int32_t SEALAPI_CALL FreeCommObj(void);
/* Registers or updates one ESD. Waits one second first (the device needs the
 * pause between registrations). Re-registering a serial updates its address,
 * port, key and kind, resets its last sent Z number to 0 and keeps its two
 * flags. kind 1 = USB (ipAddr is then the USB device name), else TCP.
 * Always 0. */
SEALAPI_API int32_t SEALAPI_CALL SetCommParam(const char* esdNo, const char* ipAddr, int32_t port,
                                              const char* aesKey, int32_t kind);
/* Sets the record folder, its backup folder and the tax-server URL. Folders
 * get a trailing "/" when they lack one. The problem folder becomes "PROBLEM"
 * when it was never set. 0. */
SEALAPI_API int32_t SEALAPI_CALL SetSignParam(const char* abcFolder, const char* abcBackupFolder, const char* gsisUrl);
/* As SetSignParam, and sets the problem folder (test-mode records), or
 * "PROBLEM" when empty. A problem folder that is not one plain folder name is
 * refused: the call then returns -1 and changes nothing. */
SEALAPI_API int32_t SEALAPI_CALL SetSignParamEx(const char* abcFolder, const char* abcBackupFolder,
                                                const char* gsisUrl, const char* problemFolder);
/* 1 = documents are recorded without the ESD (test mode). 0. */
SEALAPI_API int32_t SEALAPI_CALL SetTestMode(int32_t mode);
/* The first character becomes the decimal separator; empty means ".". */
SEALAPI_API void SEALAPI_CALL SetDecimalSeperator(const char* separator);
/* "sNoDataSignCfm" sets the text, "sInfoCap" the caption of the question asked
 * before a Z report on a day without signatures (names without regard to
 * case); other names are ignored. */
SEALAPI_API void SEALAPI_CALL SetResStr(const char* name, const char* text);
/* Comma-separated document-type codes exempt from the customer tax-number
 * check. Empty pieces between commas are kept, a trailing one is dropped. 0. */
SEALAPI_API int32_t SEALAPI_CALL SetUncheckCustomerTIN(const char* codes);
/* Per-ESD flags and the last Z number the tax server accepted. The serial is
 * compared exactly as given (not trimmed). 0, or -1 for an unknown serial. */
SEALAPI_API int32_t SEALAPI_CALL SetPopDlgFlg(const char* esdNo, int32_t flag);
SEALAPI_API int32_t SEALAPI_CALL SetSyncDtFlg(const char* esdNo, int32_t flag);
SEALAPI_API int32_t SEALAPI_CALL SetLastSendZNo(const char* esdNo, int32_t zNo);
/* Sends the library's log lines to the write end of a pipe (a file
 * descriptor). Each message is u32 number, u32 length (little-endian), then
 * the text. 1 when handle is not 0 (it is then used); 0 otherwise, keeping the
 * previous target. The descriptor stays the caller's. */
SEALAPI_API int32_t SEALAPI_CALL GetRecv(intptr_t handle);
/* Loads the library's texts from a language file. -1 when the file does not
 * exist (texts unchanged), else 0. */
SEALAPI_API int32_t SEALAPI_CALL SetLangFile(const char* path);
/* Loads sealapidll.cfg from the host program's folder (or $SEALAPI_HOME) and
 * shows the library's "Command Control" window for the ESD, modal, until it is
 * closed. The windows come from libsealapi-console.so beside the library,
 * loaded only when a display is there; without it (or without a display) the
 * call logs why and returns at once. 0. */
SEALAPI_API int32_t SEALAPI_CALL GetPopupControl(const char* esdNo, const char* unused);
/* Writes the ESD's identity, clock, counters, header lines and status bytes to
 * the information file at path (an INI file, created or updated). No file is
 * written when the ESD is busy or refuses. */
SEALAPI_API int32_t SEALAPI_CALL GetEsdInfo(const char* esdNo, const char* path);

/* ---- Signing --------------------------------------------------------- */

/* Signs the document in aFile with the E line in eFile. output (at least
 * SEALAPI_SIGN_BUFFER bytes) receives the signature text on 0, the ESD's text
 * on 1 and -2. -3: signed, but the end of signing was not acknowledged.
 * flag: only its low byte counts. */
SEALAPI_API int32_t SEALAPI_CALL GetSign(const char* esdNo, const char* aFile, const char* eFile, int32_t flag,
                                         char* output);
/* Cuts the document file at the last occurrence of the separator (given as
 * hexadecimal text) into body and E data, checks and completes the E data,
 * signs (up to five tries while the ESD is busy) and files the A, B and E
 * records in both record folders. 0 signed and filed (or recorded in test
 * mode); 1-5 the E data failed its check (the check's code); 6 fewer than 17
 * E fields; 7 no separator; -2 busy through five tries or refused; -98 record
 * folders not usable; other codes as GetSign. */
SEALAPI_API int32_t SEALAPI_CALL GetSignEx(const char* esdNo, const char* documentFile, const char* separatorHex,
                                           int32_t flag, char* output);

/* ---- Z report and upload --------------------------------------------- */

SEALAPI_API int32_t SEALAPI_CALL PrintZReport(const char* esdNo, const char* outFile);
SEALAPI_API int32_t SEALAPI_CALL PrintZReportEx(const char* esdNo, const char* outFile);
SEALAPI_API int32_t SEALAPI_CALL SendSFileToServer(const char* esdNo, const char* sFile, const char* firstZNo,
                                                   const char* zNo);
SEALAPI_API int32_t SEALAPI_CALL Refeed(const char* esdNo);

/* ---- Lost data ------------------------------------------------------- */

/* output: at least SEALAPI_LOST_BUFFER bytes. */
SEALAPI_API int32_t SEALAPI_CALL GetLostZReport(const char* esdNo, int32_t zNo, char* output);
SEALAPI_API int32_t SEALAPI_CALL GetLostBFile(const char* esdNo, int32_t documentNo, char* output);
SEALAPI_API int32_t SEALAPI_CALL GetLostZReportEx(const char* esdNo, int32_t zNo);
SEALAPI_API int32_t SEALAPI_CALL CheckLostZReport(const char* esdNo);
SEALAPI_API int32_t SEALAPI_CALL GetLostBFileEx(const char* esdNo);

/* ---- Device services ------------------------------------------------- */

/* output (at least SEALAPI_STATUS_BUFFER bytes): the six status digits, then
 * the status text before them; characters 13-16 are the open day's number. */
SEALAPI_API int32_t SEALAPI_CALL GetESDStatus(const char* esdNo, char* output);
/* output (at least SEALAPI_STATUS_BUFFER bytes): "ssnnhhddmmyy". */
SEALAPI_API int32_t SEALAPI_CALL GetEsdDateTime(const char* esdNo, char* output);
/* dateTime: "ssnnhhddmmyy". */
SEALAPI_API int32_t SEALAPI_CALL SetEsdDateTime(const char* esdNo, const char* dateTime);
/* Sends the header lines head1-6 with alignment1-6 and size1-6 of an
 * information file. */
SEALAPI_API int32_t SEALAPI_CALL WriteHeadInfo(const char* esdNo, const char* infoFile);
/* The first two characters are the option byte in hexadecimal. */
SEALAPI_API int32_t SEALAPI_CALL WriteOptions(const char* esdNo, const char* options);
/* 1 and 9999 mean all documents of the open day. */
SEALAPI_API int32_t SEALAPI_CALL PrintXReport(const char* esdNo, int32_t fromNo, int32_t toNo);
/* Dates "yyyymmdd"; an invalid date is sent as date zero. */
SEALAPI_API int32_t SEALAPI_CALL ReprintZReportByDate(const char* esdNo, const char* fromDate, const char* toDate);
SEALAPI_API int32_t SEALAPI_CALL ReprintZReportByZNo(const char* esdNo, int32_t fromNo, int32_t toNo);
SEALAPI_API int32_t SEALAPI_CALL PrintFiscalReportByDate(const char* esdNo, const char* fromDate, const char* toDate);
SEALAPI_API int32_t SEALAPI_CALL PrintFiscalReportByZNo(const char* esdNo, int32_t fromNo, int32_t toNo);
/* Reads the fiscal-memory report into reportFile and its signature lines into
 * logFile instead of printing it. */
SEALAPI_API int32_t SEALAPI_CALL ReadFiscalReportByDate(const char* esdNo, const char* fromDate, const char* toDate,
                                                        const char* reportFile, const char* logFile);
SEALAPI_API int32_t SEALAPI_CALL ReadFiscalReportByZNo(const char* esdNo, int32_t fromNo, int32_t toNo,
                                                       const char* reportFile, const char* logFile);
/* 1 switches the 48-hour Z warning on, anything else off. */
SEALAPI_API int32_t SEALAPI_CALL Set48hZWarn(const char* esdNo, int32_t on);
SEALAPI_API int32_t SEALAPI_CALL SetRefeed(const char* esdNo);
/* At least 14 ";"-separated fields: four texts, an integer, five amounts,
 * four VAT amounts (with the current decimal separator; empty counts as 0).
 * -98 for fewer fields (nothing sent); -1 for a field that is not a number. */
SEALAPI_API int32_t SEALAPI_CALL PrintFinancialReport(const char* esdNo, const char* report);
/* Show the financial-report and e-report windows, modal, as GetPopupControl
 * shows its window (without a display: a log line and an immediate return). 0. */
SEALAPI_API int32_t SEALAPI_CALL FinancialReport(void);
SEALAPI_API int32_t SEALAPI_CALL PrintEReport(void);
/* output (at least SEALAPI_USBDEVS_BUFFER bytes): the attached ESD USB device
 * names separated by TAB; nothing when there are none. Always 0. */
SEALAPI_API int32_t SEALAPI_CALL GetUsbDevs(char* output);
/* -1 for a serial that is not registered (compared as given), else the result
 * of GetESDStatus. */
SEALAPI_API int32_t SEALAPI_CALL ChkUsbDev(const char* esdNo);
/* Sends the bytes 10h 10h 10h to a USB device. Always 0. */
SEALAPI_API int32_t SEALAPI_CALL TestSendToUSB(const char* deviceName);

#ifdef __cplusplus
}
#endif

#endif /* SEALAPI_SEALAPI_H */
