/*
 * sealdemo - a business program's first conversation with an ESD through
 * libsealapi: register the device, read its information and status, sign an
 * invoice (filed as A, B and E records in a record folder and its backup),
 * print an X report of the day and, given the tax server's URL, close the day:
 * Z report, C, D and S records, and the encrypted S file sent to the server.
 *
 *   sealdemo [--console [--language FILE]] HOST PORT SERIAL WORKDIR [GSIS-URL]
 *
 * WORKDIR receives the information file, the invoice and the two record
 * folders. With --console the library's own "Command Control" window opens at
 * the end, for the services a program without windows of its own leaves to
 * it (when a display is there), in the language of FILE when one is named
 * (the library's sealapi_gk.lng for Greek). Exit status 0 when every step
 * succeeded, 1 otherwise.
 */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sealapi/sealapi.h"

/* The key the tax server would decrypt this ESD's day summaries with. */
static const char* kAesKey = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

/* The invoice's E data: issuer and customer tax numbers, card, document type,
 * series, number, net amounts A-E, VAT A-D, total, currency. */
static const char* kEData = "123456789;AB-12345;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR";

static int failures = 0;

static void step(const char* what, int32_t result, int32_t expected) {
    printf("%-34s %s (%d)\n", what, result == expected ? "ok" : "FAILED", (int)result);
    if (result != expected) {
        ++failures;
    }
}

static void printFile(const char* path) {
    char line[512];
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        return;
    }
    while (fgets(line, sizeof line, file) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        printf("    %s\n", line);
    }
    fclose(file);
}

/* Lists the files of every Z folder of one ESD in a record folder. */
static void listRecords(const char* root, const char* serial) {
    char folder[1024];
    DIR* days;
    struct dirent* day;
    snprintf(folder, sizeof folder, "%s/%s", root, serial);
    days = opendir(folder);
    if (days == NULL) {
        printf("    (no records under %s)\n", folder);
        return;
    }
    while ((day = readdir(days)) != NULL) {
        char dayFolder[2048];
        DIR* files;
        struct dirent* file;
        if (day->d_name[0] == '.') {
            continue;
        }
        snprintf(dayFolder, sizeof dayFolder, "%s/%s", folder, day->d_name);
        files = opendir(dayFolder);
        while (files != NULL && (file = readdir(files)) != NULL) {
            if (file->d_name[0] != '.') {
                printf("    %s/%s\n", dayFolder, file->d_name);
            }
        }
        if (files != NULL) {
            closedir(files);
        }
    }
    closedir(days);
}

static int writeInvoice(const char* path) {
    FILE* file = fopen(path, "wb");
    if (file == NULL) {
        return 0;
    }
    /* The printed invoice, the E-data separator (byte 1Dh), then the E data. */
    fputs("SEALDEMO LTD\r\nINVOICE A 15\r\n1 x SERVICE           10.00\r\nVAT 24%               2.40\r\n"
          "TOTAL                 12.40\r\n",
          file);
    fputc(0x1D, file);
    fputs(kEData, file);
    return fclose(file) == 0;
}

int main(int argc, char** argv) {
    const char *host, *serial, *work, *url;
    int port;
    char info[1024], abc[1024], backup[1024], invoice[1024];
    char status[SEALAPI_STATUS_BUFFER];
    char signature[SEALAPI_SIGN_BUFFER];

    const char* language = NULL;
    const int console = argc > 1 && strcmp(argv[1], "--console") == 0;
    if (console) {
        --argc;
        ++argv;
        if (argc > 2 && strcmp(argv[1], "--language") == 0) {
            language = argv[2];
            argc -= 2;
            argv += 2;
        }
    }
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: sealdemo [--console [--language FILE]] HOST PORT SERIAL WORKDIR [GSIS-URL]\n");
        return 2;
    }
    host = argv[1];
    port = atoi(argv[2]);
    serial = argv[3];
    work = argv[4];
    url = argc == 6 ? argv[5] : "";
    snprintf(info, sizeof info, "%s/esdinfo.ini", work);
    snprintf(abc, sizeof abc, "%s/abc", work);
    snprintf(backup, sizeof backup, "%s/abc_backup", work);
    snprintf(invoice, sizeof invoice, "%s/invoice.txt", work);

    printf("ESD %s at %s:%d\n", serial, host, port);
    CreateCommObj();
    step("register the ESD", SetCommParam(serial, host, port, kAesKey, 0), 0);

    step("read its information", GetEsdInfo(serial, info), 0);
    printFile(info);

    memset(status, 0, sizeof status);
    step("read its status", GetESDStatus(serial, status), 0);
    if (strlen(status) >= 16) {
        printf("    status bytes %.6s, open fiscal day %.4s, signatures today %.6s\n", status, status + 12,
               status + 6);
    }

    mkdir(abc, 0755);
    mkdir(backup, 0755);
    step("set the record folders", SetSignParam(abc, backup, url), 0);
    if (!writeInvoice(invoice)) {
        fprintf(stderr, "cannot write %s\n", invoice);
        return 1;
    }
    memset(signature, 0, sizeof signature);
    step("sign the invoice", GetSignEx(serial, invoice, "1D", 0, signature), 0);
    printf("    signature: %s\n", signature);
    printf("    records:\n");
    listRecords(abc, serial);
    listRecords(backup, serial);

    step("print the X report of the day", PrintXReport(serial, 1, 9999), 0);

    if (url[0] != '\0') {
        /* The server has accepted nothing of this ESD yet: the walk starts at day 1. */
        step("close the day and send its S file", PrintZReportEx(serial, ""), 0);
        printf("    records:\n");
        listRecords(abc, serial);
    }

    if (console) {
        if (language != NULL) {
            step("choose the windows' language", SetLangFile(language), 0);
        }
        GetPopupControl(serial, "");
    }
    FreeCommObj();
    printf("%s\n", failures == 0 ? "done" : "some steps failed");
    return failures == 0 ? 0 : 1;
}
