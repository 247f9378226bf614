/* One call into each installed library; exit 0 when all three answer. */
#include <stdio.h>
#include <string.h>

#include "codepager/codepager.h"
#include "cryptbridge/cryptbridge.h"
#include "sealapi/sealapi.h"

/* Each library gets one call; a failing check prints its own line and sets failed, so the exit
   status is 0 only when all three pass. */
int main(void) {
    unsigned char key[32] = {1};
    unsigned char iv[16] = {2};
    /* Fifteen characters plus the terminating null fill exactly 16 bytes, one whole AES block, as
       a CBC cipher without padding needs. */
    const unsigned char plain[16] = "sixteen bytes!!";
    unsigned char sealed[16];
    unsigned char opened[16];
    char text[4] = "abc";
    int failed = 0;
    if (CreateCommObj() != 1) {
        puts("sealapi: CreateCommObj did not answer 1");
        failed = 1;
    }
    if (AES256CBCNoPaddingEncrypt(key, iv, sealed, plain, 16) != 1 ||
        AES256CBCNoPaddingDecrypt(key, iv, opened, sealed, 16) != 1 || memcmp(opened, plain, 16) != 0) {
        puts("cryptbridge: AES round trip failed");
        failed = 1;
    }
    /* The conversion works in place on a 3-byte buffer; ASCII text must come out of a UTF-8
       conversion unchanged. */
    if (CPConvertBuf("ASCII", "UTF8", text, 3) != CODEPAGER_OK || strcmp(text, "abc") != 0) {
        puts("codepager: ASCII to UTF-8 failed");
        failed = 1;
    }
    return failed;
}
