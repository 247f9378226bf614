/*
 * The library's windows as a business program meets them: plain C, linked
 * against libsealapi alone, with an ESD simulated on 127.0.0.1.
 *
 *   console_c_test display ESDSIM PLUGIN   under an X server: the console is
 *       driven through SEALAPI_CONSOLE_SCRIPT and what it did is checked in
 *       sealapidll.cfg, the simulator's state and printouts, the log and the
 *       files a report window saved (read with unzip and poppler's tools)
 *   console_c_test headless ESDSIM         without a display: the same exports
 *       answer without windows, say why in the log and do not crash
 *   console_c_test noplugin ESDSIM         likewise with a display but no plugin
 *   console_c_test unreachable ESDSIM      likewise with a display named that is not there
 *   console_c_test switchedoff ESDSIM      likewise under an X server, the program having
 *       switched the windows off (SEALAPI_WINDOWS=0)
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../ctestkit.h"
#include "sealapi/consoleabi.h"
#include "sealapi/sealapi.h"

static const char* kSerial = "ER012345678";
static const char* kRefusing = "ER000000002";
static const char* kNewSerial = "ER000000009";
static const char* kKey = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

static char home[256];
static char path[512];
static char logText[65536];
static size_t logLength = 0;
static int logPipe[2];

static const char* inHome(const char* name) {
    snprintf(path, sizeof path, "%s/%s", home, name);
    return path;
}

/* The whole file as text; empty when it cannot be read. */
static const char* fileText(const char* file) {
    static char buffer[65536];
    if (readText(file, buffer, sizeof buffer) < 0) {
        buffer[0] = '\0';
    }
    return buffer;
}

/* A simulated ESD whose fiscal memory is home/stateName. */
static int startSimulator(const char* program, const char* serial, const char* stateName, const char* errFile,
                          const char* refuse, pid_t* pid) {
    char state[512];
    snprintf(state, sizeof state, "%s/%s", home, stateName);
    return startEsdsim(program, serial, state, errFile, refuse, pid);
}

/* The library's log lines so far (messages: u32 id, u32 length, bytes). */
static const char* drainLog(void) {
    unsigned char header[8];
    for (;;) {
        ssize_t got = read(logPipe[0], header, sizeof header);
        if (got != (ssize_t)sizeof header) {
            break;
        }
        size_t length = (size_t)header[4] | (size_t)header[5] << 8 | (size_t)header[6] << 16 | (size_t)header[7] << 24;
        char text[4096];
        size_t take = length < sizeof text ? length : sizeof text;
        if (read(logPipe[0], text, take) != (ssize_t)take) {
            break;
        }
        if (logLength + take + 1 < sizeof logText) {
            memcpy(logText + logLength, text, take);
            logLength += take;
            logText[logLength++] = '\n';
            logText[logLength] = '\0';
        }
    }
    return logText;
}

static void connectLog(void) {
    if (pipe(logPipe) != 0) {
        exit(2);
    }
    fcntl(logPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(logPipe[1], F_SETFL, O_NONBLOCK);
    GetRecv((intptr_t)logPipe[1]);
}

/* Runs the console over the serial with the script's steps; gives what the script recorded. */
static char scriptFile[512];
static char recordFile[600];

/* The windows the next calls open are driven by the script's steps. */
static void scriptWindows(const char* script) {
    snprintf(scriptFile, sizeof scriptFile, "%s/script.txt", home);
    snprintf(recordFile, sizeof recordFile, "%s.out", scriptFile);
    writeText(scriptFile, script);
    unlink(recordFile);
    setenv("SEALAPI_CONSOLE_SCRIPT", scriptFile, 1);
}

/* Ends the scripting; what the script recorded. */
static const char* scriptRecord(void) {
    unsetenv("SEALAPI_CONSOLE_SCRIPT");
    const char* out = fileText(recordFile);
    fprintf(stderr, "--- script recorded:\n%s", out);
    return out;
}

/* Runs the console over the serial with the script's steps. */
static const char* runConsole(const char* script) {
    scriptWindows(script);
    CHECK(GetPopupControl(kSerial, "") == 0);
    return scriptRecord();
}

static int contains(const char* text, const char* part) { return strstr(text, part) != NULL; }

/* Puts "iLastZSend=0" into the ESD's section of the configuration file. */
static void forgetSentDays(const char* cfg) {
    char section[64];
    char content[65536];
    snprintf(section, sizeof section, "[%s]", kSerial);
    snprintf(content, sizeof content, "%s", fileText(cfg));
    char* at = strstr(content, section);
    CHECK(at != NULL);
    if (at == NULL) {
        return;
    }
    at = strchr(at, '\n');
    FILE* out = fopen(cfg, "r+b");
    if (out == NULL || at == NULL) {
        exit(2);
    }
    fwrite(content, 1, (size_t)(at + 1 - content), out);
    fputs("iLastZSend=0\r\n", out);
    fputs(at + 1, out);
    fclose(out);
}

/* What a program prints on its standard output (an empty text when it cannot run). */
static const char* commandOutput(const char* command) {
    static char buffer[65536];
    size_t length = 0;
    FILE* pipe = popen(command, "r");
    if (pipe != NULL) {
        length = fread(buffer, 1, sizeof buffer - 1, pipe);
        pclose(pipe);
    }
    buffer[length] = '\0';
    return buffer;
}

/* A member of a workbook (a zip file) as text. */
static const char* workbookPart(const char* file, const char* member) {
    char command[1200];
    snprintf(command, sizeof command, "unzip -p '%s' '%s'", file, member);
    return commandOutput(command);
}

/* The text of a PDF file, laid out as on its pages. */
static const char* pdfText(const char* file) {
    char command[1200];
    snprintf(command, sizeof command, "pdftotext -layout '%s' -", file);
    return commandOutput(command);
}

static const char* pdfPageSize(const char* file) {
    char command[1200];
    snprintf(command, sizeof command, "pdfinfo '%s' | grep 'Page size'", file);
    return commandOutput(command);
}

static int ownerOnlyFile(const char* file) {
    struct stat info;
    return stat(file, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0777) == 0600;
}

/* The e-report's Print and Save as over the document signed before: each
 * page's list saved as a workbook (numbers as numbers) and as its printout in
 * PDF, written for its owner alone; a FIFO chosen as the file is refused and
 * stays a FIFO; Print goes through the print preview and the print dialog,
 * which without a printer prints into a PDF file the person names. */
static void eReportPrintAndSave(void) {
    char records[600], recordsPdf[600], totals[600], totalsPdf[600], printed[600], fifo[600];
    snprintf(records, sizeof records, "%s/records.xlsx", home);
    snprintf(recordsPdf, sizeof recordsPdf, "%s/records.pdf", home);
    snprintf(totals, sizeof totals, "%s/totals", home); /* no suffix: the type chosen gives it */
    snprintf(totalsPdf, sizeof totalsPdf, "%s/totals.pdf", home);
    snprintf(printed, sizeof printed, "%s/printed.pdf", home);
    snprintf(fifo, sizeof fifo, "%s/fifo.xlsx", home);
    CHECK(mkfifo(fifo, 0600) == 0);
    char script[8192];
    snprintf(script, sizeof script,
             "click DllCmdPop/btnEReport\n"
             "click DllEReport/btnSearch\n"
             "click DllEReport/btnSaveAs\n"
             "type /fileNameEdit %s\n"
             "accept\n"
             "click DllEReport/btnSaveAs\n"
             "type /fileNameEdit %s\n"
             "accept\n"
             "click DllEReport/btnSaveAs\n"
             "type /fileNameEdit %s\n"
             "accept\n"
             "answer yes\n"
             "message\n"
             "click DllEReport/btnPrint\n"
             "trigger printPreview/Print\n"
             "type /filename %s\n"
             "accept\n"
             "type DllEReport/pgcReport Total\n"
             "click DllEReport/btnSaveAs\n"
             "type /fileNameEdit %s\n"
             "accept\n"
             "click DllEReport/btnSaveAs\n"
             "type /fileNameEdit %s\n"
             "accept\n"
             "click DllEReport/btnCancel\n"
             "click DllCmdPop/btnClose\n",
             records, recordsPdf, fifo, printed, totals, totalsPdf);
    const char* out = runConsole(script);
    CHECK(!contains(out, "timeout"));

    CHECK(ownerOnlyFile(records));
    CHECK(contains(workbookPart(records, "xl/workbook.xml"), "name=\"E Report\""));
    const char* sheet = workbookPart(records, "xl/worksheets/sheet1.xml");
    CHECK(contains(sheet, "<c r=\"U2\" s=\"1\"><v>12.4</v></c>")); /* the record's total, shown to the cent */
    CHECK(contains(sheet, "<c r=\"F2\"><v>1</v></c>"));              /* its daily number */
    CHECK(contains(workbookPart(records, "xl/sharedStrings.xml"), "<t>123456789</t>")); /* a tax number stays a text */

    CHECK(ownerOnlyFile(recordsPdf));
    const char* text = pdfText(recordsPdf);
    CHECK(contains(text, "E Report"));
    CHECK(contains(text, "123456789"));
    CHECK(contains(text, "12.40"));
    CHECK(contains(pdfPageSize(recordsPdf), "842 x 595 pts")); /* A4 landscape: the list is wide */

    struct stat info;
    CHECK(stat(fifo, &info) == 0 && S_ISFIFO(info.st_mode));
    char refused[700];
    snprintf(refused, sizeof refused, "message: Cannot write %s", fifo);
    CHECK(contains(out, refused));

    CHECK(contains(pdfText(printed), "E Report"));

    snprintf(totals, sizeof totals, "%s/totals.xlsx", home);
    CHECK(ownerOnlyFile(totals));
    CHECK(contains(workbookPart(totals, "xl/workbook.xml"), "name=\"E Total Report\""));
    CHECK(contains(workbookPart(totals, "xl/sharedStrings.xml"), "<t>ToTAL</t>"));
    text = pdfText(totalsPdf);
    CHECK(contains(text, "E Total Report"));
    CHECK(contains(text, "ToTAL"));
    CHECK(contains(pdfPageSize(totalsPdf), "595 x 842 pts")); /* the totals fit a portrait page */
}

static void consoleScenarios(const char* esdsim) {
    char errFile[512];
    char stateFile[512];
    pid_t simulator = 0;
    snprintf(errFile, sizeof errFile, "%s/esdsim.err", home);
    int port = startSimulator(esdsim, kSerial, "esd.state", errFile, NULL, &simulator);
    CHECK(SetCommParam(kSerial, "127.0.0.1", port, kKey, 0) == 0);
    CHECK(SetPopDlgFlg(kSerial, 0) == 0);

    /* Set Comm Param with a new serial: registered, the whole registry written,
     * the list refilled with the old selection kept. Set ABC Directory with an
     * empty problem folder shows and stores PROBLEM. */
    /* The windows' texts come from the library's language file, by form name. */
    writeText(inHome("lang.lng"), "[String]\r\nsInfoCap=Info\r\n[DllCmdPop]\r\nCaptionB=Console\r\n"
                                  "btnClose.Caption=Done\r\n[DllSetCommParam]\r\nedtPort.Caption=9999\r\n");
    CHECK(SetLangFile(path) == 0);
    char folder[512];
    snprintf(folder, sizeof folder, "%s/abc", home);
    mkdir(folder, 0700);
    snprintf(folder, sizeof folder, "%s/backup", home);
    mkdir(folder, 0700);
    char script[4096];
    snprintf(script, sizeof script,
             "title DllCmdPop\n"
             "items DllCmdPop/cmbEsd\n"
             "click DllCmdPop/btnSetCommParam\n"
             "value DllSetCommParam/edtPort\n"
             "type DllSetCommParam/edtEsdNo %s\n"
             "click DllSetCommParam/btnOk\n"
             "title infoBox\n"
             "message\n"
             "items DllCmdPop/cmbEsd\n"
             "click DllCmdPop/btnSetABCPath\n"
             "type DllSetABCPath/edtABCPath %s/abc\n"
             "type DllSetABCPath/edtABCBackup %s/backup\n"
             "type DllSetABCPath/edtProblemDir\n"
             "click DllSetABCPath/btnSet\n"
             "value DllSetABCPath/edtProblemDir\n"
             "message\n"
             "click DllCmdPop/btnClose\n",
             kNewSerial, home, home);
    const char* out = runConsole(script);
    CHECK(contains(out, "title DllCmdPop: Console"));
    CHECK(contains(out, "title infoBox: Info"));
    CHECK(contains(out, "value edtPort: 5001")); /* an edit keeps its data whatever the file says */
    CHECK(contains(out, "items cmbEsd: ER012345678 (selected ER012345678)"));
    CHECK(contains(out, "message: Set Comm Param OK"));
    CHECK(contains(out, "items cmbEsd: ER012345678,ER000000009 (selected ER012345678)"));
    CHECK(contains(out, "value edtProblemDir: PROBLEM"));
    CHECK(contains(out, "message: Set ABC Directory OK"));
    CHECK(!contains(out, "timeout"));
    const char* cfg = inHome("sealapidll.cfg");
    struct stat info;
    CHECK(stat(cfg, &info) == 0 && (info.st_mode & 0777) == 0600);
    const char* text = fileText(cfg);
    CHECK(contains(text, "EsdCnt=2"));
    CHECK(contains(text, "0=ER012345678"));
    CHECK(contains(text, "1=ER000000009"));
    CHECK(contains(text, "ProblemSubDir=PROBLEM"));
    CHECK(!contains(drainLog(), kKey));

    /* Write Options with only "Print Z At Memory full" sends 02; Print X
     * Report with All sends 1 to 9999 (open-ended on the wire) and remembers
     * XType 0; Send S File To Server with iLastZSend 0 starts at day 1. */
    CHECK(PrintZReport(kSerial, "") == 0); /* closes day 1 on the ESD */
    forgetSentDays(cfg);
    out = runConsole(
        "click DllCmdPop/btnWriteOption\n"
        "check DllWriteOptions/chkPrnZ24h 0\n"
        "check DllWriteOptions/chkPrnZMf 1\n"
        "check DllWriteOptions/chkChkbBZ 0\n"
        "click DllWriteOptions/btnWrite\n"
        "message\n"
        "click DllWriteOptions/btnClose\n"
        "click DllCmdPop/btnPrintXReport\n"
        "check DllPrintXRpt/rbAll 1\n"
        "click DllPrintXRpt/btnPrint\n"
        "message\n"
        "click DllCmdPop/btnSendSFile\n"
        "message\n"
        "click DllCmdPop/btnClose\n");
    CHECK(contains(out, "message: Write Options to ESD OK"));
    CHECK(contains(out, "message: Print X Report OK"));
    CHECK(contains(out, "message: Send S File To Server Fail"));
    CHECK(!contains(out, "timeout"));
    snprintf(stateFile, sizeof stateFile, "%s/esd.state", home);
    CHECK(contains(fileText(stateFile), "options 2\n"));
    CHECK(contains(fileText(errFile), "printed: X REPORT 0001-FFFF"));
    text = fileText(cfg);
    CHECK(contains(text, "prnZMf=1"));
    CHECK(contains(text, "prnZ24h=0"));
    CHECK(contains(text, "XType=0"));
    const char* log = drainLog();
    fprintf(stderr, "--- log:\n%s", log);
    /* The walk begins with day 1 (its S file is there, the tax server is not). */
    CHECK(contains(log, "Sending S files: Z 0001 not accepted"));
    CHECK(!contains(log, "Z 0000"));
    CHECK(!contains(log, "for Z 0"));

    /* The small setting dialogs: a number field that holds no number counts
     * as 1; a flag and the header lines reach the ESD; a range dialog
     * remembers its range once the ESD did the work. */
    snprintf(script, sizeof script,
        "click DllCmdPop/btnSetLastSendZNo\n"
        "type DllSendLastZNo/edtLastZSend twelve\n"
        "click DllSendLastZNo/btnOk\n"
        "message\n"
        "click DllCmdPop/btnSetPopDlgFlag\n"
        "check DllSetFlag/chkPopDlg 0\n"
        "click DllSetFlag/btnOk\n"
        "message\n"
        "click DllCmdPop/btnHeader\n"
        "click DllSetHeader/btnRead\n"
        "type DllSetHeader/edtHead1 CORNER SHOP\n"
        "type DllSetHeader/cmbAlignment1 Right\n"
        "click DllSetHeader/btnWrite\n"
        "message\n"
        "type DllSetHeader/edtHead1 changed\n"
        "click DllSetHeader/btnRead\n"
        "value DllSetHeader/edtHead1\n"
        "click DllSetHeader/btnClose\n"
        "click DllCmdPop/btnReprintZByNo\n"
        "type DllReprintZRptByNo/edtNoFrom 1\n"
        "type DllReprintZRptByNo/edtNoTo 1\n"
        "click DllReprintZRptByNo/btnOk\n"
        "message\n"
        "click DllCmdPop/btnReadFisByNo\n"
        "type DllReadFisRptByNo/edtNoFrom 1\n"
        "type DllReadFisRptByNo/edtNoTo 1\n"
        "click DllReadFisRptByNo/btnOk\n"
        "type /fileNameEdit %s/fiscal.txt\n"
        "accept\n"
        "message\n"
        "click DllCmdPop/btnClose\n", home);
    out = runConsole(script);
    CHECK(contains(out, "message: Set Last Send ZNo OK"));
    CHECK(contains(out, "message: Set popup dialogs flag OK"));
    CHECK(contains(out, "message: Write Header OK"));
    CHECK(contains(out, "value edtHead1: CORNER SHOP"));
    CHECK(contains(out, "message: Reprint Z Report By No OK"));
    CHECK(contains(out, "message: Read Fiscal Report By No OK"));
    /* The report file as chosen, the second one named after it. */
    char reportFile[600];
    struct stat report;
    snprintf(reportFile, sizeof reportFile, "%s/fiscal.txt", home);
    CHECK(stat(reportFile, &report) == 0);
    snprintf(reportFile, sizeof reportFile, "%s/fiscal.txt_log.txt", home);
    CHECK(stat(reportFile, &report) == 0);
    CHECK(!contains(out, "timeout"));
    text = fileText(cfg);
    CHECK(contains(text, "lastZSend=1\r\n") || contains(text, "lastZSend=1\n"));
    CHECK(contains(text, "flgPopDlg=0"));
    CHECK(contains(text, "[ReprintZReport]"));

    /* The report windows over a document signed in the open day: the
     * e-report's totals closed by "ToTAL", the financial report of today
     * printed on the ESD. */
    char document[512];
    char output[SEALAPI_SIGN_BUFFER];
    snprintf(document, sizeof document, "%s/invoice.txt", home);
    writeText(document, "INVOICE 15\r\nTOTAL 12.40\r\n\x1D"
                        "123456789;AB-12345;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR");
    memset(output, 0, sizeof output);
    CHECK(GetSignEx(kSerial, document, "1D", 0, output) == 0);
    out = runConsole(
        "click DllCmdPop/btnEReport\n"
        "click DllEReport/btnSearch\n"
        "rows DllEReport/grdTotal\n"
        "click DllEReport/btnCancel\n"
        "click DllCmdPop/btnFinancialReport\n"
        "check DllFinReport/rbFourth 1\n"
        "click DllFinReport/btnPrintOnEsd\n"
        "message\n"
        "rows DllFinReport/grdReport\n"
        "click DllFinReport/btnCancel\n"
        "click DllCmdPop/btnGetAllLostZ\n"
        "message\n"
        "message\n"
        "click DllCmdPop/btnClose\n");
    CHECK(contains(out, "row grdTotal: 0002|1|10.00|0.00|0.00|0.00|0.00|2.40|0.00|0.00|0.00|12.40"));
    CHECK(contains(out, "row grdTotal: ToTAL|1|10.00|0.00|0.00|0.00|0.00|2.40|0.00|0.00|0.00|12.40"));
    CHECK(contains(out, "message: Print Financial Report on ESD OK"));
    CHECK(contains(out, "row grdReport: TOTAL NO DOCUMENTS|1"));
    CHECK(contains(out, "row grdReport: REVENUE|12.40"));
    CHECK(contains(out, "message: Get All Lost Z Report may be cost much time,please donnot operation until finish\n"
                        "message: Get All Lost Z Report OK"));
    CHECK(!contains(out, "timeout"));

    eReportPrintAndSave();

    kill(simulator, SIGTERM);
    waitpid(simulator, NULL, 0);
}

/* An ESD that refuses: its text comes up in the ESD message box, which is
 * set to close itself after five seconds. */
static void esdMessageBox(const char* esdsim) {
    char errFile[512];
    pid_t simulator = 0;
    snprintf(errFile, sizeof errFile, "%s/refusing.err", home);
    int port = startSimulator(esdsim, kRefusing, "refusing.state", errFile, "PAPER JAM", &simulator);
    CHECK(SetCommParam(kRefusing, "127.0.0.1", port, "", 0) == 0);
    CHECK(SetPopDlgFlg(kRefusing, 0) == 0);
    scriptWindows("timer DllShowMsg/autoCloseTimer\nmessage\n");
    CHECK(PrintZReport(kRefusing, "") == -2);
    const char* out = scriptRecord();
    CHECK(contains(out, "timer autoCloseTimer: 5000"));
    CHECK(contains(out, "message: PAPER JAM"));
    kill(simulator, SIGTERM);
    waitpid(simulator, NULL, 0);
}

/* The box closes by itself, nobody pressing OK: the plugin called directly
 * with a short time and a host that offers nothing. */
static void nothing(const char* a, SealTextSink sink, void* ctx) {
    (void)a;
    sink(ctx, "", 0);
}
static void noForm(const char* a, const char* b, const char* fallback, SealTextSink sink, void* ctx) {
    (void)a;
    (void)b;
    sink(ctx, fallback, strlen(fallback));
}
static int32_t noWrite(const char* a, const char* b, const char* c) {
    (void)a;
    (void)b;
    (void)c;
    return -1;
}
static int32_t noRegistry(void) { return -1; }
static void noSerials(SealTextSink sink, void* ctx) { sink(ctx, "", 0); }
static int64_t noLastZ(const char* a) {
    (void)a;
    return -1;
}
static int32_t noKey(const char* a) {
    (void)a;
    return 0;
}
static int32_t noUrl(void) { return 0; }
static void noLog(const char* a) { (void)a; }

static SealConsolePlugin boxes;

static void* informFromThread(void* shown) {
    *(int32_t*)shown = boxes.inform("from another thread", "Information", 200);
    return NULL;
}

static void selfClosingBox(const char* pluginFile) {
    void* plugin = dlopen(pluginFile, RTLD_NOW | RTLD_LOCAL);
    CHECK(plugin != NULL);
    if (plugin == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return;
    }
    SealConsoleEntry entry;
    *(void**)&entry = dlsym(plugin, SEAL_CONSOLE_ENTRY);
    CHECK(entry != NULL);
    SealConsoleHost host = {SEAL_CONSOLE_ABI_VERSION, nothing, noForm, noForm, noWrite, noRegistry, noSerials,
                            noLastZ, noKey, noUrl, noLog, NULL, NULL, NULL};
    SealConsolePlugin table;
    memset(&table, 0, sizeof table);
    table.version = SEAL_CONSOLE_ABI_VERSION + 1;
    CHECK(entry(&host, &table) != 0); /* a table of another version is refused */
    table.version = SEAL_CONSOLE_ABI_VERSION;
    CHECK(entry(&host, &table) == 0);
    scriptWindows("timer DllShowMsg/autoCloseTimer\nclosed DllShowMsg\n");
    CHECK(table.inform("closing by itself", "Information", 300) == 0);
    const char* out = scriptRecord();
    CHECK(contains(out, "timer autoCloseTimer: 300"));
    CHECK(contains(out, "closed DllShowMsg"));

    /* Another thread of a program without Qt: Qt cannot make its
     * application there once this thread had one, so the box is refused, not
     * the program brought down; the library then answers without it. */
    pthread_t other;
    int32_t shown = 0;
    boxes = table;
    CHECK(pthread_create(&other, NULL, informFromThread, &shown) == 0);
    CHECK(pthread_join(other, NULL) == 0);
    CHECK(shown == SEAL_CONSOLE_NOT_SHOWN);
}

static void* consoleFromThread(void* result) {
    *(int32_t*)result = GetPopupControl(kSerial, "");
    return NULL;
}

/* The library's console asked for on a second thread of a program without
 * Qt, after the first showed windows: answered without a window, and why. */
static void consoleOnAnotherThread(void) {
    pthread_t other;
    int32_t result = -1;
    CHECK(pthread_create(&other, NULL, consoleFromThread, &result) == 0);
    CHECK(pthread_join(other, NULL) == 0);
    CHECK(result == 0);
    const char* log = drainLog();
    CHECK(contains(log, "No window for Command Control: windows are shown on one thread"));
}

/* A display that answers (an X display's abstract socket, listening, never
 * speaking) and nothing more; its number. Kept open until the program ends. */
static int answeringDisplay(void) {
    for (int number = 6000 + (int)(getpid() % 1000); number < 7100; ++number) {
        struct sockaddr_un address;
        memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        int length = snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + (size_t)length);
        if (fd >= 0 && bind(fd, (struct sockaddr*)&address, size) == 0 && listen(fd, 8) == 0) {
            return number;
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    exit(2);
}

/* Without a window: the windowless answers, and the log says why (reason). */
static void windowless(const char* esdsim, const char* reason) {
    char errFile[512];
    char expected[256];
    pid_t simulator = 0;
    snprintf(errFile, sizeof errFile, "%s/refusing.err", home);
    int port = startSimulator(esdsim, kRefusing, "refusing.state", errFile, "PAPER JAM", &simulator);
    CHECK(SetCommParam(kRefusing, "127.0.0.1", port, "", 0) == 0);
    CHECK(SetPopDlgFlg(kRefusing, 0) == 0);
    CHECK(GetPopupControl(kRefusing, "") == 0);
    CHECK(PrintEReport() == 0);
    CHECK(FinancialReport() == 0);
    CHECK(PrintZReport(kRefusing, "") == -2);
    const char* log = drainLog();
    fprintf(stderr, "--- log:\n%s", log);
    const char* windows[] = {"Command Control", "E report", "Financial report", "Information"};
    for (size_t i = 0; i < sizeof windows / sizeof windows[0]; ++i) {
        snprintf(expected, sizeof expected, "No window for %s: %s", windows[i], reason);
        CHECK(contains(log, expected));
    }
    CHECK(contains(log, "Information: PAPER JAM"));
    kill(simulator, SIGTERM);
    waitpid(simulator, NULL, 0);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s display ESDSIM PLUGIN | headless|noplugin|unreachable|switchedoff ESDSIM\n", argv[0]);
        return 2;
    }
    snprintf(home, sizeof home, "/tmp/sealconsole-XXXXXX");
    if (mkdtemp(home) == NULL) {
        return 2;
    }
    /* sealapidll.cfg lives in the host program's folder; this one is ours alone. */
    setenv("SEALAPI_HOME", home, 1);
    /* No print server, so no printer: a print goes into a file, never onto paper. */
    snprintf(path, sizeof path, "%s/no-print-server", home);
    setenv("CUPS_SERVER", path, 1);
    connectLog();
    if (strcmp(argv[1], "display") == 0 && argc >= 4) {
        consoleScenarios(argv[2]);
        esdMessageBox(argv[2]);
        consoleOnAnotherThread();
        selfClosingBox(argv[3]);
    } else if (strcmp(argv[1], "headless") == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        windowless(argv[2], "no display");
    } else if (strcmp(argv[1], "unreachable") == 0) {
        /* A display is named that is not there: Qt would end the program. */
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", ":9731", 1);
        windowless(argv[2], "the display :9731 does not answer");
    } else if (strcmp(argv[1], "switchedoff") == 0) {
        /* A display and the plugin are there, but the program keeps the windows away. */
        setenv(SEALAPI_WINDOWS_SWITCH, "0", 1);
        windowless(argv[2], "the program keeps the library's windows away");
    } else if (strcmp(argv[1], "noplugin") == 0) {
        /* A display is there but no plugin was built. */
        char display[32];
        snprintf(display, sizeof display, ":%d", answeringDisplay());
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", display, 1);
        windowless(argv[2], "no window plugin");
    } else {
        return 2;
    }
    char command[600];
    snprintf(command, sizeof command, "rm -rf '%s'", home);
    if (system(command) != 0) {
        fprintf(stderr, "could not remove %s\n", home);
    }
    if (ctestFailures != 0) {
        fprintf(stderr, "%d check(s) failed\n", ctestFailures);
        return 1;
    }
    printf("console checks passed\n");
    return 0;
}
