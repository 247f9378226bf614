/*
 * cryptbridge: random bytes, AES-256-CBC, RSA signatures and decryption, a
 * keyed check value and X.509 chain verification behind a plain C interface.
 *
 * Every function is safe to call from several threads at once. No function
 * lets an error escape other than through its result: a null pointer, a
 * negative length, a malformed hexadecimal text or an unreadable file gives
 * the failure result, never a crash.
 *
 * Hexadecimal texts
 *   Inputs named ...Hex are zero-terminated texts of hexadecimal digits, two
 *   per byte, either case. Blanks (space, tab, CR, LF, VT, FF) around the
 *   digits are ignored. A text with an odd number of digits, or with any
 *   character that is not a hexadecimal digit between its first and last
 *   digit, makes the call fail before any cryptography is done. An empty text
 *   is zero bytes. Hexadecimal results are upper case, two digits per byte.
 *
 * RSA keys (RSASign, RSANohashSign, SignVerify)
 *   KeyInMemory non-zero: KeyData is the key itself as PEM text.
 *   KeyInMemory zero:     KeyData is the name of a file holding the PEM text.
 *   Signing needs an RSA private key ("BEGIN PRIVATE KEY" or
 *   "BEGIN RSA PRIVATE KEY"); keys protected by a passphrase are refused,
 *   never prompted for. Verifying accepts an RSA public key ("BEGIN PUBLIC
 *   KEY" or "BEGIN RSA PUBLIC KEY"), an RSA private key, or an X.509
 *   certificate carrying an RSA key ("BEGIN CERTIFICATE"). Keys of any RSA
 *   size are accepted; a signature has as many bytes as the key's modulus.
 *   KeyParam1: with a key in memory, the number of bytes of KeyData to read
 *              (KeyData must hold at least that many); 0 reads up to the
 *              terminating zero; negative fails.
 *   KeyParam2: with a key in memory, reserved and must be 0; any other value
 *              fails, so that a later key encoding can be given a number
 *              without changing what existing callers get.
 *   Both are ignored for a key file.
 *
 * Returned buffers
 *   The texts returned by RSASign, RSANohashSign and RSADecrypt and the bytes
 *   returned by AESDecrypt belong to the library. Each export keeps one
 *   buffer per calling thread: a returned pointer stays valid until the same
 *   export is called again on the same thread, or the thread ends. Callers
 *   never free them and must copy what they want to keep. On failure the
 *   output pointer is set to NULL (and a length output to 0).
 */
#ifndef CRYPTBRIDGE_CRYPTBRIDGE_H
#define CRYPTBRIDGE_CRYPTBRIDGE_H

#include <stdint.h>

/* Calling convention: the 32-bit Windows callers of this interface expect
 * stdcall; everywhere else the platform's C convention is the only one. */
#if defined(_WIN32) && !defined(_WIN64)
#define CRYPTBRIDGE_CALL __stdcall
#else
#define CRYPTBRIDGE_CALL
#endif

/* Only the functions below leave the library; everything else is hidden. */
#if defined(_WIN32)
#if defined(CRYPTBRIDGE_BUILD)
#define CRYPTBRIDGE_API __declspec(dllexport)
#else
#define CRYPTBRIDGE_API __declspec(dllimport)
#endif
#else
#define CRYPTBRIDGE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Fills Buffer[0 .. Count-1] with cryptographically strong random bytes.
 * Buffer: at least Count bytes. Count <= 0 or a null Buffer does nothing.
 * There is no result: when the random generator fails (it only does when the
 * system cannot supply entropy) the buffer is left unchanged, so callers that
 * must know should pre-fill it and check that it changed.
 */
CRYPTBRIDGE_API void CRYPTBRIDGE_CALL GerRandomBytes(unsigned char* Buffer, int32_t Count);

/*
 * AES-256 in CBC mode without padding, encrypting Length bytes of Input into
 * Output. The caller pads; Length must be a multiple of 16 (0 is allowed and
 * writes nothing).
 * Key: 32 bytes. IV: 16 bytes. Input and Output: at least Length bytes each;
 * Output may be the same buffer as Input but must not overlap it otherwise.
 * Exactly Length bytes of Output are written on success, none on failure.
 * Returns 1 done, 0 failed (null pointer, negative Length or one that is not
 * a multiple of 16).
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL AES256CBCNoPaddingEncrypt(const unsigned char* Key,
                                                                   const unsigned char* IV,
                                                                   unsigned char* Output,
                                                                   const unsigned char* Input,
                                                                   int32_t Length);

/* The inverse of AES256CBCNoPaddingEncrypt, with the same rules and results. */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL AES256CBCNoPaddingDecrypt(const unsigned char* Key,
                                                                   const unsigned char* IV,
                                                                   unsigned char* Output,
                                                                   const unsigned char* Input,
                                                                   int32_t Length);

/*
 * Decrypts an AES-256-CBC cipher text made with PKCS #7 padding (the usual
 * padding of AES-CBC: 1 to 16 bytes, each holding the pad length) and removes
 * the padding.
 * KeyHex: 32 bytes (64 digits). IvHex: 16 bytes (32 digits). CipherHex: a
 * whole number of 16-byte blocks, at most 2048 bytes (4096 digits).
 * On success *Plain points to *PlainLength plain bytes in the library's
 * per-thread buffer (see "Returned buffers"); the values passed in through
 * Plain and PlainLength are not read.
 * Returns 1 done, 0 failed (null pointer, bad hexadecimal text, wrong key or
 * IV size, cipher text too long or not whole blocks, bad padding).
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL AESDecrypt(const char* KeyHex,
                                                    const char* IvHex,
                                                    const char* CipherHex,
                                                    const unsigned char** Plain,
                                                    int32_t* PlainLength);

/*
 * RSA signature (PKCS #1 v1.5) over the SHA-256 digest of the bytes of
 * DataHex, the usual "sha256WithRSAEncryption" signature.
 * KeyData, KeyParam1, KeyParam2, KeyInMemory: the private key (see "RSA
 * keys"). A key loaded here also becomes the calling thread's decryption key
 * for RSADecrypt.
 * On success *SignatureHex points to the signature as upper-case hexadecimal
 * text in the library's per-thread buffer (see "Returned buffers").
 * Returns 1 done, 0 failed (null pointer, bad hexadecimal text, key missing,
 * unreadable, protected or not RSA, bad key parameters).
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL RSASign(const char* KeyData,
                                                 int32_t KeyParam1,
                                                 int32_t KeyParam2,
                                                 const char* DataHex,
                                                 int32_t KeyInMemory,
                                                 const char** SignatureHex);

/*
 * As RSASign, but the bytes of DataHex are signed as they are, with no digest
 * and no digest identifier: PKCS #1 v1.5 block type 1 padding around the
 * bytes (what a verifier recovers with a raw RSA public-key operation).
 * The data may have at most the key's modulus size minus 11 bytes.
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL RSANohashSign(const char* KeyData,
                                                       int32_t KeyParam1,
                                                       int32_t KeyParam2,
                                                       const char* DataHex,
                                                       int32_t KeyInMemory,
                                                       const char** SignatureHex);

/*
 * RSA decryption (PKCS #1 v1.5 encryption padding) of the bytes of DataHex.
 * There is no key parameter: the key is the calling thread's decryption key,
 * the private key most recently loaded by RSASign or RSANohashSign on the
 * same thread (a thread that has loaded none cannot decrypt).
 * KeyInMemory must be non-zero: a key file cannot be named here, so key-file
 * mode always fails. KeyParam1 and KeyParam2 are not used.
 * On success *PlainHex points to the plain bytes as upper-case hexadecimal
 * text in the library's per-thread buffer (see "Returned buffers").
 * Returns 1 done, 0 failed (null pointer, bad hexadecimal text, key-file
 * mode, no decryption key on this thread, cipher text that does not decrypt).
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL RSADecrypt(int32_t KeyParam1,
                                                    int32_t KeyParam2,
                                                    const char* DataHex,
                                                    int32_t KeyInMemory,
                                                    const char** PlainHex);

/*
 * Checks an RSASign signature: PKCS #1 v1.5 over the SHA-256 digest of the
 * bytes of DataHex.
 * KeyInMemory, KeyData: the public key, private key or certificate (see "RSA
 * keys"; a key in memory is read up to its terminating zero).
 * Returns 1 when the signature is valid, 0 when it is not valid or the check
 * could not be made (null pointer, bad hexadecimal text, unusable key).
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL SignVerify(int32_t KeyInMemory,
                                                    const char* KeyData,
                                                    const char* SignatureHex,
                                                    const char* DataHex);

/*
 * Keyed check value: the SHA-256 digest of the bytes of DataHex, encrypted
 * with AES-256-CBC without padding under KeyHex (32 bytes) and IvHex
 * (16 bytes), gives 32 bytes; when Size is above 32 they are followed by zero
 * bytes. The first Size bytes, as upper-case hexadecimal text, must equal
 * ExpectedHex exactly (2 * Size digits, upper case, no blanks).
 * Size: 1 or more; Size 16 compares the first 32 digits.
 * Returns 1 equal, 0 not equal or failed (null pointer, bad hexadecimal
 * text, wrong key or IV size, Size below 1).
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL ValueVerify(const char* KeyHex,
                                                     const char* ExpectedHex,
                                                     const char* DataHex,
                                                     const char* IvHex,
                                                     int32_t Size);

/*
 * Verifies the peer certificate in PeerFile against the CA certificate in
 * CaFile, with the certificate in IntermediateFile (when that name is not
 * empty) as an intermediate between them. Only the CA certificate is
 * trusted; the intermediate must itself chain to it. Validity dates are
 * checked against the current time. Revocation is not checked: no
 * revocation list can be given.
 * Format: 0 = each file is a DER certificate (only its first 8192 bytes are
 * read), 1 = each file holds a PEM certificate.
 * *ErrorText is set to an empty text first and, once verification has run, to
 * the crypto library's description of its outcome ("ok" when verified). The
 * text is static: it is never freed and stays valid for the life of the
 * process.
 * Returns 1 verified, 0 not verified, -1 when a certificate cannot be read
 * or verification cannot start (null pointer, unknown Format, missing or
 * malformed file).
 */
CRYPTBRIDGE_API int32_t CRYPTBRIDGE_CALL SslVerifyPeer(int32_t Format,
                                                       const char* CaFile,
                                                       const char* IntermediateFile,
                                                       const char* PeerFile,
                                                       const char** ErrorText);

#ifdef __cplusplus
}
#endif

#endif /* CRYPTBRIDGE_CRYPTBRIDGE_H */
