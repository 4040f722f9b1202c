// An application library that lacks the entry point the host looks for.
extern "C" __attribute__((visibility("default"))) int melvarra_app_start(void)
{
    return 0;
}
