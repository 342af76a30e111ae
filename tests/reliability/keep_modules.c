/* Preloaded by `make test-sanitize` only: makes dlclose a no-op, so libraries that the GL and
 * desktop stack load at run time (the Mesa driver, D-Bus) are still mapped when LeakSanitizer
 * reports at exit. Their allocations then carry module names, which tests/lsan.supp can match
 * precisely instead of showing as frames of an unknown module. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
