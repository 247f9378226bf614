/* Small helpers shared by the C tests: a failure count, whole-file text write and read, and a
   launcher for the ESD simulator. writeText ends the process with status 2 when it cannot open the
   file, while readText returns -1 so callers can treat an unreadable file as empty. startEsdsim
   forks the simulator, waits for its first line and returns the port it listens on. */
#define _POSIX_C_SOURCE 200809L

#include "ctestkit.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int ctestFailures = 0;

void writeText(const char* path, const char* text) {
    FILE* file = fopen(path, "wb");
    if (file == NULL) {
        fprintf(stderr, "cannot write %s\n", path);
        exit(2);
    }
    fputs(text, file);
    fclose(file);
}

long readText(const char* path, char* buffer, size_t size) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        return -1;
    }
    /* At most size - 1 bytes are read so the terminator fits, and longer files are cut short
       without notice. */
    size_t got = fread(buffer, 1, size - 1, file);
    buffer[got] = '\0';
    fclose(file);
    return (long)got;
}

/* The first line the simulator prints is "127.0.0.1:PORT". */
int startEsdsim(const char* program, const char* serial, const char* stateFile, const char* errFile,
                const char* refuse, pid_t* pid) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        exit(2);
    }
    *pid = fork();
    if (*pid == 0) {
        const char* args[16];
        int n = 0;
        args[n++] = program;
        args[n++] = "--serial";
        args[n++] = serial;
        args[n++] = "--listen";
        args[n++] = "127.0.0.1:0";
        args[n++] = "--state";
        args[n++] = stateFile;
        /* Without an error file the simulator runs quiet; with one, its stderr goes there,
           truncated and readable by the owner only. */
        if (errFile == NULL) {
            args[n++] = "--quiet";
        } else {
            int err = open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) {
                dup2(err, STDERR_FILENO);
            }
        }
        if (refuse != NULL) {
            args[n++] = "--refuse";
            args[n++] = refuse;
        }
        args[n] = NULL;
        /* Listening on port 0 lets the system pick a free port, which the parent learns from this
           pipe. */
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        execv(program, (char* const*)args);
        _exit(127);
    }
    close(pipeFds[1]);
    FILE* out = fdopen(pipeFds[0], "r");
    char line[128] = {0};
    if (out == NULL || fgets(line, sizeof line, out) == NULL) {
        fprintf(stderr, "the simulator printed nothing\n");
        exit(2);
    }
    const char* colon = strrchr(line, ':');
    return colon != NULL ? atoi(colon + 1) : 0;
}
