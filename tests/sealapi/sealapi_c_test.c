/*
 * The device library as a business program sees it: plain C, linked against
 * libsealapi alone, driving a simulated ESD on 127.0.0.1.
 */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ctestkit.h"
#include "sealapi/sealapi.h"

/* The one serial the simulator is started with and registered under; checkFiledDocument also looks
   for it as the record folder's name and inside the filed E record. */
static const char* kSerial = "ER012345678";
static const char* kKey = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
/* E data of seventeen fields whose third field is empty; in the filed E record that field holds
   kSerial, which is what checkFiledDocument's prefix test looks for. */
static const char* kEData = "123456789;AB-12345;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR";

/* Filled in by mkdtemp in main before any other function runs; every helper builds its paths below
   it, and main removes the whole tree at the end. */
static char home[256];

/* A port on 127.0.0.1 where nothing listens: bound, never listening, released. */
static int closedPort(void) {
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    int port = 0;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* Binding to port 0 lets the system choose a free port, which getsockname then reads back; on
       any failure the result stays 0. */
    if (fd >= 0 && bind(fd, (struct sockaddr*)&address, sizeof address) == 0 &&
        getsockname(fd, (struct sockaddr*)&address, &length) == 0) {
        port = ntohs(address.sin_port);
    }
    /* The socket is closed without ever listening, so a connection to the returned port is
       refused. */
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

/* The one file of the folder whose name ends with suffix, into name. */
static int findRecord(const char* folder, const char* suffix, char* name, size_t size) {
    DIR* dir = opendir(folder);
    struct dirent* entry;
    int found = 0;
    if (dir == NULL) {
        return 0;
    }
    /* Each match overwrites name, so with several matches name holds the last one read; the
       returned count lets the caller insist on exactly one. */
    while ((entry = readdir(dir)) != NULL) {
        size_t length = strlen(entry->d_name);
        /* The strict greater-than keeps a file named just the suffix, such as "_a.txt", from
           matching. */
        if (length > strlen(suffix) && strcmp(entry->d_name + length - strlen(suffix), suffix) == 0) {
            snprintf(name, size, "%s/%s", folder, entry->d_name);
            ++found;
        }
    }
    closedir(dir);
    return found;
}

/* Checks the three records that one signed document leaves under root/serial/0001. The A record
   holds the document body, the B record holds the signature text before its first '/' followed by
   CRLF, and the E record begins with the two tax numbers and then the serial. */
static void checkFiledDocument(const char* root, const char* signature) {
    char folder[400], name[700], content[2048];
    char expectedB[1100];
    const char* slash = strchr(signature, '/');
    snprintf(folder, sizeof folder, "%s/%s/0001", root, kSerial);
    CHECK(findRecord(folder, "_a.txt", name, sizeof name) == 1);
    CHECK(readText(name, content, sizeof content) > 0 && strcmp(content, "INVOICE 15\r\nTOTAL 12.40\r\n") == 0);
    CHECK(findRecord(folder, "_b.txt", name, sizeof name) == 1);
    CHECK(slash != NULL);
    if (slash != NULL) {
        /* For a signature "XYZ/rest" the expected B record is "XYZ\r\n"; the precision taken from
           the slash's offset stops the copy there. */
        snprintf(expectedB, sizeof expectedB, "%.*s\r\n", (int)(slash - signature), signature);
        CHECK(readText(name, content, sizeof content) > 0 && strcmp(content, expectedB) == 0);
    }
    CHECK(findRecord(folder, "_e.txt", name, sizeof name) == 1);
    CHECK(readText(name, content, sizeof content) > 0 && strstr(content, "123456789;AB-12345;ER012345678;") == content);
}

static void signDocuments(void) {
    char aFile[300], eFile[300], document[300], abc[300], backup[300];
    char output[SEALAPI_SIGN_BUFFER];

    snprintf(abc, sizeof abc, "%s/abc", home);
    snprintf(backup, sizeof backup, "%s/backup", home);
    /* The mkdir results are ignored; in a fresh mkdtemp home both folders are new. */
    mkdir(abc, 0755);
    mkdir(backup, 0755);
    CHECK_RESULT(SetSignParam(abc, backup, "http://127.0.0.1:9/"), 0);

    snprintf(aFile, sizeof aFile, "%s/doc_a.txt", home);
    snprintf(eFile, sizeof eFile, "%s/doc_e.txt", home);
    writeText(aFile, "RECEIPT 1\r\n");
    /* The A and E parts come as two separate files; the output must contain a '/', the separator
       that checkFiledDocument later splits on. */
    writeText(eFile, "123456789;AB-12345;;;;;;;173;A;1;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0");
    memset(output, 0, sizeof output);
    CHECK_RESULT(GetSign(kSerial, aFile, eFile, 0, output), 0);
    CHECK(strchr(output, '/') != NULL);

    /* GetSignEx: body, the separator 0x1D, then the E data; filed in both trees. */
    snprintf(document, sizeof document, "%s/invoice.txt", home);
    {
        char text[512];
        /* Body and E data are joined by the byte 0x1D, and GetSignEx is given "1D" as the
           separator; checkFiledDocument expects the part before it to be filed unchanged as the A
           record. */
        snprintf(text, sizeof text, "INVOICE 15\r\nTOTAL 12.40\r\n\x1D%s", kEData);
        writeText(document, text);
    }
    memset(output, 0, sizeof output);
    CHECK_RESULT(GetSignEx(kSerial, document, "1D", 0, output), 0);
    /* The record folder and its backup must both hold the same three records for this signature. */
    checkFiledDocument(abc, output);
    checkFiledDocument(backup, output);
}

static void callEveryDeviceExport(void) {
    /* One buffer is reused for the information file, the status, the date-time and the Z report
       text; each memset clears what the call before left. */
    char output[SEALAPI_USBDEVS_BUFFER];
    char info[300], report[300], reportLog[300], zFile[300];
    snprintf(info, sizeof info, "%s/info.ini", home);
    snprintf(zFile, sizeof zFile, "%s/z.txt", home);
    snprintf(report, sizeof report, "%s/fiscal.txt", home);
    snprintf(reportLog, sizeof reportLog, "%s/fiscal.txt_log.txt", home);

    memset(output, 0, sizeof output);
    CHECK_RESULT(GetEsdInfo(kSerial, info), 0);
    CHECK(readText(info, output, sizeof output) > 0 && strstr(output, "SerialNumber=ER012345678") != NULL);

    memset(output, 0, sizeof output);
    CHECK_RESULT(GetESDStatus(kSerial, output), 0);
    CHECK(strlen(output) >= 16);
    memset(output, 0, sizeof output);
    CHECK_RESULT(GetEsdDateTime(kSerial, output), 0);
    /* The date-time comes back as 12 characters and is sent straight back unchanged with
       SetEsdDateTime. */
    CHECK(strlen(output) == 12);
    CHECK_RESULT(SetEsdDateTime(kSerial, output), 0);
    CHECK_RESULT(WriteHeadInfo(kSerial, info), 0);
    CHECK_RESULT(WriteOptions(kSerial, "01"), 0);
    CHECK_RESULT(PrintXReport(kSerial, 1, 9999), 0);
    /* Close the day so that there is a Z report to reprint and report on. */
    CHECK_RESULT(PrintZReport(kSerial, zFile), 0);
    CHECK(readText(zFile, output, sizeof output) > 0 && strncmp(output, kSerial, strlen(kSerial)) == 0);
    CHECK_RESULT(ReprintZReportByDate(kSerial, "20240101", "20991231"), 0);
    CHECK_RESULT(ReprintZReportByZNo(kSerial, 1, 1), 0);
    CHECK_RESULT(PrintFiscalReportByDate(kSerial, "20240101", "20991231"), 0);
    CHECK_RESULT(PrintFiscalReportByZNo(kSerial, 1, 1), 0);
    CHECK_RESULT(ReadFiscalReportByDate(kSerial, "20240101", "20991231", report, reportLog), 0);
    CHECK_RESULT(ReadFiscalReportByZNo(kSerial, 1, 1, report, reportLog), 0);
    CHECK_RESULT(Set48hZWarn(kSerial, 0), 0);
    CHECK_RESULT(PrintFinancialReport(kSerial, "240101000000;240101235959;1;1;2;10.00;0;0;0;0;2.40;0;0;0"), 0);
    /* Thirteen fields, one fewer than the report above, give -98. */
    CHECK_RESULT(PrintFinancialReport(kSerial, "1;2;3;4;5;6;7;8;9;10;11;12;13"), -98);
    CHECK_RESULT(SetRefeed(kSerial), 0);
    memset(output, 0, sizeof output);
    CHECK_RESULT(GetUsbDevs(output), 0);
    /* Not registered, so ChkUsbDev answers -1 rather than the -99 that the other device calls
       give. */
    CHECK_RESULT(ChkUsbDev("ER000000000"), -1);
    CHECK_RESULT(TestSendToUSB("no such device"), 0);
    CHECK_RESULT(FinancialReport(), 0);
    CHECK_RESULT(PrintEReport(), 0);
}

/* Result codes that come from the call frame rather than from the ESD: -99 for a device call on an
   unregistered serial, -1 for a setter on one, and -1 when the connection fails or the arguments
   are missing. */
static void checkCodesOfTheFrame(void) {
    char output[SEALAPI_STATUS_BUFFER];
    CHECK_RESULT(GetESDStatus("ER099999999", output), -99);
    CHECK_RESULT(SetPopDlgFlg("ER099999999", 1), -1);
    CHECK_RESULT(SetSyncDtFlg("ER099999999", 1), -1);
    CHECK_RESULT(SetLastSendZNo("ER099999999", 1), -1);
    /* Registered with surrounding blanks: found by device calls, not by the setters. */
    CHECK_RESULT(SetPopDlgFlg("  ER012345678 ", 1), -1);
    memset(output, 0, sizeof output);
    /* Device calls trim the serial, so the blanks and tab around it still reach the simulator. */
    CHECK_RESULT(GetESDStatus("  ER012345678\t", output), 0);
    /* Nothing listens: -1. */
    CHECK_RESULT(SetCommParam("ER011111111", "127.0.0.1", closedPort(), kKey, 0), 0);
    CHECK_RESULT(GetESDStatus("ER011111111", output), -1);
    /* This serial is registered and reachable, so the -1 here comes from the null arguments. */
    CHECK_RESULT(GetSign("ER012345678", NULL, NULL, 0, NULL), -1);
}

int main(int argc, char** argv) {
    pid_t simulator;
    int port;
    /* The simulator executable's path is the only argument; exit status 2 marks a setup failure,
       apart from 1 for failed checks. */
    if (argc < 2) {
        fprintf(stderr, "usage: %s ESDSIM\n", argv[0]);
        return 2;
    }
    /* mkdtemp replaces the six X's in place, so home must be a writable copy rather than the
       literal itself. */
    snprintf(home, sizeof home, "%s", "/tmp/sealapi-c-XXXXXX");
    if (mkdtemp(home) == NULL) {
        return 2;
    }
    {
        char state[300];
        snprintf(state, sizeof state, "%s/esd.state", home);
        /* Starts the simulator for kSerial with its state file inside home; a port above zero
           means it is listening. */
        port = startEsdsim(argv[1], kSerial, state, NULL, NULL, &simulator);
    }
    CHECK(port > 0);

    /* CreateCommObj and FreeCommObj are expected to answer 1, unlike the 0 that the other exports
       give on success. */
    CHECK_RESULT(CreateCommObj(), 1);
    CHECK_RESULT(SetCommParam(kSerial, "127.0.0.1", port, kKey, 0), 0);
    signDocuments();
    callEveryDeviceExport();
    checkCodesOfTheFrame();
    CHECK_RESULT(FreeCommObj(), 1);

    /* The simulator is stopped and reaped before the home that holds its state file is removed. */
    kill(simulator, SIGTERM);
    waitpid(simulator, NULL, 0);
    {
        char command[300];
        /* The single quotes keep the path as one shell word. */
        snprintf(command, sizeof command, "rm -rf '%s'", home);
        if (system(command) != 0) {
            fprintf(stderr, "could not remove %s\n", home);
        }
    }
    printf("%d failures\n", ctestFailures);
    return ctestFailures == 0 ? 0 : 1;
}
