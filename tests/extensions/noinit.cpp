/* Test extension without any initialisation procedure. */
extern "C" int Noinit_Other(void)
{
    return 0;
}
