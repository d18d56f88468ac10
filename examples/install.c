/* Installs the package that the command line names, provided that somebody trusted has signed it. */
#include <kelto/kelto.h>

#include <stdio.h>

static bool refuse(void* context, int32_t type, const char* signer, const char* distinguishedName)
{
    (void)context, (void)distinguishedName;
    printf("Not trusted: %s\n", type == KELTO_SIGNATURE_NONE ? "there is no signature" : signer);
    return false;
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const KeltoCallbacks callbacks = {.confirmSignature = refuse};
    int32_t handle;
    KeltoExtensionMetadata extension;

    int32_t status = KeltoInit("en_US", NULL, NULL);
    if (status == KELTO_OK)
        status = KeltoInstallExtension(argv[1], &callbacks, &handle);
    if (status == KELTO_OK)
        status = KeltoGetExtensionMetadataStruct(handle, &extension);

    if (status == KELTO_OK)
        printf("Installed %s %s\n", extension.name, extension.version);
    else
        printf("Failed with status %d\n", (int)status);
    KeltoTerminate();
    return status != KELTO_OK;
}
