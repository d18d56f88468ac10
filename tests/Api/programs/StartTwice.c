/* Starts the library, lists the hosts and terminates it, twice. With an argument it then starts it a third time and
 * ends without KeltoTerminate. */
#include <kelto/kelto.h>

#include <stdio.h>

enum { kMostProducts = 16 };

static bool printProgress(void* stream, int32_t phase, int32_t percent)
{
    fprintf(stream, "%d:%d ", (int)phase, (int)percent);
    return false;
}

static int32_t printHosts(void)
{
    char buffers[kMostProducts][KELTO_NAME_SIZE];
    char* names[kMostProducts];
    for (int i = 0; i < kMostProducts; ++i)
        names[i] = buffers[i];

    int32_t count = 0;
    int32_t status = KeltoGetCountOfProduct(&count);
    if (status == KELTO_OK)
        status = KeltoGetProductsList(kMostProducts, names);
    for (int i = 0; status == KELTO_OK && i < count; ++i)
        printf("[%s]", names[i]);
    return status;
}

int main(int argc, char** argv)
{
    (void)argv;
    const KeltoInitInfo info = {stdout, printProgress, NULL};
    for (int run = 0; run < 2; ++run) {
        if (KeltoInit("en_US", NULL, &info) != KELTO_OK || printHosts() != KELTO_OK || KeltoTerminate() != KELTO_OK)
            return 1;
        puts("");
    }
    return argc > 1 && KeltoInit("en_US", NULL, NULL) != KELTO_OK;
}
