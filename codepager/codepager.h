/*
 * codepager.h - re-encodes text between the station's character sets.
 *
 * The station reads documents written in several encodings and hands the
 * signing device text in the Greek code page CP1253; this library does the
 * re-encoding. It has two plain-C exports and keeps no state between calls,
 * so any number of threads may call it at once.
 *
 * Encoding names (letter case does not matter):
 *
 *   "CP1253"            Windows code page 1253 (Greek)
 *   "CP737"             code page 737 (Greek, DOS)
 *   "UTF8"              UTF-8
 *   "UTF7"              UTF-7
 *   "ANSI", "Default"   the system's ANSI code page; the stations run on Greek
 *                       systems, so this is always CP1253 (the library does not
 *                       look at the process locale)
 *   "Unicode"           UTF-16, little-endian
 *   "ASCII"             7-bit ASCII
 *   any other name, including "" (and spellings such as "UTF-8")
 *                       CP1253
 *
 * How a conversion treats the bytes:
 *   - No byte-order mark is written, expected or removed: a BOM in the source
 *     is an ordinary character (U+FEFF) and is converted like any other.
 *   - A character the destination cannot hold becomes '?' (written in the
 *     destination encoding, so "?\0" for "Unicode") and conversion goes on.
 *   - Source bytes that are not valid in the source encoding (a byte CP1253
 *     leaves undefined, a broken UTF-8 sequence, a lone UTF-16 surrogate, a
 *     byte above 0x7F in ASCII) also become one '?' each and conversion goes
 *     on; an incomplete character at the very end becomes a single '?'.
 *     A conversion therefore never fails because of the text itself.
 *   - NUL bytes are ordinary characters; neither function stops at them.
 *
 * Results: 0 on success, -1 on any failure. No C++ exception leaves the
 * library.
 */
#ifndef CODEPAGER_CODEPAGER_H
#define CODEPAGER_CODEPAGER_H

#include <stdint.h>

/* Only the two functions below leave the library; everything else is hidden. */
#if defined(_WIN32)
#  if defined(CODEPAGER_BUILD)
#    define CODEPAGER_API __declspec(dllexport)
#  else
#    define CODEPAGER_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define CODEPAGER_API __attribute__((visibility("default")))
#else
#  define CODEPAGER_API
#endif

/* The 32-bit Windows build keeps the stdcall convention its callers expect. */
#if defined(_WIN32) && !defined(_WIN64)
#  define CODEPAGER_CALL __stdcall
#else
#  define CODEPAGER_CALL
#endif

#define CODEPAGER_OK 0
#define CODEPAGER_FAILED (-1)

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Converts the first n bytes of buffer from sourceName to destName and writes
 * the result back into buffer, in place.
 *
 * buffer must hold at least n + 1 bytes: exactly n + 1 bytes are written,
 * namely the first n + 1 bytes of the converted text, and zero bytes where the
 * converted text is shorter. A longer result (Greek CP1253 text grows in
 * UTF-8) is cut after n + 1 bytes, even in the middle of a character; the
 * rest is dropped. Byte n of the buffer is not read as input.
 *
 * Returns 0 on success. Returns -1 when buffer, sourceName or destName is
 * NULL, when n is negative, or when the system cannot convert between the two
 * encodings or runs out of memory; buffer is then left unchanged.
 * The library keeps no pointer to buffer or to the names after the call.
 */
CODEPAGER_API int32_t CODEPAGER_CALL CPConvertBuf(const char* sourceName, const char* destName, void* buffer,
                                                  int32_t n);

/*
 * Reads the whole file inFile, converts it from sourceName to destName and
 * writes the result to outFile, creating it or replacing an existing file.
 *
 * The result is first written to a new file in outFile's folder and then
 * renamed over outFile, so outFile is either the old file or the complete new
 * one, never a partial write. inFile and outFile may name the same file.
 * outFile is always a new file: it gets mode 0644 less the process umask,
 * also when it replaces a file that had another mode.
 *
 * Returns 0 on success. Returns -1 when a name or path is NULL, when inFile is
 * not a readable regular file, when outFile cannot be written (its folder is
 * missing or not writable, or outFile is a folder), or when the system cannot
 * convert between the two encodings; outFile is then left as it was.
 */
CODEPAGER_API int32_t CODEPAGER_CALL CPConvertFile(const char* sourceName, const char* destName, const char* inFile,
                                                   const char* outFile);

#ifdef __cplusplus
}
#endif

#endif /* CODEPAGER_CODEPAGER_H */
