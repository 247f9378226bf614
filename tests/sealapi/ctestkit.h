/*
 * What the plain C test programs over libsealapi share: checks that count
 * their failures, small files read and written whole, and the simulated ESD.
 */
#ifndef SEAL_TESTS_CTESTKIT_H
#define SEAL_TESTS_CTESTKIT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

extern int ctestFailures;

#define CHECK(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
            ++ctestFailures;                                                               \
        }                                                                                  \
    } while (0)

#define CHECK_RESULT(call, expected)                                                                  \
    do {                                                                                              \
        int32_t got_ = (call);                                                                        \
        if (got_ != (expected)) {                                                                     \
            fprintf(stderr, "%s:%d: %s gave %d, expected %d\n", __FILE__, __LINE__, #call, (int)got_, \
                    (int)(expected));                                                                 \
            ++ctestFailures;                                                                          \
        }                                                                                             \
    } while (0)

/* Writes the text as the whole file; ends the program when it cannot. */
void writeText(const char* path, const char* text);
/* The file's bytes into buffer, NUL-terminated; their count, or -1. */
long readText(const char* path, char* buffer, size_t size);

/* Starts esdsim on 127.0.0.1 for the serial with its fiscal memory in
 * stateFile and returns its port. Its log goes to errFile, or nowhere when
 * that is NULL; refuse, when not NULL, is the text it refuses every command
 * with. */
int startEsdsim(const char* program, const char* serial, const char* stateFile, const char* errFile,
                const char* refuse, pid_t* pid);

#endif
